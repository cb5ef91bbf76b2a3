#pragma once

#include "avatera_export.h"

// The twenty top-level controllers every character carries, in their order in its controller
// tree. BML, commands and scripts add tracks to the schedulers among them or configure them; the
// order itself never changes, since each reads and writes the channels the ones before it left.
enum class AvStandardController : int {
  PostureSchedule,
  ParamAnimation,
  BasicLocomotion,
  MotionSchedule,
  ReachSchedule,
  GrabSchedule,
  Breathing,
  GazeSchedule,
  Saccade,
  ConstraintSchedule,
  EyeLid,
  HeadSchedule,
  ParamAnimHead,
  Face,
  ParamSchedule,
  Physics,
  Noise,
  MotionPlayer,
  DataReceiver,
  Recorder,
  Count
};

constexpr int kAvStandardControllerCount = static_cast<int>(AvStandardController::Count);

// What follows the character's name in the controller's name ("_postureSchedule",
// "_breathingController", ...).
AVATERA_API const char* avStandardControllerSuffix(AvStandardController slot);
// The label a scheduler slot's name is built from ("posture" gives bob_postureSchedule); null
// for the slots that are no schedulers.
AVATERA_API const char* avStandardScheduleLabel(AvStandardController slot);
