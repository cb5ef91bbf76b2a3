#include <algorithm>

#include "controllers/me_controller_tree_root.h"
#include "gm/kcom_log.h"
#include "scene/av_character.h"
#include "scene/av_character_listener.h"
#include "scene/av_message_sender.h"
#include "scene/av_pawn.h"
#include "scene/av_scene.h"
#include "scene/av_service.h"
#include "scene/av_service_manager.h"
#include "scene/av_skeleton_streamer.h"
#include "skeleton/av_skeleton.h"

namespace {

void eraseFirst(std::vector<std::string>& names, const std::string& name) {
  auto it = std::find(names.begin(), names.end(), name);
  if (it != names.end()) names.erase(it);
}

// Re-keys a registry by its objects' current names, keeping the list's order. A name taken
// twice keeps its first holder in the map; renaming refuses taken names, so it never happens
// through setName.
template <class T>
void rekey(std::map<std::string, T*>& registry, std::vector<std::string>& names) {
  std::vector<T*> ordered;
  ordered.reserve(names.size());
  for (const std::string& name : names) {
    auto it = registry.find(name);
    if (it != registry.end()) ordered.push_back(it->second);
  }
  registry.clear();
  names.clear();
  for (T* object : ordered) {
    const std::string& name = object->getName();
    if (registry.emplace(name, object).second) {
      names.push_back(name);
    } else {
      LOG("ERROR: Two objects of the scene are named '%s'.", name.c_str());
    }
  }
}

}  // namespace

AvCharacter* AvScene::createCharacter(const std::string& name, const std::string& type) {
  // No command, lookup or host could reach a character without a name.
  if (name.empty()) {
    LOG("ERROR: A character needs a name; none was created.");
    return nullptr;
  }
  if (_characters.count(name)) {
    LOG("Character '%s' already exists!", name.c_str());
    return nullptr;
  }
  auto* character = new AvCharacter(name.c_str(), type);
  if (_pawns.count(name)) {
    LOG("Register character: pawn_map.insert(..) '%s' FAILED\n", name.c_str());
    delete character;
    return nullptr;
  }
  _pawns[name] = character;
  _pawnNames.push_back(name);
  _characters[name] = character;
  _characterNames.push_back(name);

  if (AvCharacterListener* listener = getCharacterListener())
    listener->OnCharacterCreate(name, character->getClassType());
  character->setSkeleton(new AvSkeleton);
  if (_skeletonStreamer && _skeletonStreamer->isEnabled())
    character->setStreamEntry(
        _skeletonStreamer->createActor(name, character->getClassType(), true));
  if (AvCharacterListener* listener = getCharacterListener())
    listener->OnCharacterCreate(name, character->getClassType());
  if (_serviceManager)
    for (auto& entry : _serviceManager->getServices()) entry.second->onCharacterCreate(character);
  return character;
}

AvPawn* AvScene::createPawn(const std::string& name) {
  auto existing = _pawns.find(name);
  if (existing != _pawns.end()) {
    if (_characters.count(name))
      LOG("Pawn '%s' is a character.", name.c_str());
    else
      LOG("Pawn '%s' already exists!", name.c_str());
    return nullptr;
  }
  auto* pawn = new AvPawn(name.c_str());
  pawn->setSkeleton(new AvSkeleton);
  registerPawn(pawn);
  return pawn;
}

bool AvScene::registerPawn(AvPawn* pawn) {
  const std::string& name = pawn->getName();
  if (!_pawns.emplace(name, pawn).second) {
    LOG("Register pawn: pawn_map.insert(..) '%s' FAILED\n", name.c_str());
    return false;
  }
  _pawnNames.push_back(name);
  if (AvCharacterListener* listener = getCharacterListener()) listener->OnPawnCreate(name);
  if (_serviceManager)
    for (auto& entry : _serviceManager->getServices()) entry.second->onPawnCreate(pawn);
  return true;
}

