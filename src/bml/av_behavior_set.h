#pragma once

#include <string>

#include "avatera_export.h"
#include "gm/av_referable.h"

// A named record pairing a name with the name of a script, kept for scripts by the scene's
// behaviour set manager. Nothing in the engine runs the script.
class AVATERA_API AvBehaviorSet : public AvReferable {
 public:
  void setName(const std::string& name) { _name = name; }
  const std::string& getName() const { return _name; }
  void setScript(const std::string& script) { _script = script; }
  const std::string& getScript() const { return _script; }

 private:
  std::string _name;
  std::string _script;
};
