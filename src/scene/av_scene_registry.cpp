/*
 * Keeps the scene's pawns and characters by name, creates and removes them, and tells the listener
 * and services about it. A character sits in both registries, a plain pawn or camera only in the
 * pawn one; each registry is a map for lookup plus a name list that keeps the order. Removal marks
 * the object, runs the callbacks, then unregisters it, and the memory is freed when the outermost
 * Step ends. Code that uses a pawn after callbacks therefore opens a Step first and then asks
 * isRemoved.
 */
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

// Re-keys a registry by its objects' current names, keeping the list's order. A name taken
// twice keeps its first holder in the map; renaming refuses taken names, so it never happens
// through setName.
template <class T>
void rekey(std::unordered_map<std::string, T*>& registry, std::vector<std::string>& names) {
  // The list still holds the old names, which are the map's keys, so the objects are gathered
  // through them before either is cleared. After a rename from "a" to "b", the key stays "a" until
  // this runs.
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
  // No command, lookup or host could reach a character without a name, or one whose name holds
  // a NUL byte.
  if (name.empty()) {
    LOG("ERROR: A character needs a name; none was created.");
    return nullptr;
  }
  if (name.find('\0') != std::string::npos) {
    LOG("ERROR: A character name holds a NUL byte; no character created.");
    return nullptr;
  }
  if (_characters.count(name)) {
    LOG("Character '%s' already exists!", name.c_str());
    return nullptr;
  }
  auto* character = new AvCharacter(name.c_str(), type);
  // Characters share one set of names with plain pawns and cameras. The new character is in no
  // registry yet, so it can be deleted directly.
  if (_pawns.count(name)) {
    LOG("Register character: pawn_map.insert(..) '%s' FAILED\n", name.c_str());
    delete character;
    return nullptr;
  }
  _pawns[name] = character;
  _pawnNames.push_back(name);
  _characters[name] = character;
  _characterNames.push_back(name);
  registryChanged();

  // Each callback may remove the new character (or reset the scene's characters): the step
  // keeps it allocated, and creation stops once it is gone.
  Step step(this);
  // The listener gets two calls for one creation: this one before the skeleton is set below, the
  // next after the skeleton and any stream entry are in place.
  if (AvCharacterListener* listener = getCharacterListener())
    listener->OnCharacterCreate(name, character->getClassType());
  if (isRemoved(character)) return nullptr;
  character->setSkeleton(new AvSkeleton);
  if (_skeletonStreamer && _skeletonStreamer->isEnabled())
    character->setStreamEntry(
        _skeletonStreamer->createActor(name, character->getClassType(), true));
  if (AvCharacterListener* listener = getCharacterListener())
    listener->OnCharacterCreate(name, character->getClassType());
  if (isRemoved(character)) return nullptr;
  if (_serviceManager)
    for (auto& entry : _serviceManager->getServices()) {
      entry.second->onCharacterCreate(character);
      if (isRemoved(character)) return nullptr;
    }
  return character;
}

AvPawn* AvScene::createPawn(const std::string& name) {
  // Such a name could never be looked up again, and the pawn would be nobody's.
  if (name.find('\0') != std::string::npos) {
    LOG("ERROR: A pawn name holds a NUL byte; no pawn created.");
    return nullptr;
  }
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
  // This Step must open before registerPawn. Otherwise the Step inside registerPawn could be the
  // outermost, free a pawn that a callback removed and empty the removed list, and the isRemoved
  // test below would let a dangling pointer through.
  Step step(this);
  if (!registerPawn(pawn)) {
    delete pawn;
    return nullptr;
  }
  return isRemoved(pawn) ? nullptr : pawn;
}

