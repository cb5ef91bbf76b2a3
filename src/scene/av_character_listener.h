#pragma once

#include <string>

#include "avatera_export.h"
#include "gm/av_referable.h"

// The scene's listener: told of characters and pawns coming and going, visemes, channel values
// and log lines. Every operation does nothing by default, so an implementation overrides only
// what it needs.
class AVATERA_API AvCharacterListener : public AvReferable {
 public:
  // Virtual so that an implementation deleted through this interface is destroyed completely.
  virtual ~AvCharacterListener() = default;

  virtual void OnCharacterCreate(const std::string& /*name*/, const std::string& /*objectClass*/) {}
  virtual void OnCharacterDelete(const std::string& /*name*/) {}
  virtual void OnCharacterUpdate(const std::string& /*name*/, const std::string& /*objectClass*/) {}
  virtual void OnCharacterChanged(const std::string& /*name*/) {}
  virtual void OnCharacterChangeMesh(const std::string& /*name*/) {}
  virtual void OnPawnCreate(const std::string& /*name*/) {}
  virtual void OnPawnDelete(const std::string& /*name*/) {}
  virtual void OnViseme(const std::string& /*name*/, const std::string& /*visemeName*/,
                        float /*weight*/, float /*blendTime*/) {}
  virtual void OnChannel(const std::string& /*name*/, const std::string& /*channelName*/,
                         float /*value*/) {}
  // One log line, ending in a newline.
  virtual void OnLogMessage(const std::string& /*message*/) {}
};
