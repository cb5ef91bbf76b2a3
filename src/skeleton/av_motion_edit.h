#pragma once

#include <string>

#include "avatera_export.h"

class AvMotion;
class GmMat;
class SkMotion;

// Shared pieces of the motion editing operations (AvMotion::alignToEnd and its kin).

// Names a motion that an editing operation built from source and registers it in the asset
// manager, replacing an entry of the same name: newName when not empty, else the built motion's
// own name, else source's name followed by suffix ("_mirror", "_retarget", ...). Without an
// asset manager the motion is deleted with a log line and null returned.
AVATERA_API AvMotion* avRegisterEditedMotion(AvMotion* built, const AvMotion& source,
                                 const std::string& newName, const std::string& suffix);

// The registered base transform of frame f: rotation and translation of entry f of the
// motion's registered lists (registerBase must have filled them).
AVATERA_API GmMat avRegisteredBaseTransform(SkMotion& motion, int f);
// Cycle steps over the registered base transforms T of a motion with at least two frames:
// T(k) * forward places frame k one frame step (0 to 1) after the last frame when k is 0;
// T(k) * backward places frame k one step (last to the one before) before frame 0 when k is
// the last.
AVATERA_API GmMat avCycleForwardStep(SkMotion& motion);
AVATERA_API GmMat avCycleBackwardStep(SkMotion& motion);
