#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "avatera_export.h"

class gmCmdSeq;

// Named command sequences in the order they were added; the manager owns the sequences it
// lists. While a retirement list is set, sequences it would delete are moved there instead, so
// that a frame-loop pass still holding one sees its address stay unused until the pass ends.
//
// Each sequence sits in a slot. The frame loop walks the slots in order between beginWalk and
// endWalk: a sequence removed meanwhile leaves its slot empty and one added gets a new slot at
// the end, so a walk visits every sequence once, in time linear in their number, and can tell
// by its slot whether the sequence it serves is still listed.
class AVATERA_API SequenceManager {
 public:
  SequenceManager() = default;
  SequenceManager(const SequenceManager&) = delete;
  SequenceManager& operator=(const SequenceManager&) = delete;
  ~SequenceManager();

  // False (nothing added) for a name already present or a null sequence.
  bool addSequence(const std::string& name, gmCmdSeq* sequence);
  // False when the name is absent. The sequence is deleted only when asked.
  bool removeSequence(const std::string& name, bool deleteSequence);
  gmCmdSeq* getSequence(const std::string& name) const;
  // The index-th listed sequence, null when the index is out of range (for listing; it counts
  // past empty slots).
  gmCmdSeq* getSequence(int index, std::string& name) const;
  int getNumSequences() const { return static_cast<int>(_slotOf.size()); }
  bool hasSequence(const std::string& name) const { return _slotOf.count(name) > 0; }
  // Grows with every sequence added, so a caller can tell that sequences appeared.
  unsigned long getAdditionCount() const { return _additions; }
  void clear();

  void setRetirementList(std::vector<gmCmdSeq*>* retired) { _retired = retired; }

  // Walks nest; the outermost one starts every listed sequence at generation 0.
  void beginWalk();
  void endWalk();
  int slotCount() const { return static_cast<int>(_slots.size()); }
  // Null for an empty slot.
  gmCmdSeq* sequenceAt(int slot) const { return _slots[static_cast<size_t>(slot)].sequence; }
  const std::string& nameAt(int slot) const { return _slots[static_cast<size_t>(slot)].name; }
  // How many sequences started it, counted within the outermost walk.
  int generationAt(int slot) const { return _slots[static_cast<size_t>(slot)].generation; }
  // The generation of sequences added from now on.
  int additionGeneration() const { return _additionGeneration; }
  void setAdditionGeneration(int generation) { _additionGeneration = generation; }
  // Empties a slot that holds a sequence.
  void removeAt(int slot, bool deleteSequence);

 private:
  struct Slot {
    std::string name;
    gmCmdSeq* sequence;  // null once removed
    int generation;
  };

  void dispose(gmCmdSeq* sequence);
  // Drops the empty slots when no walk is running.
  void compact();

  std::vector<Slot> _slots;
  std::unordered_map<std::string, size_t> _slotOf;  // listed names
  size_t _emptySlots = 0;
  int _walks = 0;
  int _additionGeneration = 0;
  std::vector<gmCmdSeq*>* _retired = nullptr;
  unsigned long _additions = 0;
};
