#include "commands/sequence_manager.h"

#include "commands/gm_cmd_seq.h"
#include "gm/kcom_log.h"

SequenceManager::~SequenceManager() {
  _retired = nullptr;
  clear();
}

bool SequenceManager::addSequence(const std::string& name, gmCmdSeq* sequence) {
  if (!sequence || _names.count(name)) return false;
  _names.insert(name);
  _sequences.emplace_back(name, sequence);
  _additions++;
  return true;
}

bool SequenceManager::removeSequence(const std::string& name, bool deleteSequence) {
  if (!_names.erase(name)) return false;
  for (auto it = _sequences.begin(); it != _sequences.end(); ++it) {
    if (it->first != name) continue;
    gmCmdSeq* sequence = it->second;
    _sequences.erase(it);
    if (deleteSequence) dispose(sequence);
    return true;
  }
  LOG("Could not find sequence in active sequence queue. Please check code - this should not happen.");
  return false;
}

gmCmdSeq* SequenceManager::getSequence(const std::string& name) const {
  for (const auto& entry : _sequences) {
    if (entry.first == name) return entry.second;
  }
  return nullptr;
}

gmCmdSeq* SequenceManager::getSequence(int index, std::string& name) const {
  if (index < 0 || index >= getNumSequences()) return nullptr;
  name = _sequences[static_cast<size_t>(index)].first;
  return _sequences[static_cast<size_t>(index)].second;
}

void SequenceManager::clear() {
  std::vector<std::pair<std::string, gmCmdSeq*>> sequences;
  sequences.swap(_sequences);
  _names.clear();
  for (auto& entry : sequences) dispose(entry.second);
}

void SequenceManager::dispose(gmCmdSeq* sequence) {
  if (_retired) {
    _retired->push_back(sequence);
  } else {
    delete sequence;
  }
}
