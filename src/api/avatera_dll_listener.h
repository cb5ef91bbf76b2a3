#pragma once

#include <string>

#include "avatera_export.h"
#include "scene/av_character_listener.h"

class Avatera_dll;

// The bridge from the scene's listener to an engine instance's host listener: character and
// pawn creation, deletion and change, visemes and channels. A deleted or changed character's
// pose record is dropped first, so that the host's next read builds it afresh. Nothing at all
// happens while the instance has no host listener.
class AVATERA_API Avatera_dll_AvCharacterListener_Internal : public AvCharacterListener {
 public:
  explicit Avatera_dll_AvCharacterListener_Internal(Avatera_dll& owner) : _owner(owner) {}

  void OnCharacterCreate(const std::string& name, const std::string& objectClass) override;
  void OnCharacterDelete(const std::string& name) override;
  void OnCharacterChanged(const std::string& name) override;
  void OnPawnCreate(const std::string& name) override;
  void OnViseme(const std::string& name, const std::string& visemeName, float weight,
                float blendTime) override;
  void OnChannel(const std::string& name, const std::string& channelName, float value) override;

 private:
  Avatera_dll& _owner;
};
