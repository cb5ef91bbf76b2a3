/*
 * Looks up a controller slot's name suffix and schedule label in one table indexed by the slot's
 * number, after a range check shared by both lookups.
 */
#include "scene/av_standard_controller.h"

namespace {

struct SlotNames {
  const char* suffix;
  const char* scheduleLabel;
};

// Rows must stay in the enum's order: ReachSchedule is 4 and so reads the fifth row,
// "_reachSchedule" with "reach". A null label marks a slot that is no scheduler.
constexpr SlotNames kSlotNames[kAvStandardControllerCount] = {
    {"_postureSchedule", "posture"},
    {"_paramAnimationController", nullptr},
    {"_basicLocomotionController", nullptr},
    {"_motionSchedule", "motion"},
    {"_reachSchedule", "reach"},
    {"_grabSchedule", "grab"},
    {"_breathingController", nullptr},
    {"_gazeSchedule", "gaze"},
    {"_eyeSaccadeController", nullptr},
    {"_constraintSchedule", "constraint"},
    {"_eyelidController", nullptr},
    {"_headSchedule", "head"},
    {"_paramAnimHeadController", nullptr},
    {"_faceController", nullptr},
    {"_paramSchedule", "param"},
    {"_physicsController", nullptr},
    {"_noiseController", nullptr},
    {"_motionPlayer", nullptr},
    {"_dataReceiverController", nullptr},
    {"_recorderController", nullptr},
};

// Count itself is out of range. Such a slot gets an empty suffix but a null label.
bool inRange(AvStandardController slot) {
  return static_cast<int>(slot) >= 0 && static_cast<int>(slot) < kAvStandardControllerCount;
}

}  // namespace

const char* avStandardControllerSuffix(AvStandardController slot) {
  return inRange(slot) ? kSlotNames[static_cast<int>(slot)].suffix : "";
}

const char* avStandardScheduleLabel(AvStandardController slot) {
  return inRange(slot) ? kSlotNames[static_cast<int>(slot)].scheduleLabel : nullptr;
}
