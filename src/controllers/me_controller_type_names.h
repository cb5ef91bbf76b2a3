#pragma once

#include <string>

#include "avatera_export.h"

// The names by which commands, the character's prune and the BML realizer recognise
// controllers and contexts; compared exactly. Each is built on first use, so they are safe to
// read from static initialisers.
namespace MeTypeNames {

// Controllers.
AVATERA_API const std::string& AvController();
AVATERA_API const std::string& MeCtUnary();
AVATERA_API const std::string& MeCtBlend();
AVATERA_API const std::string& MeCtTimeShiftWarp();
AVATERA_API const std::string& MeCtScheduler2();
AVATERA_API const std::string& MeCtChannelWriter();
AVATERA_API const std::string& MeCtCurveWriter();
AVATERA_API const std::string& DataReceiver();
AVATERA_API const std::string& Gaze();
AVATERA_API const std::string& Saccade();
AVATERA_API const std::string& EyeLidRegulator();
AVATERA_API const std::string& EyeLid();
AVATERA_API const std::string& Face();
AVATERA_API const std::string& Breathing();
AVATERA_API const std::string& Hand();
AVATERA_API const std::string& SimpleNod();
AVATERA_API const std::string& NoiseController();
AVATERA_API const std::string& Motion();
AVATERA_API const std::string& MeCtMotionPlayer();
AVATERA_API const std::string& MeCtMotionRecorder();
AVATERA_API const std::string& MeCtParamAnimation();
AVATERA_API const std::string& BodyReach();
AVATERA_API const std::string& Constraint();
AVATERA_API const std::string& QuickDraw();
AVATERA_API const std::string& BasicLocomotion();
AVATERA_API const std::string& PhysicsController();

// Kept for recognising controllers that this engine does not build.
AVATERA_API const std::string& MeCtAdshrEnvelope();
AVATERA_API const std::string& HeadOrient();
AVATERA_API const std::string& SimpleTilt();
AVATERA_API const std::string& MeCtInterpolator();
AVATERA_API const std::string& MeCtInterpolatorContext();
AVATERA_API const std::string& Blend();
AVATERA_API const std::string& MeCtPeriodicReplay();
AVATERA_API const std::string& Pose();
AVATERA_API const std::string& Reach();
AVATERA_API const std::string& SimpleGaze();
AVATERA_API const std::string& Tether();

// Contexts.
AVATERA_API const std::string& MeControllerTreeRoot();
AVATERA_API const std::string& MeControllerContextProxy();
AVATERA_API const std::string& MeCtUnaryContext();
AVATERA_API const std::string& MeCtBlendContext();
AVATERA_API const std::string& MeCtScheduler2Context();
AVATERA_API const std::string& MeCtMotionPlayerContext();
AVATERA_API const std::string& MeCtParamAnimationContext();

// Joint names of the eyes and the idle state of the parameterized animation.
AVATERA_API const std::string& EyeballLeft();
AVATERA_API const std::string& EyeballRight();
AVATERA_API const std::string& PseudoIdle();

}  // namespace MeTypeNames
