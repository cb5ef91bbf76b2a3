#pragma once

#include <string>
#include <vector>

#include "avatera_export.h"

class AvMotion;
class SkMotion;

// Gesture holds: a longer copy of a motion in which one posture is held before the stroke
// starts or after it ends, and the frame smoothing and joint noise that keep the hold from
// looking frozen. Like the motion builders, each builder leaves its source unchanged and
// returns a new, unnamed, unregistered AvMotion that the caller owns.
//
// With N frames over a duration D, hold seconds add (int)(N * hold / D) frames, and a sync time
// t falls on frame (int)(t * N / D). Sync points after the held one move by the hold; undefined
// ones stay undefined. A source without a positive duration, a negative hold, a hold of more
// frames than an int counts, or a held frame outside the motion (an undefined sync point among
// them) gives an unmodified copy with a log line.

// The posture at stroke_start shown for hold seconds more; key times D * i / N.
AVATERA_API AvMotion* buildPrestrokeHoldMotion(const SkMotion& source, float hold);

// hold seconds inserted after stroke_stop; key times D * j / (N - 1). With an idle motion (same
// channel layout, at least one frame) its frames fill the hold, cycling, with the base position
// pinned to the frame before the hold and both seams smoothed; without one the stroke_stop
// posture is held and noise of the given scale and frequency added to the listed joints. A
// stroke end on frame 0 logs and gives the held motion without pinning, smoothing or noise.
AVATERA_API AvMotion* buildPoststrokeHoldMotion(const SkMotion& source, float hold,
                                    const std::vector<std::string>& joints, float scale,
                                    float frequency, const SkMotion* idleMotion);

// Smooths frames frame - 1, frame and frame + 1 (those inside the motion) with the tent mask of
// maskSize weights, (h + 1 - |k|) / (h + 1)^2 for h = maskSize / 2. False, with a warning and
// no change, for an even or zero size.
AVATERA_API bool smoothAtFrame(int frame, SkMotion& motion, int maskSize);

// Each listed frame becomes the mask-weighted sum of the frames around it (window positions
// clamped to the motion), all read before any is written: positions and angles summed,
// non-base rotations composed as weighted slerps from the identity. The "base" joint's channels
// take the last window frame's values instead. False, with a warning and no change, for an
// even or empty mask; listed frames outside the motion are skipped with a log line.
AVATERA_API bool smoothByMask(SkMotion& motion, const std::vector<int>& frames,
                  const std::vector<float>& mask);

// Adds slow gradient noise (scale per unit of noise, frequency in cycles per frame; a negative
// frequency means one cycle over the range) to x, y and z of the Quat channels of the listed
// joints over frames startFrame .. endFrame (-1 meaning the first or the last frame), keeping
// each quaternion normalised. Each joint and component gets a series of its own, drawn from
// rand(). False, with a log line and no change, for a range outside the motion.
AVATERA_API bool addJointNoise(int startFrame, SkMotion& motion, const std::vector<std::string>& joints,
                   int endFrame, float scale, float frequency);
