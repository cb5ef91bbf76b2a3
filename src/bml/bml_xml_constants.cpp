/*
 * Holds the XML names and values that BML code compares with, as global pointers to 16-bit text.
 * The pointers start null; a table pairs the address of each with its narrow spelling, and
 * initBmlXmlConstants walks the table once to transcode the texts and store them through those
 * addresses. The Xerces platform must be initialized before that call, and the call must come
 * before the first use of a constant. After it the pointers stay the same for the rest of the run.
 */
#include "bml/bml_xml_constants.h"

#include <xercesc/util/XMLString.hpp>

namespace BML {

// A null initializer is constant initialization, so these pointers are null before any constructor
// of a static object runs. Code that copies one of them during static start-up therefore keeps the
// null, not the later text. XMLString::equals treats null as empty text, so a tag test made too
// early just fails to match, with no crash to point at the cause.
const XMLCh* TAG_ACT = nullptr;
const XMLCh* TAG_BML = nullptr;
const XMLCh* ATTR_PROCID = nullptr;
const XMLCh* TAG_REQUIRED = nullptr;
// The plain and the "avm:" spelling are separate constants with separate texts. The prefix and its
// colon are part of the string, so "speech" does not equal "avm:speech", and code that accepts
// both forms has to test both. The same holds for the animation and event pairs.
const XMLCh* TAG_SPEECH = nullptr;
const XMLCh* TAG_AVM_SPEECH = nullptr;
const XMLCh* TAG_ANIMATION = nullptr;
const XMLCh* TAG_AVM_ANIMATION = nullptr;
const XMLCh* TAG_BODY = nullptr;
const XMLCh* TAG_TORSO = nullptr;
const XMLCh* TAG_HEAD = nullptr;
const XMLCh* TAG_FACE = nullptr;
const XMLCh* TAG_GAZE = nullptr;
const XMLCh* TAG_SACCADE = nullptr;
const XMLCh* TAG_AVM_NOISE = nullptr;
const XMLCh* TAG_AVM_CONSTRAINT = nullptr;
const XMLCh* TAG_AVM_REACH = nullptr;
const XMLCh* TAG_AVM_GRAB = nullptr;
const XMLCh* TAG_EVENT = nullptr;
const XMLCh* TAG_AVM_EVENT = nullptr;
const XMLCh* TAG_PARAM = nullptr;
const XMLCh* TAG_AVM_QUICKDRAW = nullptr;
const XMLCh* TAG_LOCOMOTION = nullptr;
const XMLCh* TAG_AVM_STATES = nullptr;
// The text is "blend", the same as GAZE_KEY_BLEND further down, though here it stands among the
// tags.
const XMLCh* TAG_BLEND = nullptr;
const XMLCh* TAG_GESTURE = nullptr;
const XMLCh* TAG_AVM_INTERRUPT = nullptr;
// These general attribute names overlap with some of the groups below: ANIM_NAME is also "name"
// and QDRAW_TARGET is also "target". Each constant gets its own transcoded buffer, so equal texts
// have different addresses. Compare contents with XMLString::equals, never the pointers.
const XMLCh* ATTR_ID = nullptr;
const XMLCh* ATTR_TYPE = nullptr;
const XMLCh* ATTR_NAME = nullptr;
const XMLCh* ATTR_GROUP = nullptr;
const XMLCh* ATTR_TARGET = nullptr;
const XMLCh* ATTR_AVM_HANDLE = nullptr;
// The underscore in "stroke_start" and "stroke_end" is part of the text, while many other names
// here use a hyphen. An underscore in a constant's name does not tell which one applies; the table
// does.
const XMLCh* SYNC_ATTR_START = nullptr;
const XMLCh* SYNC_ATTR_READY = nullptr;
const XMLCh* SYNC_ATTR_STROKE_START = nullptr;
const XMLCh* SYNC_ATTR_STROKE = nullptr;
const XMLCh* SYNC_ATTR_STROKE_END = nullptr;
const XMLCh* SYNC_ATTR_RELAX = nullptr;
const XMLCh* SYNC_ATTR_END = nullptr;
// The seven SYNC_NAME texts are the same as the seven SYNC_ATTR texts, "start" to "end". They are
// still transcoded separately, so a change to the spelling of a sync point has to be made in both
// rows of the table.
const XMLCh* SYNC_NAME_START = nullptr;
const XMLCh* SYNC_NAME_READY = nullptr;
const XMLCh* SYNC_NAME_STROKE_START = nullptr;
const XMLCh* SYNC_NAME_STROKE = nullptr;
const XMLCh* SYNC_NAME_STROKE_END = nullptr;
const XMLCh* SYNC_NAME_RELAX = nullptr;
const XMLCh* SYNC_NAME_END = nullptr;
// This is the single string "bml:start", not TAG_BML joined to SYNC_NAME_START at run time.
// Changing either of those leaves this one as it was.
const XMLCh* SYNC_BML_START = nullptr;
const XMLCh* ATTR_POSTURE = nullptr;
// Several of these texts recur in other groups, for example "amount" in FACE_AMOUNT, "angle" in
// GAZE_ANGLE and "avm:accel" in LOCO_AVM_ACCEL. Changing a row of one group does not change its
// namesakes.
const XMLCh* HEAD_REPEATS = nullptr;
const XMLCh* HEAD_AMOUNT = nullptr;
const XMLCh* HEAD_VELOCITY = nullptr;
const XMLCh* HEAD_ANGLE = nullptr;
const XMLCh* HEAD_DIRECTION = nullptr;
const XMLCh* HEAD_AVM_SMOOTH = nullptr;
const XMLCh* HEAD_AVM_PERIOD = nullptr;
const XMLCh* HEAD_AVM_WARP = nullptr;
const XMLCh* HEAD_AVM_ACCEL = nullptr;
const XMLCh* HEAD_AVM_PITCH = nullptr;
const XMLCh* HEAD_AVM_DECAY = nullptr;
const XMLCh* HEAD_AVM_STATE_NAME = nullptr;
const XMLCh* HEAD_X = nullptr;
const XMLCh* HEAD_Y = nullptr;
const XMLCh* HEAD_AVM_DURATION = nullptr;
// The head types are lower-case words, whereas the directions after them are upper-case.
// XMLString::equals is case-sensitive, so "NOD" does not match this constant.
const XMLCh* HEAD_TYPE_NOD = nullptr;
const XMLCh* HEAD_TYPE_SHAKE = nullptr;
const XMLCh* HEAD_TYPE_TOSS = nullptr;
const XMLCh* HEAD_TYPE_ORIENT = nullptr;
const XMLCh* HEAD_TYPE_WIGGLE = nullptr;
const XMLCh* HEAD_TYPE_WAGGLE = nullptr;
const XMLCh* HEAD_TYPE_PARAMETERIZED = nullptr;
// These texts are upper-case, and the combined ones are single words with no separator: "UPRIGHT",
// not "UP RIGHT" or "UP_RIGHT". A document that says "right" needs a comparison that ignores case,
// such as XMLString::compareIString.
const XMLCh* DIR_RIGHT = nullptr;
const XMLCh* DIR_LEFT = nullptr;
const XMLCh* DIR_UP = nullptr;
const XMLCh* DIR_DOWN = nullptr;
const XMLCh* DIR_UPRIGHT = nullptr;
const XMLCh* DIR_UPLEFT = nullptr;
const XMLCh* DIR_DOWNRIGHT = nullptr;
const XMLCh* DIR_DOWNLEFT = nullptr;
const XMLCh* DIR_POLAR = nullptr;
const XMLCh* DIR_ROLLRIGHT = nullptr;
const XMLCh* DIR_ROLLLEFT = nullptr;
// The scale, frequency and joint-range texts are spelled as in the gesture group, "avm:scale" for
// instance, and "enable" is also LOCO_ENABLE. The groups are kept apart by constant name alone.
const XMLCh* NOISE_AVM_SCALE = nullptr;
const XMLCh* NOISE_AVM_FREQUENCY = nullptr;
const XMLCh* NOISE_AVM_JOINT_RANGE = nullptr;
const XMLCh* NOISE_ENABLE = nullptr;
const XMLCh* GESTURE_LEXEME = nullptr;
const XMLCh* GESTURE_EMOTION = nullptr;
const XMLCh* GESTURE_PRIORITY = nullptr;
const XMLCh* GESTURE_MODE = nullptr;
// The four hold names use underscores throughout, and "idlemotion" is one word:
// "prestroke_hold_idlemotion". The "avm:" gesture names below use hyphens instead, as in
// "avm:joint-range".
const XMLCh* GESTURE_PRESTROKE_HOLD = nullptr;
const XMLCh* GESTURE_PRESTROKE_HOLD_IDLEMOTION = nullptr;
const XMLCh* GESTURE_POSTSTROKE_HOLD = nullptr;
const XMLCh* GESTURE_POSTSTROKE_HOLD_IDLEMOTION = nullptr;
const XMLCh* GESTURE_AVM_SCALE = nullptr;
const XMLCh* GESTURE_AVM_FREQUENCY = nullptr;
const XMLCh* GESTURE_AVM_STYLE = nullptr;
const XMLCh* GESTURE_AVM_JOINT_RANGE = nullptr;
const XMLCh* GESTURE_AVM_PRIORITY_JOINT = nullptr;
// "name" and "speed" carry no prefix; the same "speed" text is held again by PARAM_SPEED and
// LOCO_SPEED.
const XMLCh* ANIM_NAME = nullptr;
const XMLCh* ANIM_SPEED = nullptr;
const XMLCh* FACE_AU = nullptr;
const XMLCh* FACE_SIDE = nullptr;
const XMLCh* FACE_FACS = nullptr;
const XMLCh* FACE_AMOUNT = nullptr;
// The ramp names are run together, "avm:rampup" and "avm:rampdown", unlike the hyphenated
// "avm:fade-in" and "avm:fade-out" of the gaze, reach and constraint groups.
const XMLCh* FACE_AVM_RAMPUP = nullptr;
const XMLCh* FACE_AVM_RAMPDOWN = nullptr;
const XMLCh* FACE_AVM_DURATION = nullptr;
const XMLCh* SACCADE_MODE = nullptr;
const XMLCh* SACCADE_MAGNITUDE = nullptr;
const XMLCh* SACCADE_ANGLE_LIMIT = nullptr;
const XMLCh* SACCADE_FINISH = nullptr;
const XMLCh* SACCADE_DIRECTION = nullptr;
// "avm:duration" is held by four constants, for head, face, saccade and param. Renaming the
// attribute everywhere means editing four rows of the table.
const XMLCh* SACCADE_AVM_DURATION = nullptr;
// The eight bin names step by 45 from 0 to 315, as in "avm:bin45" and "avm:bin90". There is no
// "avm:bin360", since 8 x 45 = 360 brings the circle back to bin 0.
const XMLCh* SACCADE_AVM_BIN0 = nullptr;
const XMLCh* SACCADE_AVM_BIN45 = nullptr;
const XMLCh* SACCADE_AVM_BIN90 = nullptr;
const XMLCh* SACCADE_AVM_BIN135 = nullptr;
const XMLCh* SACCADE_AVM_BIN180 = nullptr;
const XMLCh* SACCADE_AVM_BIN225 = nullptr;
const XMLCh* SACCADE_AVM_BIN270 = nullptr;
const XMLCh* SACCADE_AVM_BIN315 = nullptr;
const XMLCh* SACCADE_AVM_MEAN = nullptr;
const XMLCh* SACCADE_AVM_VARIANT = nullptr;
// The duration and offset names have hyphens but no prefix, for example "track-duration";
// "avm:smooth" is the prefixed one in this group and shares its text with HEAD_AVM_SMOOTH.
const XMLCh* QDRAW_ANIM = nullptr;
const XMLCh* QDRAW_TRACK_DURATION = nullptr;
const XMLCh* QDRAW_GUNDRAW_DURATION = nullptr;
const XMLCh* QDRAW_HOLSTER_DURATION = nullptr;
const XMLCh* QDRAW_AIM_OFFSET = nullptr;
const XMLCh* QDRAW_AVM_SMOOTH = nullptr;
const XMLCh* QDRAW_TARGET = nullptr;
const XMLCh* GAZE_LEVEL = nullptr;
const XMLCh* GAZE_DESCRIPTION = nullptr;
// The text is "VNQ.AVM", in capitals and with a full stop, so it follows neither the prefix form
// nor the hyphen form of its neighbours.
const XMLCh* GAZE_VNQ_AVM = nullptr;
const XMLCh* GAZE_ANGLE = nullptr;
const XMLCh* GAZE_DIRECTION = nullptr;
const XMLCh* GAZE_AVM_ROLL = nullptr;
const XMLCh* GAZE_AVM_JOINT_RANGE = nullptr;
const XMLCh* GAZE_AVM_JOINT_SPEED = nullptr;
const XMLCh* GAZE_AVM_TIME_HINT = nullptr;
const XMLCh* GAZE_AVM_SPEED_SMOOTHING = nullptr;
const XMLCh* GAZE_AVM_PRIORITY_JOINT = nullptr;
const XMLCh* GAZE_AVM_TARGET_POS = nullptr;
const XMLCh* GAZE_AVM_FADE_IN = nullptr;
const XMLCh* GAZE_AVM_FADE_OUT = nullptr;
// The key names have no "avm:" prefix, unlike most of the gaze attributes above. "pitch" is thus a
// different text from HEAD_AVM_PITCH, which is "avm:pitch".
const XMLCh* GAZE_KEY_PITCH = nullptr;
const XMLCh* GAZE_KEY_HEADING = nullptr;
const XMLCh* GAZE_KEY_ROLL = nullptr;
const XMLCh* GAZE_KEY_BLEND = nullptr;
const XMLCh* GAZE_KEY_INTERPOLATE_BIAS = nullptr;
const XMLCh* GAZE_KEY_PITCH_MIN = nullptr;
const XMLCh* GAZE_KEY_PITCH_MAX = nullptr;
// Every text of the reach group starts with "avm:". The target position is spelled as in the gaze
// group, and the two fades as in the gaze and constraint groups.
const XMLCh* REACH_AVM_TARGET_POS = nullptr;
const XMLCh* REACH_AVM_REACH_VELOCITY = nullptr;
const XMLCh* REACH_AVM_REACH_DURATION = nullptr;
const XMLCh* REACH_AVM_REACH_FINISH = nullptr;
const XMLCh* REACH_AVM_REACH_TYPE = nullptr;
const XMLCh* REACH_AVM_CONS_JOINT = nullptr;
const XMLCh* REACH_AVM_CONS_TARGET = nullptr;
const XMLCh* REACH_AVM_FOOT_IK = nullptr;
const XMLCh* REACH_AVM_USE_LOCOMOTION = nullptr;
const XMLCh* REACH_AVM_ACTION = nullptr;
const XMLCh* REACH_AVM_WRIST = nullptr;
const XMLCh* REACH_AVM_GRAB_SPEED = nullptr;
const XMLCh* REACH_AVM_GRAB_TYPE = nullptr;
const XMLCh* REACH_AVM_GRAB_STATE = nullptr;
const XMLCh* REACH_AVM_SOURCE_JOINT = nullptr;
const XMLCh* REACH_AVM_ATTACH_PAWN = nullptr;
const XMLCh* REACH_AVM_RELEASE_PAWN = nullptr;
const XMLCh* REACH_AVM_FADE_IN = nullptr;
const XMLCh* REACH_AVM_FADE_OUT = nullptr;
// This group mixes both forms: the effector, rotation and position names are plain, while the
// type, the roots and the fades have the prefix. "rot-x" and "x" are unrelated strings, so an
// exact comparison cannot confuse a rotation with a position.
const XMLCh* CONS_EFFECTOR = nullptr;
const XMLCh* CONS_AVM_CONSTRAINT_TYPE = nullptr;
const XMLCh* CONS_AVM_EFFECTOR_ROOT = nullptr;
const XMLCh* CONS_AVM_ROOT = nullptr;
const XMLCh* CONS_ROT_X = nullptr;
const XMLCh* CONS_ROT_Y = nullptr;
const XMLCh* CONS_ROT_Z = nullptr;
const XMLCh* CONS_X = nullptr;
const XMLCh* CONS_Y = nullptr;
const XMLCh* CONS_Z = nullptr;
const XMLCh* CONS_AVM_FADE_IN = nullptr;
const XMLCh* CONS_AVM_FADE_OUT = nullptr;
const XMLCh* EVENT_MESSAGE = nullptr;
const XMLCh* PARAM_VALUE = nullptr;
const XMLCh* PARAM_SPEED = nullptr;
const XMLCh* PARAM_MODE = nullptr;
// The mode names are prefixed and hyphenated, as in "avm:wrap-mode", so none of them matches the
// plain "mode" of PARAM_MODE in an exact comparison.
const XMLCh* PARAM_AVM_WRAP_MODE = nullptr;
const XMLCh* PARAM_AVM_BLEND_MODE = nullptr;
const XMLCh* PARAM_AVM_SCHEDULE_MODE = nullptr;
const XMLCh* PARAM_AVM_TRANSITION_LENGTH = nullptr;
const XMLCh* PARAM_AVM_DIRECT_PLAY = nullptr;
const XMLCh* PARAM_AVM_PARTIAL_JOINT = nullptr;
const XMLCh* PARAM_AVM_DURATION = nullptr;
const XMLCh* PARAM_OFFSET = nullptr;
const XMLCh* PARAM_TRIM = nullptr;
// "x", "y" and "z" repeat the texts of CONS_X, CONS_Y and CONS_Z; the head group has just "x" and
// "y".
const XMLCh* PARAM_X = nullptr;
const XMLCh* PARAM_Y = nullptr;
const XMLCh* PARAM_Z = nullptr;
const XMLCh* LOCO_DIRECTION = nullptr;
const XMLCh* LOCO_SPEED = nullptr;
const XMLCh* LOCO_PROXIMITY = nullptr;
const XMLCh* LOCO_MANNER = nullptr;
const XMLCh* LOCO_FACING = nullptr;
const XMLCh* LOCO_AVM_FOLLOW = nullptr;
// The multi-word names here are run together without a hyphen: "avm:numsteps", "avm:angleaccel",
// "avm:scootaccel".
const XMLCh* LOCO_AVM_NUMSTEPS = nullptr;
const XMLCh* LOCO_AVM_BRAKING = nullptr;
const XMLCh* LOCO_AVM_ACCEL = nullptr;
const XMLCh* LOCO_AVM_ANGLEACCEL = nullptr;
const XMLCh* LOCO_AVM_SCOOTACCEL = nullptr;
const XMLCh* LOCO_ENABLE = nullptr;
// These two are text to compare with, not C++ booleans, and neither pointer is null once set.
// Testing LOCO_FALSE itself in a condition would give true. An exact comparison also rejects forms
// such as "TRUE" or "1".
const XMLCh* LOCO_TRUE = nullptr;
const XMLCh* LOCO_FALSE = nullptr;
// The two media types are complete strings, including the slash and the plus sign. A value with
// parameters added, such as "text/plain; charset=utf-8", is not equal to the constant.
const XMLCh* SPEECH_TEXT_PLAIN = nullptr;
const XMLCh* SPEECH_APPLICATION_SSML_XML = nullptr;
const XMLCh* SPEECH_MARK = nullptr;
const XMLCh* SPEECH_TM = nullptr;
const XMLCh* SPEECH_POLICY = nullptr;
const XMLCh* SPEECHFILE_REF = nullptr;
const XMLCh* SPEECHFILE_CURVE = nullptr;
// "num_keys" has an underscore, and SPEECHFILE_SOUNDFILE below is "soundFile" with a capital F.
// Both must match the document letter for letter, because XML names are case-sensitive.
const XMLCh* SPEECHFILE_NUM_KEYS = nullptr;
const XMLCh* SPEECHFILE_LIPS = nullptr;
const XMLCh* SPEECHFILE_ARTICULATION = nullptr;
const XMLCh* SPEECHFILE_SYNC = nullptr;
const XMLCh* SPEECHFILE_TIME = nullptr;
const XMLCh* SPEECHFILE_VISEME = nullptr;
const XMLCh* SPEECHFILE_SOUNDFILE = nullptr;
// The mesh names are all plain lower-case words without a prefix. "offset" has the same text as
// PARAM_OFFSET but a buffer of its own.
const XMLCh* MESH_SID = nullptr;
const XMLCh* MESH_STRIDE = nullptr;
const XMLCh* MESH_COUNT = nullptr;
const XMLCh* MESH_INPUT = nullptr;
const XMLCh* MESH_SEMANTIC = nullptr;
const XMLCh* MESH_VCOUNT = nullptr;
const XMLCh* MESH_SOURCE = nullptr;
const XMLCh* MESH_URL = nullptr;
const XMLCh* MESH_OFFSET = nullptr;
const XMLCh* MESH_SYMBOL = nullptr;
const XMLCh* MESH_MATERIAL = nullptr;
const XMLCh* MESH_OPAQUE = nullptr;
const XMLCh* MESH_TEXTURE = nullptr;

namespace {

// One row of the table: where to store the pointer, and the narrow text to make it from. The
// target is a pointer to a pointer, so a constant row can still be used to set the global it
// names.
struct NameConstant {
  const XMLCh** target;
  const char* text;
};

// The rows follow the order of the definitions above, one for each. A new constant needs both a
// definition and a row here; without the row it compiles and links but stays null for good. The
// addresses and literals are fixed before the program runs, so the table is ready whenever the
// function is called. The spellings are plain ASCII, which keeps the transcoding independent of
// accented characters in the local code page.
const NameConstant kConstants[] = {
    {&TAG_ACT, "act"},
    {&TAG_BML, "bml"},
    {&ATTR_PROCID, "procid"},
    {&TAG_REQUIRED, "required"},
    {&TAG_SPEECH, "speech"},
    {&TAG_AVM_SPEECH, "avm:speech"},
    {&TAG_ANIMATION, "animation"},
    {&TAG_AVM_ANIMATION, "avm:animation"},
    {&TAG_BODY, "body"},
    {&TAG_TORSO, "torso"},
    {&TAG_HEAD, "head"},
    {&TAG_FACE, "face"},
    {&TAG_GAZE, "gaze"},
    {&TAG_SACCADE, "saccade"},
    {&TAG_AVM_NOISE, "avm:noise"},
    {&TAG_AVM_CONSTRAINT, "avm:constraint"},
    {&TAG_AVM_REACH, "avm:reach"},
    {&TAG_AVM_GRAB, "avm:grab"},
    {&TAG_EVENT, "event"},
    {&TAG_AVM_EVENT, "avm:event"},
    {&TAG_PARAM, "param"},
    {&TAG_AVM_QUICKDRAW, "avm:quickdraw"},
    {&TAG_LOCOMOTION, "locomotion"},
    {&TAG_AVM_STATES, "avm:states"},
    {&TAG_BLEND, "blend"},
    {&TAG_GESTURE, "gesture"},
    {&TAG_AVM_INTERRUPT, "avm:interrupt"},
    {&ATTR_ID, "id"},
    {&ATTR_TYPE, "type"},
    {&ATTR_NAME, "name"},
    {&ATTR_GROUP, "group"},
    {&ATTR_TARGET, "target"},
    {&ATTR_AVM_HANDLE, "avm:handle"},
    {&SYNC_ATTR_START, "start"},
    {&SYNC_ATTR_READY, "ready"},
    {&SYNC_ATTR_STROKE_START, "stroke_start"},
    {&SYNC_ATTR_STROKE, "stroke"},
    {&SYNC_ATTR_STROKE_END, "stroke_end"},
    {&SYNC_ATTR_RELAX, "relax"},
    {&SYNC_ATTR_END, "end"},
    {&SYNC_NAME_START, "start"},
    {&SYNC_NAME_READY, "ready"},
    {&SYNC_NAME_STROKE_START, "stroke_start"},
    {&SYNC_NAME_STROKE, "stroke"},
    {&SYNC_NAME_STROKE_END, "stroke_end"},
    {&SYNC_NAME_RELAX, "relax"},
    {&SYNC_NAME_END, "end"},
    {&SYNC_BML_START, "bml:start"},
    {&ATTR_POSTURE, "posture"},
    {&HEAD_REPEATS, "repeats"},
    {&HEAD_AMOUNT, "amount"},
    {&HEAD_VELOCITY, "velocity"},
    {&HEAD_ANGLE, "angle"},
    {&HEAD_DIRECTION, "direction"},
    {&HEAD_AVM_SMOOTH, "avm:smooth"},
    {&HEAD_AVM_PERIOD, "avm:period"},
    {&HEAD_AVM_WARP, "avm:warp"},
    {&HEAD_AVM_ACCEL, "avm:accel"},
    {&HEAD_AVM_PITCH, "avm:pitch"},
    {&HEAD_AVM_DECAY, "avm:decay"},
    {&HEAD_AVM_STATE_NAME, "avm:state-name"},
    {&HEAD_X, "x"},
    {&HEAD_Y, "y"},
    {&HEAD_AVM_DURATION, "avm:duration"},
    {&HEAD_TYPE_NOD, "nod"},
    {&HEAD_TYPE_SHAKE, "shake"},
    {&HEAD_TYPE_TOSS, "toss"},
    {&HEAD_TYPE_ORIENT, "orient"},
    {&HEAD_TYPE_WIGGLE, "wiggle"},
    {&HEAD_TYPE_WAGGLE, "waggle"},
    {&HEAD_TYPE_PARAMETERIZED, "parameterized"},
    {&DIR_RIGHT, "RIGHT"},
    {&DIR_LEFT, "LEFT"},
    {&DIR_UP, "UP"},
    {&DIR_DOWN, "DOWN"},
    {&DIR_UPRIGHT, "UPRIGHT"},
    {&DIR_UPLEFT, "UPLEFT"},
    {&DIR_DOWNRIGHT, "DOWNRIGHT"},
    {&DIR_DOWNLEFT, "DOWNLEFT"},
    {&DIR_POLAR, "POLAR"},
    {&DIR_ROLLRIGHT, "ROLLRIGHT"},
    {&DIR_ROLLLEFT, "ROLLLEFT"},
    {&NOISE_AVM_SCALE, "avm:scale"},
    {&NOISE_AVM_FREQUENCY, "avm:frequency"},
    {&NOISE_AVM_JOINT_RANGE, "avm:joint-range"},
    {&NOISE_ENABLE, "enable"},
    {&GESTURE_LEXEME, "lexeme"},
    {&GESTURE_EMOTION, "emotion"},
    {&GESTURE_PRIORITY, "priority"},
    {&GESTURE_MODE, "mode"},
    {&GESTURE_PRESTROKE_HOLD, "prestroke_hold"},
    {&GESTURE_PRESTROKE_HOLD_IDLEMOTION, "prestroke_hold_idlemotion"},
    {&GESTURE_POSTSTROKE_HOLD, "poststroke_hold"},
    {&GESTURE_POSTSTROKE_HOLD_IDLEMOTION, "poststroke_hold_idlemotion"},
    {&GESTURE_AVM_SCALE, "avm:scale"},
    {&GESTURE_AVM_FREQUENCY, "avm:frequency"},
    {&GESTURE_AVM_STYLE, "avm:style"},
    {&GESTURE_AVM_JOINT_RANGE, "avm:joint-range"},
    {&GESTURE_AVM_PRIORITY_JOINT, "avm:priority-joint"},
    {&ANIM_NAME, "name"},
    {&ANIM_SPEED, "speed"},
    {&FACE_AU, "au"},
    {&FACE_SIDE, "side"},
    {&FACE_FACS, "facs"},
    {&FACE_AMOUNT, "amount"},
    {&FACE_AVM_RAMPUP, "avm:rampup"},
    {&FACE_AVM_RAMPDOWN, "avm:rampdown"},
    {&FACE_AVM_DURATION, "avm:duration"},
    {&SACCADE_MODE, "mode"},
    {&SACCADE_MAGNITUDE, "magnitude"},
    {&SACCADE_ANGLE_LIMIT, "angle-limit"},
    {&SACCADE_FINISH, "finish"},
    {&SACCADE_DIRECTION, "direction"},
    {&SACCADE_AVM_DURATION, "avm:duration"},
    {&SACCADE_AVM_BIN0, "avm:bin0"},
    {&SACCADE_AVM_BIN45, "avm:bin45"},
    {&SACCADE_AVM_BIN90, "avm:bin90"},
    {&SACCADE_AVM_BIN135, "avm:bin135"},
    {&SACCADE_AVM_BIN180, "avm:bin180"},
    {&SACCADE_AVM_BIN225, "avm:bin225"},
    {&SACCADE_AVM_BIN270, "avm:bin270"},
    {&SACCADE_AVM_BIN315, "avm:bin315"},
    {&SACCADE_AVM_MEAN, "avm:mean"},
    {&SACCADE_AVM_VARIANT, "avm:variant"},
    {&QDRAW_ANIM, "anim"},
    {&QDRAW_TRACK_DURATION, "track-duration"},
    {&QDRAW_GUNDRAW_DURATION, "gundraw-duration"},
    {&QDRAW_HOLSTER_DURATION, "holster-duration"},
    {&QDRAW_AIM_OFFSET, "aim-offset"},
    {&QDRAW_AVM_SMOOTH, "avm:smooth"},
    {&QDRAW_TARGET, "target"},
    {&GAZE_LEVEL, "level"},
    {&GAZE_DESCRIPTION, "description"},
    {&GAZE_VNQ_AVM, "VNQ.AVM"},
    {&GAZE_ANGLE, "angle"},
    {&GAZE_DIRECTION, "direction"},
    {&GAZE_AVM_ROLL, "avm:roll"},
    {&GAZE_AVM_JOINT_RANGE, "avm:joint-range"},
    {&GAZE_AVM_JOINT_SPEED, "avm:joint-speed"},
    {&GAZE_AVM_TIME_HINT, "avm:time-hint"},
    {&GAZE_AVM_SPEED_SMOOTHING, "avm:speed-smoothing"},
    {&GAZE_AVM_PRIORITY_JOINT, "avm:priority-joint"},
    {&GAZE_AVM_TARGET_POS, "avm:target-pos"},
    {&GAZE_AVM_FADE_IN, "avm:fade-in"},
    {&GAZE_AVM_FADE_OUT, "avm:fade-out"},
    {&GAZE_KEY_PITCH, "pitch"},
    {&GAZE_KEY_HEADING, "heading"},
    {&GAZE_KEY_ROLL, "roll"},
    {&GAZE_KEY_BLEND, "blend"},
    {&GAZE_KEY_INTERPOLATE_BIAS, "interpolate-bias"},
    {&GAZE_KEY_PITCH_MIN, "pitch-min"},
    {&GAZE_KEY_PITCH_MAX, "pitch-max"},
    {&REACH_AVM_TARGET_POS, "avm:target-pos"},
    {&REACH_AVM_REACH_VELOCITY, "avm:reach-velocity"},
    {&REACH_AVM_REACH_DURATION, "avm:reach-duration"},
    {&REACH_AVM_REACH_FINISH, "avm:reach-finish"},
    {&REACH_AVM_REACH_TYPE, "avm:reach-type"},
    {&REACH_AVM_CONS_JOINT, "avm:cons-joint"},
    {&REACH_AVM_CONS_TARGET, "avm:cons-target"},
    {&REACH_AVM_FOOT_IK, "avm:foot-ik"},
    {&REACH_AVM_USE_LOCOMOTION, "avm:use-locomotion"},
    {&REACH_AVM_ACTION, "avm:action"},
    {&REACH_AVM_WRIST, "avm:wrist"},
    {&REACH_AVM_GRAB_SPEED, "avm:grab-speed"},
    {&REACH_AVM_GRAB_TYPE, "avm:grab-type"},
    {&REACH_AVM_GRAB_STATE, "avm:grab-state"},
    {&REACH_AVM_SOURCE_JOINT, "avm:source-joint"},
    {&REACH_AVM_ATTACH_PAWN, "avm:attach-pawn"},
    {&REACH_AVM_RELEASE_PAWN, "avm:release-pawn"},
    {&REACH_AVM_FADE_IN, "avm:fade-in"},
    {&REACH_AVM_FADE_OUT, "avm:fade-out"},
    {&CONS_EFFECTOR, "effector"},
    {&CONS_AVM_CONSTRAINT_TYPE, "avm:constraint-type"},
    {&CONS_AVM_EFFECTOR_ROOT, "avm:effector-root"},
    {&CONS_AVM_ROOT, "avm:root"},
    {&CONS_ROT_X, "rot-x"},
    {&CONS_ROT_Y, "rot-y"},
    {&CONS_ROT_Z, "rot-z"},
    {&CONS_X, "x"},
    {&CONS_Y, "y"},
    {&CONS_Z, "z"},
    {&CONS_AVM_FADE_IN, "avm:fade-in"},
    {&CONS_AVM_FADE_OUT, "avm:fade-out"},
    {&EVENT_MESSAGE, "message"},
    {&PARAM_VALUE, "value"},
    {&PARAM_SPEED, "speed"},
    {&PARAM_MODE, "mode"},
    {&PARAM_AVM_WRAP_MODE, "avm:wrap-mode"},
    {&PARAM_AVM_BLEND_MODE, "avm:blend-mode"},
    {&PARAM_AVM_SCHEDULE_MODE, "avm:schedule-mode"},
    {&PARAM_AVM_TRANSITION_LENGTH, "avm:transition-length"},
    {&PARAM_AVM_DIRECT_PLAY, "avm:direct-play"},
    {&PARAM_AVM_PARTIAL_JOINT, "avm:partial-joint"},
    {&PARAM_AVM_DURATION, "avm:duration"},
    {&PARAM_OFFSET, "offset"},
    {&PARAM_TRIM, "trim"},
    {&PARAM_X, "x"},
    {&PARAM_Y, "y"},
    {&PARAM_Z, "z"},
    {&LOCO_DIRECTION, "direction"},
    {&LOCO_SPEED, "speed"},
    {&LOCO_PROXIMITY, "proximity"},
    {&LOCO_MANNER, "manner"},
    {&LOCO_FACING, "facing"},
    {&LOCO_AVM_FOLLOW, "avm:follow"},
    {&LOCO_AVM_NUMSTEPS, "avm:numsteps"},
    {&LOCO_AVM_BRAKING, "avm:braking"},
    {&LOCO_AVM_ACCEL, "avm:accel"},
    {&LOCO_AVM_ANGLEACCEL, "avm:angleaccel"},
    {&LOCO_AVM_SCOOTACCEL, "avm:scootaccel"},
    {&LOCO_ENABLE, "enable"},
    {&LOCO_TRUE, "true"},
    {&LOCO_FALSE, "false"},
    {&SPEECH_TEXT_PLAIN, "text/plain"},
    {&SPEECH_APPLICATION_SSML_XML, "application/ssml+xml"},
    {&SPEECH_MARK, "mark"},
    {&SPEECH_TM, "tm"},
    {&SPEECH_POLICY, "policy"},
    {&SPEECHFILE_REF, "ref"},
    {&SPEECHFILE_CURVE, "curve"},
    {&SPEECHFILE_NUM_KEYS, "num_keys"},
    {&SPEECHFILE_LIPS, "lips"},
    {&SPEECHFILE_ARTICULATION, "articulation"},
    {&SPEECHFILE_SYNC, "sync"},
    {&SPEECHFILE_TIME, "time"},
    {&SPEECHFILE_VISEME, "viseme"},
    {&SPEECHFILE_SOUNDFILE, "soundFile"},
    {&MESH_SID, "sid"},
    {&MESH_STRIDE, "stride"},
    {&MESH_COUNT, "count"},
    {&MESH_INPUT, "input"},
    {&MESH_SEMANTIC, "semantic"},
    {&MESH_VCOUNT, "vcount"},
    {&MESH_SOURCE, "source"},
    {&MESH_URL, "url"},
    {&MESH_OFFSET, "offset"},
    {&MESH_SYMBOL, "symbol"},
    {&MESH_MATERIAL, "material"},
    {&MESH_OPAQUE, "opaque"},
    {&MESH_TEXTURE, "texture"},
};

}  // namespace

// Repeated calls are harmless: on the first, TAG_ACT is null and receives "act"; on the second it
// is already set and is passed over, so no second buffer is made. There is no lock around the test
// and the store, so the first call has to finish before other threads read the constants.
// XMLPlatformUtils::Initialize must have run by then, because the transcoder and the memory
// manager come from it.
void initBmlXmlConstants() {
  // Each constant keeps its first text, so a reader holding one never sees it freed.
  for (const NameConstant& constant : kConstants) {
    // The char overload of transcode allocates a new buffer that belongs to the caller. It is
    // handed to the global and not released, which lets readers keep the pointer without copying
    // the text. Without the null test, another call would replace every pointer and strand the
    // earlier buffers.
    if (!*constant.target) *constant.target = xercesc::XMLString::transcode(constant.text);
  }
}

}  // namespace BML
