#pragma once

#include <string>

// The names by which commands, the character's prune and the BML realizer recognise
// controllers and contexts; compared exactly. Each is built on first use, so they are safe to
// read from static initialisers.
namespace MeTypeNames {

// Controllers.
const std::string& AvController();
const std::string& MeCtUnary();
const std::string& MeCtBlend();
const std::string& MeCtTimeShiftWarp();
const std::string& MeCtScheduler2();
const std::string& MeCtChannelWriter();
const std::string& MeCtCurveWriter();
const std::string& DataReceiver();
const std::string& Gaze();
const std::string& Saccade();
const std::string& EyeLidRegulator();
const std::string& EyeLid();
const std::string& Face();
const std::string& Breathing();
const std::string& Hand();
const std::string& SimpleNod();
const std::string& NoiseController();
const std::string& Motion();
const std::string& MeCtMotionPlayer();
const std::string& MeCtMotionRecorder();
const std::string& MeCtParamAnimation();
const std::string& BodyReach();
const std::string& Constraint();
const std::string& QuickDraw();
const std::string& BasicLocomotion();
const std::string& PhysicsController();

// Kept for recognising controllers that this engine does not build.
const std::string& MeCtAdshrEnvelope();
const std::string& HeadOrient();
const std::string& SimpleTilt();
const std::string& MeCtInterpolator();
const std::string& MeCtInterpolatorContext();
const std::string& Blend();
const std::string& MeCtPeriodicReplay();
const std::string& Pose();
const std::string& Reach();
const std::string& SimpleGaze();
const std::string& Tether();

// Contexts.
const std::string& MeControllerTreeRoot();
const std::string& MeControllerContextProxy();
const std::string& MeCtUnaryContext();
const std::string& MeCtBlendContext();
const std::string& MeCtScheduler2Context();
const std::string& MeCtMotionPlayerContext();
const std::string& MeCtParamAnimationContext();

// Joint names of the eyes and the idle state of the parameterized animation.
const std::string& EyeballLeft();
const std::string& EyeballRight();
const std::string& PseudoIdle();

}  // namespace MeTypeNames
