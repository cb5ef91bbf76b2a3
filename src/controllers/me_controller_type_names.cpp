/*
 * Defines one accessor for each name, returning a const reference to a string held inside that
 * function. The first call builds the string and later calls hand back the same object, so a
 * caller can keep the reference without copying. The tree root and the context proxy return theirs
 * from context_type(). One macro writes all the functions and is undefined again after the last
 * entry.
 */
#include "controllers/me_controller_type_names.h"

namespace MeTypeNames {

// Function-local statics: built on first use whatever the order of static initialisation.
#define ME_TYPE_NAME(function, text) \
  const std::string& function() { \
    static const std::string name(text); \
    return name; \
  }

// The first argument becomes the function's name, the second the text it returns, and the two need
// not match: MeCtInterpolatorContext() returns "MeCtInterpolator::Context", as an identifier
// cannot contain "::", and EyeballLeft() returns "eyeball_left". Editing the text therefore
// changes the value callers receive without any compile error, while editing the first argument
// renames the function itself.
ME_TYPE_NAME(AvController, "AvController")
ME_TYPE_NAME(MeCtUnary, "MeCtUnary")
ME_TYPE_NAME(MeCtBlend, "MeCtBlend")
ME_TYPE_NAME(MeCtTimeShiftWarp, "MeCtTimeShiftWarp")
ME_TYPE_NAME(MeCtScheduler2, "MeCtScheduler2")
ME_TYPE_NAME(MeCtChannelWriter, "MeCtChannelWriter")
ME_TYPE_NAME(MeCtCurveWriter, "MeCtCurveWriter")
ME_TYPE_NAME(DataReceiver, "DataReceiver")
ME_TYPE_NAME(Gaze, "Gaze")
ME_TYPE_NAME(Saccade, "Saccade")
ME_TYPE_NAME(EyeLidRegulator, "EyeLidRegulator")
ME_TYPE_NAME(EyeLid, "EyeLid")
ME_TYPE_NAME(Face, "Face")
ME_TYPE_NAME(Breathing, "Breathing")
ME_TYPE_NAME(Hand, "Hand")
ME_TYPE_NAME(SimpleNod, "SimpleNod")
ME_TYPE_NAME(NoiseController, "NoiseController")
ME_TYPE_NAME(Motion, "Motion")
ME_TYPE_NAME(MeCtMotionPlayer, "MeCtMotionPlayer")
ME_TYPE_NAME(MeCtMotionRecorder, "MeCtMotionRecorder")
ME_TYPE_NAME(MeCtParamAnimation, "MeCtParamAnimation")
ME_TYPE_NAME(BodyReach, "BodyReach")
ME_TYPE_NAME(Constraint, "Constraint")
ME_TYPE_NAME(QuickDraw, "QuickDraw")
ME_TYPE_NAME(BasicLocomotion, "BasicLocomotion")
ME_TYPE_NAME(PhysicsController, "PhysicsController")
ME_TYPE_NAME(MeCtAdshrEnvelope, "MeCtAdshrEnvelope")
ME_TYPE_NAME(HeadOrient, "HeadOrient")
ME_TYPE_NAME(SimpleTilt, "SimpleTilt")
ME_TYPE_NAME(MeCtInterpolator, "MeCtInterpolator")
ME_TYPE_NAME(MeCtInterpolatorContext, "MeCtInterpolator::Context")
ME_TYPE_NAME(Blend, "Blend")
ME_TYPE_NAME(MeCtPeriodicReplay, "MeCtPeriodicReplay")
ME_TYPE_NAME(Pose, "Pose")
ME_TYPE_NAME(Reach, "Reach")
ME_TYPE_NAME(SimpleGaze, "SimpleGaze")
ME_TYPE_NAME(Tether, "Tether")
ME_TYPE_NAME(MeControllerTreeRoot, "MeControllerTreeRoot")
ME_TYPE_NAME(MeControllerContextProxy, "MeControllerContextProxy")
ME_TYPE_NAME(MeCtUnaryContext, "MeCtUnary::Context")
ME_TYPE_NAME(MeCtBlendContext, "MeCtBlend::Context")
ME_TYPE_NAME(MeCtScheduler2Context, "MeCtScheduler2::Context")
ME_TYPE_NAME(MeCtMotionPlayerContext, "MeCtMotionPlayer::Context")
ME_TYPE_NAME(MeCtParamAnimationContext, "MeCtParamAnimation::Context")
ME_TYPE_NAME(EyeballLeft, "eyeball_left")
ME_TYPE_NAME(EyeballRight, "eyeball_right")
ME_TYPE_NAME(PseudoIdle, "PseudoIdle")

#undef ME_TYPE_NAME

}  // namespace MeTypeNames