// False means the name was taken and the caller still owns the pawn. True means it was registered,
// even if a callback has removed it since.
bool AvScene::registerPawn(AvPawn* pawn) {
  const std::string& name = pawn->getName();
  if (!_pawns.emplace(name, pawn).second) {
    LOG("Register pawn: pawn_map.insert(..) '%s' FAILED\n", name.c_str());
    return false;
  }
  _pawnNames.push_back(name);
  registryChanged();
  Step step(this);
  if (AvCharacterListener* listener = getCharacterListener()) listener->OnPawnCreate(name);
  if (_serviceManager)
    for (auto& entry : _serviceManager->getServices()) {
      if (isRemoved(pawn)) break;
      entry.second->onPawnCreate(pawn);
    }
  return true;
}

void AvScene::removeCharacter(const std::string& name) {
  auto found = _characters.find(name);
  if (found == _characters.end()) return;
  AvCharacter* character = found->second;
  // Its own delete callback, or a service told of it, asking again.
  if (isRemoved(character)) return;
  // Copied: the name given may be an entry of the lists erased below.
  const std::string key = name;
  Step step(this);
  // Marked before the callbacks, so that a nested removal returns early. Until
  // unregisterRemovedPawn runs, they can still look the character up by name.
  _removedPawns.push_back(character);
  if (_messageSender) _messageSender->send("vrProcEnd avm " + getName());
  if (_serviceManager)
    for (auto& entry : _serviceManager->getServices()) entry.second->onCharacterDelete(character);
  if (AvCharacterListener* listener = getCharacterListener()) listener->OnCharacterDelete(key);
  unregisterRemovedPawn(character);
}

void AvScene::removeAllCharacters() {
  const std::vector<std::string> names = _characterNames;
  for (const std::string& name : names) removeCharacter(name);
}

void AvScene::removePawn(const std::string& name) {
  auto found = _pawns.find(name);
  // Characters are left to removeCharacter, which sends their own callbacks. For this reason
  // removeAllPawns, whose list also holds character names, keeps the characters.
  if (found == _pawns.end() || _characters.count(name)) return;
  AvPawn* pawn = found->second;
  if (isRemoved(pawn)) return;
  const std::string key = name;
  Step step(this);
  _removedPawns.push_back(pawn);
  if (_serviceManager)
    for (auto& entry : _serviceManager->getServices()) entry.second->onPawnDelete(pawn);
  if (AvCharacterListener* listener = getCharacterListener()) listener->OnPawnDelete(key);
  // A camera removed as a pawn leaves the camera map with it.
  if (_cameras.erase(key) && _activeCameraName == key) _activeCameraName.clear();
  unregisterRemovedPawn(pawn);
}

void AvScene::removeAllPawns() {
  const std::vector<std::string> names = _pawnNames;
  for (const std::string& name : names) removePawn(name);
}

void AvScene::unregisterRemovedPawn(AvPawn* pawn) {
  // By pointer: a callback may have renamed it, or taken its name for a new pawn.
  auto owned = [pawn](const auto& entry) { return entry.second == pawn; };
  for (auto it = _pawns.begin(); it != _pawns.end();)
    it = owned(*it) ? _pawns.erase(it) : std::next(it);
  for (auto it = _characters.begin(); it != _characters.end();)
    it = owned(*it) ? _characters.erase(it) : std::next(it);
  // A name stays if some other pawn is registered under it. The map entries must be erased first,
  // or the removed pawn's own name would still look in use.
  auto stale = [this](const std::string& n) { return !_pawns.count(n); };
  _pawnNames.erase(std::remove_if(_pawnNames.begin(), _pawnNames.end(), stale), _pawnNames.end());
  auto staleCharacter = [this](const std::string& n) { return !_characters.count(n); };
  _characterNames.erase(
      std::remove_if(_characterNames.begin(), _characterNames.end(), staleCharacter),
      _characterNames.end());
  registryChanged();
}

bool AvScene::isRemoved(const AvPawn* pawn) const {
  // Compares addresses without reading the pawn. Once deleteRemovedPawns has taken the list, the
  // same address counts as not removed, so the question needs an open Step.
  return std::find(_removedPawns.begin(), _removedPawns.end(), pawn) != _removedPawns.end();
}

