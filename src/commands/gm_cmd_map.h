#pragma once

#include "gm/gm_hash_map.h"

class gmArgBuffer;

// A table from command name to handler for the dispatcher type X. Handlers are plain functions;
// the table owns only its entries and their key copies.
template <class X>
class gmCmdMap {
 public:
  using Func = int (*)(gmArgBuffer& args, X* dispatcher);

  gmCmdMap() = default;
  gmCmdMap(const gmCmdMap&) = delete;
  gmCmdMap& operator=(const gmCmdMap&) = delete;
  virtual ~gmCmdMap() { _table.remove_all_entries(); }

  // 0 added; -1 for a null key or handler, or a name already taken (the first handler stays).
  int insert(const char* name, Func handler) {
    if (!handler) return -1;
    return _table.insert(name, reinterpret_cast<void*>(handler));
  }
  // Null when the name is unknown (or null).
  Func lookup(const char* name) const { return reinterpret_cast<Func>(_table.lookup(name)); }
  int size() const { return _table.entry_count(); }

 private:
  gmHashMapBase _table;
};
