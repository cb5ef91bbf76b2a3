#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

class gmCmdSeq;

// Named command sequences in the order they were added; the manager owns the sequences it
// lists. While a retirement list is set, sequences it would delete are moved there instead, so
// that a frame-loop pass still holding one sees its address stay unused until the pass ends.
class SequenceManager {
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
  // Null when the index is out of range.
  gmCmdSeq* getSequence(int index, std::string& name) const;
  int getNumSequences() const { return static_cast<int>(_sequences.size()); }
  bool hasSequence(const std::string& name) const { return _names.count(name) > 0; }
  // Grows with every sequence added, so a caller can tell that sequences appeared.
  unsigned long getAdditionCount() const { return _additions; }
  void clear();

  void setRetirementList(std::vector<gmCmdSeq*>* retired) { _retired = retired; }

 private:
  void dispose(gmCmdSeq* sequence);

  std::set<std::string> _names;
  std::vector<std::pair<std::string, gmCmdSeq*>> _sequences;
  std::vector<gmCmdSeq*>* _retired = nullptr;
  unsigned long _additions = 0;
};