void AvScene::deleteRemovedPawns() {
  // Deleting one may run code that removes more: they join the next round.
  while (!_removedPawns.empty()) {
    std::vector<AvPawn*> gone;
    gone.swap(_removedPawns);
    // Keeps a Step opened by a destructor from reaching 0 and starting a nested round: it goes
    // from 1 to 2 and back to 1. Pawns removed meanwhile land in the emptied member list, not in
    // the one being walked.
    ++_stepDepth;
    for (AvPawn* pawn : gone) delete pawn;
    --_stepDepth;
  }
}

AvScene::Step::Step(AvScene* scene) : _scene(scene) {
  if (!_scene) return;
  // A callback may delete the scene during the step; the watch lets the destructor notice and
  // leave the scene's members alone.
  _watch = _scene->lifeline().watch();
  ++_scene->_stepDepth;
}

AvScene::Step::~Step() {
  if (!_scene || !_watch.alive()) return;
  if (--_scene->_stepDepth == 0) _scene->deleteRemovedPawns();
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
  // The number is added to the original name: with "bob" and "bob0" taken, the result is "bob1". A
  // free name comes back unchanged.
  std::string candidate = name;
  for (int counter = 0; _characters.count(candidate); ++counter)
    candidate = name + std::to_string(counter);
  return candidate;
}

void AvScene::updatePawnNames() {
  rekey(_pawns, _pawnNames);
  registryChanged();
  rekeyCameras();
}

void AvScene::updateCharacterNames() {
  rekey(_characters, _characterNames);
  registryChanged();
}

AvScene::PawnSlot AvScene::pawnSlot(size_t index) {
  // The index must be below the size of _pawnNames. All slots are rebuilt together when the
  // versions differ; otherwise the call does no map lookup.
  if (_slotsVersion != _registryVersion) {
    _pawnSlots.resize(_pawnNames.size());
    for (size_t i = 0; i < _pawnNames.size(); ++i) {
      PawnSlot& slot = _pawnSlots[i];
      slot.pawn = getPawn(_pawnNames[i]);
      slot.character = nullptr;
      slot.named = false;
      if (!slot.pawn) continue;
      AvCharacter* character = getCharacter(slot.pawn->getName());
      if (character == slot.pawn) slot.character = character;
      // False after a rename that has not been re-keyed yet; characterOf then ignores the slot.
      slot.named = slot.pawn->getName() == _pawnNames[i];
    }
    _slotsVersion = _registryVersion;
  }
  return _pawnSlots[index];
}

AvCharacter* AvScene::characterOf(AvPawn* pawn, size_t index) {
  if (index < _pawnNames.size()) {
    const PawnSlot slot = pawnSlot(index);
    // The name is compared again because a rename may follow the building of the slots. On a
    // mismatch the lookup by current name decides, and the pointer test below rejects another
    // character found under that name.
    if (slot.pawn == pawn && slot.named && pawn->getName() == _pawnNames[index])
      return slot.character;
  }
  AvCharacter* character = getCharacter(pawn->getName());
  return character == pawn ? character : nullptr;
}

AvPawn* AvScene::findPawnWithSkeleton(SkSkeleton* skeleton) {
  // Null would otherwise match the first pawn that has no skeleton.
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
  // Plain pawns and cameras stop here; only characters are reported.
  if (!pawn || !_characters.count(pawn->getName())) return;
  if (AvCharacterListener* listener = getCharacterListener())
    listener->OnCharacterUpdate(pawn->getName(), pawn->getClassType());
}

void AvScene::notifySkeletonChannelsChanged(SkSkeleton* skeleton) {
  if (AvPawn* pawn = findPawnWithSkeleton(skeleton))
    pawn->ct_tree_root()->child_channels_updated(nullptr);
}
