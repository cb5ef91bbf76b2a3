#pragma once

#include <map>
#include <string>

#include "avatera_export.h"
#include "skeleton/av_asset.h"

// A user object called at the points of each simulation step, usually written in the
// interpreter. Enabled from construction; disabling it stops its early and late hooks only.
class AVATERA_API AvScript : public AvAsset {
 public:
  AvScript() = default;

  void notify(AvSubject* /*subject*/) override {}
  virtual void setEnable(bool enable) { _enable = enable; }
  virtual bool isEnable() { return _enable; }

 private:
  bool _enable = true;
};

// Visits the scripts in name order. A visit may add or remove scripts, itself included (scripts
// written in the interpreter do): the walk resumes after the name it visited, so a removed
// script is not called again and no position in the map is kept across a visit.
template <class Visit>
void forEachScript(const std::map<std::string, AvScript*>& scripts, Visit&& visit) {
  for (auto it = scripts.begin(); it != scripts.end();) {
    const std::string name = it->first;
    visit(it->second);
    it = scripts.upper_bound(name);
  }
}
