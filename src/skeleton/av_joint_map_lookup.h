#pragma once

#include <string>

class AvJointMap;

// The joint map that reports the named motion as already mapped, asking the scene's joint-map
// manager in its own order of map names; null when none does.
AvJointMap* avFindJointMapAppliedToMotion(const std::string& motionName);
