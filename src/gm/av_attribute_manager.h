#pragma once

#include <map>
#include <string>
#include <vector>

#include "avatera_export.h"
#include "gm/av_subject.h"

class AvAttribute;
class AvAttributeGroup;

// Keeps the attribute groups of one object and tells its own observers when attributes of
// that object come and go.
class AVATERA_API AvAttributeManager : public AvSubject {
 public:
  AvAttributeManager() = default;
  ~AvAttributeManager() override;

  void addGroup(const std::string& name);
  AvAttributeGroup* getGroup(const std::string& name, bool create = false);
  std::map<std::string, AvAttributeGroup*>& getGroups() { return _groups; }
  // All groups sorted by name; each group's priority is its index here.
  std::vector<AvAttributeGroup*>& getAttributeGroups() { return _sortedGroups; }

  void notifyCreateAttribute(AvAttribute* attribute);
  void notifyRemoveAttribute(AvAttribute* attribute);
  void notifyHideAttribute(AvAttribute* attribute);
  void notifyPrioritizeAttribute(AvAttribute* attribute);

 private:
  void renumberGroups();

  std::map<std::string, AvAttributeGroup*> _groups;
  std::vector<AvAttributeGroup*> _sortedGroups;
};
