#pragma once

#include <xercesc/util/XercesDefs.hpp>

#include "avatera_export.h"

// The element and attribute names BML and the engine's other XML readers compare, as XML strings
// built once from 8-bit text. Equal texts in two groups are two constants: each reader uses those
// of its own group. Empty (null) until initBmlXmlConstants has run, after the XML library is
// initialised; read-only afterwards, and never freed.
namespace BML {

// Builds every constant; running it again changes nothing.
AVATERA_API void initBmlXmlConstants();

// Request structure
AVATERA_API extern const XMLCh* TAG_ACT;  // "act"
AVATERA_API extern const XMLCh* TAG_BML;  // "bml"
AVATERA_API extern const XMLCh* ATTR_PROCID;  // "procid"
AVATERA_API extern const XMLCh* TAG_REQUIRED;  // "required"

// Behaviour tags
AVATERA_API extern const XMLCh* TAG_SPEECH;  // "speech"
AVATERA_API extern const XMLCh* TAG_AVM_SPEECH;  // "avm:speech"
AVATERA_API extern const XMLCh* TAG_ANIMATION;  // "animation"
AVATERA_API extern const XMLCh* TAG_AVM_ANIMATION;  // "avm:animation"
AVATERA_API extern const XMLCh* TAG_BODY;  // "body"
AVATERA_API extern const XMLCh* TAG_TORSO;  // "torso"
AVATERA_API extern const XMLCh* TAG_HEAD;  // "head"
AVATERA_API extern const XMLCh* TAG_FACE;  // "face"
AVATERA_API extern const XMLCh* TAG_GAZE;  // "gaze"
AVATERA_API extern const XMLCh* TAG_SACCADE;  // "saccade"
AVATERA_API extern const XMLCh* TAG_AVM_NOISE;  // "avm:noise"
AVATERA_API extern const XMLCh* TAG_AVM_CONSTRAINT;  // "avm:constraint"
AVATERA_API extern const XMLCh* TAG_AVM_REACH;  // "avm:reach"
AVATERA_API extern const XMLCh* TAG_AVM_GRAB;  // "avm:grab"
AVATERA_API extern const XMLCh* TAG_EVENT;  // "event"
AVATERA_API extern const XMLCh* TAG_AVM_EVENT;  // "avm:event"
AVATERA_API extern const XMLCh* TAG_PARAM;  // "param"
AVATERA_API extern const XMLCh* TAG_AVM_QUICKDRAW;  // "avm:quickdraw"
AVATERA_API extern const XMLCh* TAG_LOCOMOTION;  // "locomotion"
AVATERA_API extern const XMLCh* TAG_AVM_STATES;  // "avm:states"
AVATERA_API extern const XMLCh* TAG_BLEND;  // "blend"
AVATERA_API extern const XMLCh* TAG_GESTURE;  // "gesture"
AVATERA_API extern const XMLCh* TAG_AVM_INTERRUPT;  // "avm:interrupt"

// Common attributes
AVATERA_API extern const XMLCh* ATTR_ID;  // "id"
AVATERA_API extern const XMLCh* ATTR_TYPE;  // "type"
AVATERA_API extern const XMLCh* ATTR_NAME;  // "name"
AVATERA_API extern const XMLCh* ATTR_GROUP;  // "group"
AVATERA_API extern const XMLCh* ATTR_TARGET;  // "target"
AVATERA_API extern const XMLCh* ATTR_AVM_HANDLE;  // "avm:handle"

// Standard sync points, first set
AVATERA_API extern const XMLCh* SYNC_ATTR_START;  // "start"
AVATERA_API extern const XMLCh* SYNC_ATTR_READY;  // "ready"
AVATERA_API extern const XMLCh* SYNC_ATTR_STROKE_START;  // "stroke_start"
AVATERA_API extern const XMLCh* SYNC_ATTR_STROKE;  // "stroke"
AVATERA_API extern const XMLCh* SYNC_ATTR_STROKE_END;  // "stroke_end"
AVATERA_API extern const XMLCh* SYNC_ATTR_RELAX;  // "relax"
AVATERA_API extern const XMLCh* SYNC_ATTR_END;  // "end"

// Standard sync points, second set
AVATERA_API extern const XMLCh* SYNC_NAME_START;  // "start"
AVATERA_API extern const XMLCh* SYNC_NAME_READY;  // "ready"
AVATERA_API extern const XMLCh* SYNC_NAME_STROKE_START;  // "stroke_start"
AVATERA_API extern const XMLCh* SYNC_NAME_STROKE;  // "stroke"
AVATERA_API extern const XMLCh* SYNC_NAME_STROKE_END;  // "stroke_end"
AVATERA_API extern const XMLCh* SYNC_NAME_RELAX;  // "relax"
AVATERA_API extern const XMLCh* SYNC_NAME_END;  // "end"

// Block sync point
AVATERA_API extern const XMLCh* SYNC_BML_START;  // "bml:start"

// Body
AVATERA_API extern const XMLCh* ATTR_POSTURE;  // "posture"

// Head
AVATERA_API extern const XMLCh* HEAD_REPEATS;  // "repeats"
AVATERA_API extern const XMLCh* HEAD_AMOUNT;  // "amount"
AVATERA_API extern const XMLCh* HEAD_VELOCITY;  // "velocity"
AVATERA_API extern const XMLCh* HEAD_ANGLE;  // "angle"
AVATERA_API extern const XMLCh* HEAD_DIRECTION;  // "direction"
AVATERA_API extern const XMLCh* HEAD_AVM_SMOOTH;  // "avm:smooth"
AVATERA_API extern const XMLCh* HEAD_AVM_PERIOD;  // "avm:period"
AVATERA_API extern const XMLCh* HEAD_AVM_WARP;  // "avm:warp"
AVATERA_API extern const XMLCh* HEAD_AVM_ACCEL;  // "avm:accel"
AVATERA_API extern const XMLCh* HEAD_AVM_PITCH;  // "avm:pitch"
AVATERA_API extern const XMLCh* HEAD_AVM_DECAY;  // "avm:decay"
AVATERA_API extern const XMLCh* HEAD_AVM_STATE_NAME;  // "avm:state-name"
AVATERA_API extern const XMLCh* HEAD_X;  // "x"
AVATERA_API extern const XMLCh* HEAD_Y;  // "y"
AVATERA_API extern const XMLCh* HEAD_AVM_DURATION;  // "avm:duration"

// Head type values
AVATERA_API extern const XMLCh* HEAD_TYPE_NOD;  // "nod"
AVATERA_API extern const XMLCh* HEAD_TYPE_SHAKE;  // "shake"
AVATERA_API extern const XMLCh* HEAD_TYPE_TOSS;  // "toss"
AVATERA_API extern const XMLCh* HEAD_TYPE_ORIENT;  // "orient"
AVATERA_API extern const XMLCh* HEAD_TYPE_WIGGLE;  // "wiggle"
AVATERA_API extern const XMLCh* HEAD_TYPE_WAGGLE;  // "waggle"
AVATERA_API extern const XMLCh* HEAD_TYPE_PARAMETERIZED;  // "parameterized"

// Direction values
AVATERA_API extern const XMLCh* DIR_RIGHT;  // "RIGHT"
AVATERA_API extern const XMLCh* DIR_LEFT;  // "LEFT"
AVATERA_API extern const XMLCh* DIR_UP;  // "UP"
AVATERA_API extern const XMLCh* DIR_DOWN;  // "DOWN"
AVATERA_API extern const XMLCh* DIR_UPRIGHT;  // "UPRIGHT"
AVATERA_API extern const XMLCh* DIR_UPLEFT;  // "UPLEFT"
AVATERA_API extern const XMLCh* DIR_DOWNRIGHT;  // "DOWNRIGHT"
AVATERA_API extern const XMLCh* DIR_DOWNLEFT;  // "DOWNLEFT"
AVATERA_API extern const XMLCh* DIR_POLAR;  // "POLAR"
AVATERA_API extern const XMLCh* DIR_ROLLRIGHT;  // "ROLLRIGHT"
AVATERA_API extern const XMLCh* DIR_ROLLLEFT;  // "ROLLLEFT"

// Noise
AVATERA_API extern const XMLCh* NOISE_AVM_SCALE;  // "avm:scale"
AVATERA_API extern const XMLCh* NOISE_AVM_FREQUENCY;  // "avm:frequency"
AVATERA_API extern const XMLCh* NOISE_AVM_JOINT_RANGE;  // "avm:joint-range"
AVATERA_API extern const XMLCh* NOISE_ENABLE;  // "enable"

// Gesture
AVATERA_API extern const XMLCh* GESTURE_LEXEME;  // "lexeme"
AVATERA_API extern const XMLCh* GESTURE_EMOTION;  // "emotion"
AVATERA_API extern const XMLCh* GESTURE_PRIORITY;  // "priority"
AVATERA_API extern const XMLCh* GESTURE_MODE;  // "mode"
AVATERA_API extern const XMLCh* GESTURE_PRESTROKE_HOLD;  // "prestroke_hold"
AVATERA_API extern const XMLCh* GESTURE_PRESTROKE_HOLD_IDLEMOTION;  // "prestroke_hold_idlemotion"
AVATERA_API extern const XMLCh* GESTURE_POSTSTROKE_HOLD;  // "poststroke_hold"
AVATERA_API extern const XMLCh* GESTURE_POSTSTROKE_HOLD_IDLEMOTION;  // "poststroke_hold_idlemotion"
AVATERA_API extern const XMLCh* GESTURE_AVM_SCALE;  // "avm:scale"
AVATERA_API extern const XMLCh* GESTURE_AVM_FREQUENCY;  // "avm:frequency"
AVATERA_API extern const XMLCh* GESTURE_AVM_STYLE;  // "avm:style"
AVATERA_API extern const XMLCh* GESTURE_AVM_JOINT_RANGE;  // "avm:joint-range"
AVATERA_API extern const XMLCh* GESTURE_AVM_PRIORITY_JOINT;  // "avm:priority-joint"

// Animation
AVATERA_API extern const XMLCh* ANIM_NAME;  // "name"
AVATERA_API extern const XMLCh* ANIM_SPEED;  // "speed"

// Face
AVATERA_API extern const XMLCh* FACE_AU;  // "au"
AVATERA_API extern const XMLCh* FACE_SIDE;  // "side"
AVATERA_API extern const XMLCh* FACE_FACS;  // "facs"
AVATERA_API extern const XMLCh* FACE_AMOUNT;  // "amount"
AVATERA_API extern const XMLCh* FACE_AVM_RAMPUP;  // "avm:rampup"
AVATERA_API extern const XMLCh* FACE_AVM_RAMPDOWN;  // "avm:rampdown"
AVATERA_API extern const XMLCh* FACE_AVM_DURATION;  // "avm:duration"

// Saccade
AVATERA_API extern const XMLCh* SACCADE_MODE;  // "mode"
AVATERA_API extern const XMLCh* SACCADE_MAGNITUDE;  // "magnitude"
AVATERA_API extern const XMLCh* SACCADE_ANGLE_LIMIT;  // "angle-limit"
AVATERA_API extern const XMLCh* SACCADE_FINISH;  // "finish"
AVATERA_API extern const XMLCh* SACCADE_DIRECTION;  // "direction"
AVATERA_API extern const XMLCh* SACCADE_AVM_DURATION;  // "avm:duration"
AVATERA_API extern const XMLCh* SACCADE_AVM_BIN0;  // "avm:bin0"
AVATERA_API extern const XMLCh* SACCADE_AVM_BIN45;  // "avm:bin45"
AVATERA_API extern const XMLCh* SACCADE_AVM_BIN90;  // "avm:bin90"
AVATERA_API extern const XMLCh* SACCADE_AVM_BIN135;  // "avm:bin135"
AVATERA_API extern const XMLCh* SACCADE_AVM_BIN180;  // "avm:bin180"
AVATERA_API extern const XMLCh* SACCADE_AVM_BIN225;  // "avm:bin225"
AVATERA_API extern const XMLCh* SACCADE_AVM_BIN270;  // "avm:bin270"
AVATERA_API extern const XMLCh* SACCADE_AVM_BIN315;  // "avm:bin315"
AVATERA_API extern const XMLCh* SACCADE_AVM_MEAN;  // "avm:mean"
AVATERA_API extern const XMLCh* SACCADE_AVM_VARIANT;  // "avm:variant"

// Quick-draw
AVATERA_API extern const XMLCh* QDRAW_ANIM;  // "anim"
AVATERA_API extern const XMLCh* QDRAW_TRACK_DURATION;  // "track-duration"
AVATERA_API extern const XMLCh* QDRAW_GUNDRAW_DURATION;  // "gundraw-duration"
AVATERA_API extern const XMLCh* QDRAW_HOLSTER_DURATION;  // "holster-duration"
AVATERA_API extern const XMLCh* QDRAW_AIM_OFFSET;  // "aim-offset"
AVATERA_API extern const XMLCh* QDRAW_AVM_SMOOTH;  // "avm:smooth"
AVATERA_API extern const XMLCh* QDRAW_TARGET;  // "target"

// Gaze
AVATERA_API extern const XMLCh* GAZE_LEVEL;  // "level"
AVATERA_API extern const XMLCh* GAZE_DESCRIPTION;  // "description"
AVATERA_API extern const XMLCh* GAZE_VNQ_AVM;  // "VNQ.AVM"
AVATERA_API extern const XMLCh* GAZE_ANGLE;  // "angle"
AVATERA_API extern const XMLCh* GAZE_DIRECTION;  // "direction"
AVATERA_API extern const XMLCh* GAZE_AVM_ROLL;  // "avm:roll"
AVATERA_API extern const XMLCh* GAZE_AVM_JOINT_RANGE;  // "avm:joint-range"
AVATERA_API extern const XMLCh* GAZE_AVM_JOINT_SPEED;  // "avm:joint-speed"
AVATERA_API extern const XMLCh* GAZE_AVM_TIME_HINT;  // "avm:time-hint"
AVATERA_API extern const XMLCh* GAZE_AVM_SPEED_SMOOTHING;  // "avm:speed-smoothing"
AVATERA_API extern const XMLCh* GAZE_AVM_PRIORITY_JOINT;  // "avm:priority-joint"
AVATERA_API extern const XMLCh* GAZE_AVM_TARGET_POS;  // "avm:target-pos"
AVATERA_API extern const XMLCh* GAZE_AVM_FADE_IN;  // "avm:fade-in"
AVATERA_API extern const XMLCh* GAZE_AVM_FADE_OUT;  // "avm:fade-out"

// Gaze key data
AVATERA_API extern const XMLCh* GAZE_KEY_PITCH;  // "pitch"
AVATERA_API extern const XMLCh* GAZE_KEY_HEADING;  // "heading"
AVATERA_API extern const XMLCh* GAZE_KEY_ROLL;  // "roll"
AVATERA_API extern const XMLCh* GAZE_KEY_BLEND;  // "blend"
AVATERA_API extern const XMLCh* GAZE_KEY_INTERPOLATE_BIAS;  // "interpolate-bias"
AVATERA_API extern const XMLCh* GAZE_KEY_PITCH_MIN;  // "pitch-min"
AVATERA_API extern const XMLCh* GAZE_KEY_PITCH_MAX;  // "pitch-max"

// Reach and grab
AVATERA_API extern const XMLCh* REACH_AVM_TARGET_POS;  // "avm:target-pos"
AVATERA_API extern const XMLCh* REACH_AVM_REACH_VELOCITY;  // "avm:reach-velocity"
AVATERA_API extern const XMLCh* REACH_AVM_REACH_DURATION;  // "avm:reach-duration"
AVATERA_API extern const XMLCh* REACH_AVM_REACH_FINISH;  // "avm:reach-finish"
AVATERA_API extern const XMLCh* REACH_AVM_REACH_TYPE;  // "avm:reach-type"
AVATERA_API extern const XMLCh* REACH_AVM_CONS_JOINT;  // "avm:cons-joint"
AVATERA_API extern const XMLCh* REACH_AVM_CONS_TARGET;  // "avm:cons-target"
AVATERA_API extern const XMLCh* REACH_AVM_FOOT_IK;  // "avm:foot-ik"
AVATERA_API extern const XMLCh* REACH_AVM_USE_LOCOMOTION;  // "avm:use-locomotion"
AVATERA_API extern const XMLCh* REACH_AVM_ACTION;  // "avm:action"
AVATERA_API extern const XMLCh* REACH_AVM_WRIST;  // "avm:wrist"
AVATERA_API extern const XMLCh* REACH_AVM_GRAB_SPEED;  // "avm:grab-speed"
AVATERA_API extern const XMLCh* REACH_AVM_GRAB_TYPE;  // "avm:grab-type"
AVATERA_API extern const XMLCh* REACH_AVM_GRAB_STATE;  // "avm:grab-state"
AVATERA_API extern const XMLCh* REACH_AVM_SOURCE_JOINT;  // "avm:source-joint"
AVATERA_API extern const XMLCh* REACH_AVM_ATTACH_PAWN;  // "avm:attach-pawn"
AVATERA_API extern const XMLCh* REACH_AVM_RELEASE_PAWN;  // "avm:release-pawn"
AVATERA_API extern const XMLCh* REACH_AVM_FADE_IN;  // "avm:fade-in"
AVATERA_API extern const XMLCh* REACH_AVM_FADE_OUT;  // "avm:fade-out"

// Constraint
AVATERA_API extern const XMLCh* CONS_EFFECTOR;  // "effector"
AVATERA_API extern const XMLCh* CONS_AVM_CONSTRAINT_TYPE;  // "avm:constraint-type"
AVATERA_API extern const XMLCh* CONS_AVM_EFFECTOR_ROOT;  // "avm:effector-root"
AVATERA_API extern const XMLCh* CONS_AVM_ROOT;  // "avm:root"
AVATERA_API extern const XMLCh* CONS_ROT_X;  // "rot-x"
AVATERA_API extern const XMLCh* CONS_ROT_Y;  // "rot-y"
AVATERA_API extern const XMLCh* CONS_ROT_Z;  // "rot-z"
AVATERA_API extern const XMLCh* CONS_X;  // "x"
AVATERA_API extern const XMLCh* CONS_Y;  // "y"
AVATERA_API extern const XMLCh* CONS_Z;  // "z"
AVATERA_API extern const XMLCh* CONS_AVM_FADE_IN;  // "avm:fade-in"
AVATERA_API extern const XMLCh* CONS_AVM_FADE_OUT;  // "avm:fade-out"

// Event
AVATERA_API extern const XMLCh* EVENT_MESSAGE;  // "message"

// Parameter and states
AVATERA_API extern const XMLCh* PARAM_VALUE;  // "value"
AVATERA_API extern const XMLCh* PARAM_SPEED;  // "speed"
AVATERA_API extern const XMLCh* PARAM_MODE;  // "mode"
AVATERA_API extern const XMLCh* PARAM_AVM_WRAP_MODE;  // "avm:wrap-mode"
AVATERA_API extern const XMLCh* PARAM_AVM_BLEND_MODE;  // "avm:blend-mode"
AVATERA_API extern const XMLCh* PARAM_AVM_SCHEDULE_MODE;  // "avm:schedule-mode"
AVATERA_API extern const XMLCh* PARAM_AVM_TRANSITION_LENGTH;  // "avm:transition-length"
AVATERA_API extern const XMLCh* PARAM_AVM_DIRECT_PLAY;  // "avm:direct-play"
AVATERA_API extern const XMLCh* PARAM_AVM_PARTIAL_JOINT;  // "avm:partial-joint"
AVATERA_API extern const XMLCh* PARAM_AVM_DURATION;  // "avm:duration"
AVATERA_API extern const XMLCh* PARAM_OFFSET;  // "offset"
AVATERA_API extern const XMLCh* PARAM_TRIM;  // "trim"
AVATERA_API extern const XMLCh* PARAM_X;  // "x"
AVATERA_API extern const XMLCh* PARAM_Y;  // "y"
AVATERA_API extern const XMLCh* PARAM_Z;  // "z"

// Locomotion
AVATERA_API extern const XMLCh* LOCO_DIRECTION;  // "direction"
AVATERA_API extern const XMLCh* LOCO_SPEED;  // "speed"
AVATERA_API extern const XMLCh* LOCO_PROXIMITY;  // "proximity"
AVATERA_API extern const XMLCh* LOCO_MANNER;  // "manner"
AVATERA_API extern const XMLCh* LOCO_FACING;  // "facing"
AVATERA_API extern const XMLCh* LOCO_AVM_FOLLOW;  // "avm:follow"
AVATERA_API extern const XMLCh* LOCO_AVM_NUMSTEPS;  // "avm:numsteps"
AVATERA_API extern const XMLCh* LOCO_AVM_BRAKING;  // "avm:braking"
AVATERA_API extern const XMLCh* LOCO_AVM_ACCEL;  // "avm:accel"
AVATERA_API extern const XMLCh* LOCO_AVM_ANGLEACCEL;  // "avm:angleaccel"
AVATERA_API extern const XMLCh* LOCO_AVM_SCOOTACCEL;  // "avm:scootaccel"
AVATERA_API extern const XMLCh* LOCO_ENABLE;  // "enable"
AVATERA_API extern const XMLCh* LOCO_TRUE;  // "true"
AVATERA_API extern const XMLCh* LOCO_FALSE;  // "false"

// Speech
AVATERA_API extern const XMLCh* SPEECH_TEXT_PLAIN;  // "text/plain"
AVATERA_API extern const XMLCh* SPEECH_APPLICATION_SSML_XML;  // "application/ssml+xml"
AVATERA_API extern const XMLCh* SPEECH_MARK;  // "mark"
AVATERA_API extern const XMLCh* SPEECH_TM;  // "tm"
AVATERA_API extern const XMLCh* SPEECH_POLICY;  // "policy"

// Speech back-end files and replies
AVATERA_API extern const XMLCh* SPEECHFILE_REF;  // "ref"
AVATERA_API extern const XMLCh* SPEECHFILE_CURVE;  // "curve"
AVATERA_API extern const XMLCh* SPEECHFILE_NUM_KEYS;  // "num_keys"
AVATERA_API extern const XMLCh* SPEECHFILE_LIPS;  // "lips"
AVATERA_API extern const XMLCh* SPEECHFILE_ARTICULATION;  // "articulation"
AVATERA_API extern const XMLCh* SPEECHFILE_SYNC;  // "sync"
AVATERA_API extern const XMLCh* SPEECHFILE_TIME;  // "time"
AVATERA_API extern const XMLCh* SPEECHFILE_VISEME;  // "viseme"
AVATERA_API extern const XMLCh* SPEECHFILE_SOUNDFILE;  // "soundFile"

// Mesh and animation readers, first part
AVATERA_API extern const XMLCh* MESH_SID;  // "sid"
AVATERA_API extern const XMLCh* MESH_STRIDE;  // "stride"
AVATERA_API extern const XMLCh* MESH_COUNT;  // "count"
AVATERA_API extern const XMLCh* MESH_INPUT;  // "input"
AVATERA_API extern const XMLCh* MESH_SEMANTIC;  // "semantic"
AVATERA_API extern const XMLCh* MESH_VCOUNT;  // "vcount"
AVATERA_API extern const XMLCh* MESH_SOURCE;  // "source"
AVATERA_API extern const XMLCh* MESH_URL;  // "url"
AVATERA_API extern const XMLCh* MESH_OFFSET;  // "offset"
AVATERA_API extern const XMLCh* MESH_SYMBOL;  // "symbol"
AVATERA_API extern const XMLCh* MESH_MATERIAL;  // "material"
AVATERA_API extern const XMLCh* MESH_OPAQUE;  // "opaque"
AVATERA_API extern const XMLCh* MESH_TEXTURE;  // "texture"

}  // namespace BML
