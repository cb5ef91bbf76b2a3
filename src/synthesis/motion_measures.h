#pragma once

#include <string>

#include "avatera_export.h"

class BodyMotionInterface;

// Measurements of a motion's base joint, read from its raw channel values. The rates sample
// the motion at 0, 1/5, 2/5 ... 5/5 of its reference duration and divide by its actual
// duration; a motion without a positive actual
// duration measures 0. A missing base channel reads as 0 or the identity, so a motion without
// the base joint measures 0.

// Path length of the base per second.
AVATERA_API float getMotionSpeed(BodyMotionInterface* motion, const std::string& baseJointName);
// Net displacement along one axis ("X"/"x", "Y"/"y", "Z"/"z"; anything else is reported and
// read as X) per second.
AVATERA_API float getMotionAxisSpeed(const std::string& axis, BodyMotionInterface* motion,
                                     const std::string& baseJointName);
// Turning about the vertical axis in degrees per second. A heading that crosses the half turn
// between two samples (from near pi to near -pi) counts as the short change.
AVATERA_API float getMotionAngularSpeed(BodyMotionInterface* motion,
                                        const std::string& baseJointName);
// Horizontal distance from the start to the end of the motion.
AVATERA_API float getJumpDistance(BodyMotionInterface* motion, const std::string& baseJointName);
// asin of the x component of the unit horizontal displacement, in radians (0 when the base
// does not move).
AVATERA_API float getJumpDirection(BodyMotionInterface* motion, const std::string& baseJointName);
