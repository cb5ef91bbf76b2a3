#pragma once

#include <string>

#include "avatera_export.h"

// A named group of attributes; its priority is the group's rank by name among the groups of
// its manager and is rewritten whenever the manager creates a group.
class AVATERA_API AvAttributeGroup {
 public:
  explicit AvAttributeGroup(const std::string& name);

  const std::string& getName() const { return _name; }
  int getPriority() const { return _priority; }
  void setPriority(int priority) { _priority = priority; }

 private:
  std::string _name;
  int _priority = 0;
};
