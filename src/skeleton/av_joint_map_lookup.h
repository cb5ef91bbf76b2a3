#pragma once

#include <string>

#include "avatera_export.h"

class AvJointMap;

// The first joint map, in the joint-map manager's order of names, that reports the named motion
// as already mapped; null when none does or no manager is at hand.
AVATERA_API AvJointMap* avFindJointMapAppliedToMotion(const std::string& motionName);