void AvScene::removeCharacter(const std::string& name) {
  auto found = _characters.find(name);
  if (found == _characters.end()) return;
  AvCharacter* character = found->second;
  if (_messageSender) _messageSender->send("vrProcEnd avm " + getName());
  if (_serviceManager)
    for (auto& entry : _serviceManager->getServices()) entry.second->onCharacterDelete(character);
  if (AvCharacterListener* listener = getCharacterListener()) listener->OnCharacterDelete(name);
  // Copied: the name given may be an entry of the lists erased below.
  const std::string key = name;
  _pawns.erase(key);
  eraseFirst(_pawnNames, key);
  _characters.erase(key);
  eraseFirst(_characterNames, key);
  delete character;
}

void AvScene::removeAllCharacters() {
  const std::vector<std::string> names = _characterNames;
  for (const std::string& name : names) removeCharacter(name);
}

void AvScene::removePawn(const std::string& name) {
  auto found = _pawns.find(name);
  if (found == _pawns.end() || _characters.count(name)) return;
  AvPawn* pawn = found->second;
  if (_serviceManager)
    for (auto& entry : _serviceManager->getServices()) entry.second->onPawnDelete(pawn);
  if (AvCharacterListener* listener = getCharacterListener()) listener->OnPawnDelete(name);
  const std::string key = name;
  _pawns.erase(key);
  eraseFirst(_pawnNames, key);
  // A camera removed as a pawn leaves the camera map with it.
  if (_cameras.erase(key) && _activeCameraName == key) _activeCameraName.clear();
  delete pawn;
}

void AvScene::removeAllPawns() {
  const std::vector<std::string> names = _pawnNames;
  for (const std::string& name : names) removePawn(name);
}

AvPawn* AvScene::getPawn(const std::string& name) {
  auto it = _pawns.find(name);
  return it == _pawns.end() ? nullptr : it->second;
}

AvCharacter* AvScene::getCharacter(const std::string& name) {
  auto it = _characters.find(name);
  return it == _characters.end() ? nullptr : it->second;
}

std::string AvScene::getValidName(const std::string& name) {
  std::string candidate = name;
  for (int counter = 0; _characters.count(candidate); ++counter)
    candidate = name + std::to_string(counter);
  return candidate;
}

void AvScene::updatePawnNames() {
  rekey(_pawns, _pawnNames);
  rekeyCameras();
}

void AvScene::updateCharacterNames() { rekey(_characters, _characterNames); }

AvPawn* AvScene::findPawnWithSkeleton(SkSkeleton* skeleton) {
  if (!skeleton) return nullptr;
  for (const std::string& name : _pawnNames) {
    AvPawn* pawn = getPawn(name);
    if (pawn && pawn->skeleton() == skeleton) return pawn;
  }
  return nullptr;
}

SkSkeleton* AvScene::findPawnSkeleton(const std::string& name) {
  AvPawn* pawn = getPawn(name);
  return pawn ? pawn->skeleton() : nullptr;
}

bool AvScene::findCharacterPlacement(const std::string& name, CharacterPlacement& placement) {
  AvCharacter* character = getCharacter(name);
  if (!character) return false;
  placement.skeletonName = character->skeleton() ? character->skeleton()->getName() : "";
  float pitch = 0.0f, roll = 0.0f;
  character->get_world_offset(placement.position.x, placement.position.y, placement.position.z,
                              placement.heading, pitch, roll);
  return true;
}

void AvScene::skeletonUpdated(SkSkeleton* skeleton) {
  AvPawn* pawn = findPawnWithSkeleton(skeleton);
  if (!pawn || !_characters.count(pawn->getName())) return;
  if (AvCharacterListener* listener = getCharacterListener())
    listener->OnCharacterUpdate(pawn->getName(), pawn->getClassType());
}

void AvScene::notifySkeletonChannelsChanged(SkSkeleton* skeleton) {
  if (AvPawn* pawn = findPawnWithSkeleton(skeleton))
    pawn->ct_tree_root()->child_channels_updated(nullptr);
}
