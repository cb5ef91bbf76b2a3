/*
 * Forwards scene events to the host listener, which each handler fetches from the owning engine
 * object anew, so a listener replaced or cleared between events takes effect at the next one.
 * Deletion and change also discard the cached pose record.
 */
#include "api/avatera_dll_listener.h"

#include "api/avatera_dll.h"
#include "scene/avatera_listener.h"

void Avatera_dll_AvCharacterListener_Internal::OnCharacterCreate(const std::string& name,
                                                                 const std::string& objectClass) {
  if (AvateraListener* host = _owner.GetListener()) host->OnCharacterCreate(name, objectClass);
}

void Avatera_dll_AvCharacterListener_Internal::OnCharacterDelete(const std::string& name) {
  AvateraListener* host = _owner.GetListener();
  if (!host) return;
  // Frees the record, so a reference the host kept from GetCharacter is already dangling when its
  // callback runs. A name with no record erases nothing.
  _owner.dropRecord(name);
  host->OnCharacterDelete(name);
}

void Avatera_dll_AvCharacterListener_Internal::OnCharacterChanged(const std::string& name) {
  AvateraListener* host = _owner.GetListener();
  if (!host) return;
  // Dropping after the callback instead would free a record the host had just fetched inside it.
  _owner.dropRecord(name);
  host->OnCharacterChanged(name);
}

void Avatera_dll_AvCharacterListener_Internal::OnPawnCreate(const std::string& name) {
  if (AvateraListener* host = _owner.GetListener()) host->OnPawnCreate(name);
}

void Avatera_dll_AvCharacterListener_Internal::OnViseme(const std::string& name,
                                                        const std::string& visemeName,
                                                        float weight, float blendTime) {
  if (AvateraListener* host = _owner.GetListener())
    host->OnViseme(name, visemeName, weight, blendTime);
}

void Avatera_dll_AvCharacterListener_Internal::OnChannel(const std::string& name,
                                                         const std::string& channelName,
                                                         float value) {
  if (AvateraListener* host = _owner.GetListener()) host->OnChannel(name, channelName, value);
}
