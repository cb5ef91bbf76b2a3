/*
 * Keeps sequences in a slot vector for ordered walks and maps each listed name to its slot for
 * direct lookup. Removal takes the name out of the map and empties the slot, while compact later
 * closes the gaps and corrects the map. Slot numbers hold still during a walk because compaction
 * waits until the outermost endWalk. Sequences to be deleted go through dispose, which honours the
 * retirement list.
 */
#include "commands/sequence_manager.h"

#include "commands/gm_cmd_seq.h"

SequenceManager::~SequenceManager() {
  // Detached first so that clear deletes the sequences instead of handing them to the list.
  _retired = nullptr;
  _walks = 0;
  clear();
}

bool SequenceManager::addSequence(const std::string& name, gmCmdSeq* sequence) {
  // On failure the caller still owns the sequence.
  if (!sequence || _slotOf.count(name)) return false;
  _slotOf.emplace(name, _slots.size());
  _slots.push_back({name, sequence, _additionGeneration});
  _additions++;
  return true;
}

bool SequenceManager::removeSequence(const std::string& name, bool deleteSequence) {
  const auto found = _slotOf.find(name);
  if (found == _slotOf.end()) return false;
  removeAt(static_cast<int>(found->second), deleteSequence);
  return true;
}

void SequenceManager::removeAt(int slot, bool deleteSequence) {
  Slot& entry = _slots[static_cast<size_t>(slot)];
  gmCmdSeq* sequence = entry.sequence;
  if (!sequence) return;
  _slotOf.erase(entry.name);
  entry.sequence = nullptr;
  _emptySlots++;
  if (deleteSequence) dispose(sequence);
  // Outside walks the empty slots go once they outnumber the listed ones: each removal then
  // costs a constant on average.
  if (_walks == 0 && _emptySlots > _slotOf.size()) compact();
}

gmCmdSeq* SequenceManager::getSequence(const std::string& name) const {
  const auto found = _slotOf.find(name);
  return found == _slotOf.end() ? nullptr : _slots[found->second].sequence;
}

// With slots A, empty, C, index 1 skips the gap and gives C. The name is left untouched when null
// is returned.
gmCmdSeq* SequenceManager::getSequence(int index, std::string& name) const {
  if (index < 0 || index >= getNumSequences()) return nullptr;
  size_t slot = static_cast<size_t>(index);
  if (_emptySlots > 0) {
    int listed = -1;
    for (slot = 0; slot < _slots.size(); slot++)
      if (_slots[slot].sequence && ++listed == index) break;
  }
  name = _slots[slot].name;
  return _slots[slot].sequence;
}

void SequenceManager::clear() {
  if (_walks > 0) {
    // A walk is running over the slots: they keep their places, emptied.
    for (size_t slot = 0; slot < _slots.size(); slot++) removeAt(static_cast<int>(slot), true);
    return;
  }
  std::vector<Slot> slots;
  slots.swap(_slots);
  _slotOf.clear();
  _emptySlots = 0;
  for (Slot& entry : slots)
    if (entry.sequence) dispose(entry.sequence);
}

void SequenceManager::beginWalk() {
  // Inner walks must not reset the generations the outer one is counting.
  if (_walks++ > 0) return;
  for (Slot& entry : _slots) entry.generation = 0;
  _additionGeneration = 0;
}

void SequenceManager::endWalk() {
  if (_walks > 0 && --_walks == 0) {
    _additionGeneration = 0;
    compact();
  }
}

void SequenceManager::compact() {
  if (_walks > 0 || _emptySlots == 0) return;
  size_t kept = 0;
  for (size_t slot = 0; slot < _slots.size(); slot++) {
    if (!_slots[slot].sequence) continue;
    if (kept != slot) {
      _slots[kept] = std::move(_slots[slot]);
      // The name is read from its new slot, since the old one has been moved from.
      _slotOf[_slots[kept].name] = kept;
    }
    kept++;
  }
  _slots.resize(kept);
  _emptySlots = 0;
}

void SequenceManager::dispose(gmCmdSeq* sequence) {
  if (_retired) {
    _retired->push_back(sequence);
  } else {
    delete sequence;
  }
}
