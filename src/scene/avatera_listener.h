#pragma once

#include <string>

#include "avatera_export.h"

// The host's listener, fed by the host engine object. Every operation does nothing by default.
class AVATERA_API AvateraListener {
 public:
  // Virtual so that a host implementation deleted through this interface is destroyed
  // completely.
  virtual ~AvateraListener() = default;

  virtual void OnCharacterCreate(const std::string& /*name*/, const std::string& /*objectClass*/) {}
  virtual void OnCharacterDelete(const std::string& /*name*/) {}
  virtual void OnCharacterChanged(const std::string& /*name*/) {}
  virtual void OnPawnCreate(const std::string& /*name*/) {}
  virtual void OnViseme(const std::string& /*name*/, const std::string& /*visemeName*/,
                        float /*weight*/, float /*blendTime*/) {}
  virtual void OnChannel(const std::string& /*name*/, const std::string& /*channelName*/,
                         float /*value*/) {}
};
