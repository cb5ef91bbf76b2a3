/*
 * Turns listener events into calls through C-style function pointers, passing the stored handle
 * first and strings as C text. An event whose callback is null is skipped.
 */
#include "api/avm_avatera_listener.h"

void AVM_AvateraListener::OnCharacterCreate(const std::string& name,
                                            const std::string& objectClass) {
  // The pointers refer to the caller's strings, so a callback must copy any text it wants to keep
  // after it returns.
  if (_createCallback) _createCallback(_handle, name.c_str(), objectClass.c_str());
}

void AVM_AvateraListener::OnCharacterDelete(const std::string& name) {
  if (_deleteCallback) _deleteCallback(_handle, name.c_str());
}

void AVM_AvateraListener::OnCharacterChanged(const std::string& name) {
  if (_changeCallback) _changeCallback(_handle, name.c_str());
}

void AVM_AvateraListener::OnViseme(const std::string& name, const std::string& visemeName,
                                   float weight, float blendTime) {
  if (_visemeCallback) _visemeCallback(_handle, name.c_str(), visemeName.c_str(), weight, blendTime);
}

void AVM_AvateraListener::OnChannel(const std::string& name, const std::string& channelName,
                                    float value) {
  if (_channelCallback) _channelCallback(_handle, name.c_str(), channelName.c_str(), value);
}
