#pragma once

#include <map>
#include <string>
#include <vector>

#include "avatera_export.h"

// A general parameter: a named vector of values that characters carry as parameter joints and
// stream to the renderer. The scene keeps them by name; the command that registers one fills it.
struct AVATERA_API GeneralParam {
  // Components, each one parameter joint.
  int size = 0;
  // The characters that registered the parameter, in registration order.
  std::vector<std::string> characterNames;
};

// By parameter name, in byte order.
using GeneralParamMap = std::map<std::string, GeneralParam>;
