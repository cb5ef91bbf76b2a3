#pragma once

#include <string>

#include "avatera_export.h"
#include "api/avm_host.h"
#include "scene/avatera_listener.h"

// The host listener of one handle of the C interface: each event goes to the C callback of its
// kind, with the handle first. Pawn creation has no callback.
class AVATERA_API AVM_AvateraListener : public AvateraListener {
 public:
  AVM_AvateraListener(int handle, AVM_OnCharacterCreateCallback createCallback,
                      AVM_OnCharacterDeleteCallback deleteCallback,
                      AVM_OnCharacterChangeCallback changeCallback,
                      AVM_OnVisemeCallback visemeCallback, AVM_OnChannelCallback channelCallback)
      : _handle(handle),
        _createCallback(createCallback),
        _deleteCallback(deleteCallback),
        _changeCallback(changeCallback),
        _visemeCallback(visemeCallback),
        _channelCallback(channelCallback) {}

  void OnCharacterCreate(const std::string& name, const std::string& objectClass) override;
  void OnCharacterDelete(const std::string& name) override;
  void OnCharacterChanged(const std::string& name) override;
  void OnViseme(const std::string& name, const std::string& visemeName, float weight,
                float blendTime) override;
  void OnChannel(const std::string& name, const std::string& channelName, float value) override;

 private:
  int _handle;
  AVM_OnCharacterCreateCallback _createCallback;
  AVM_OnCharacterDeleteCallback _deleteCallback;
  AVM_OnCharacterChangeCallback _changeCallback;
  AVM_OnVisemeCallback _visemeCallback;
  AVM_OnChannelCallback _channelCallback;
};
