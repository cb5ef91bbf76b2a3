/*
 * Implements a scene character that is configured by named attributes and reports what it is doing
 * as a list of behaviours. The named constructor creates the attributes. Later changes arrive in
 * notify, which passes some of them to setters and then hands the change on to the pawn. The voice
 * setters write their value back into the attribute silently, so a change made from either side
 * ends up in both without a loop. Physics, steering, mesh loading, speech and BML requests are
 * looked up on the scene at each use, and any of them may be null. getBehaviors rebuilds the list
 * that getBehavior then indexes.
 */
#include "scene/av_character.h"

#include "controllers/av_controller.h"
#include "controllers/me_controller_tree_root.h"
#include "controllers/me_ct_gaze.h"
#include "controllers/me_ct_scheduler2.h"
#include "gm/bool_attribute.h"
#include "gm/double_attribute.h"
#include "gm/kcom_log.h"
#include "gm/string_attribute.h"
#include "scene/av_behavior.h"
#include "scene/av_bml_requests.h"
#include "scene/av_character_steering.h"
#include "scene/av_pawn_mesh_loader.h"
#include "scene/av_pawn_physics.h"
#include "scene/av_scene.h"
#include "scene/av_speech_backends.h"
#include "synthesis/me_ct_motion.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_motion.h"
#include "synthesis/me_ct_motion_recorder.h"

namespace {

// Serves both as the valid values of the voice and voiceBackup attributes and as the kinds
// speechBackendOf accepts, so a new kind added here reaches both. The empty entry lets an
// attribute be set to no voice.
const std::vector<std::string> kVoiceKinds = {"", "remote", "audiofile", "local", "text"};

// Keeps the processor's order, on which hasSpeechBehavior relies for its first match. Without a
// BML processor the character simply has no requests.
std::vector<AvBmlRequestInfo> requestsOf(const std::string& character) {
  std::vector<AvBmlRequestInfo> result;
  AvBmlRequests* requests = AvScene::getScene()->getBmlRequests();
  if (!requests) return result;
  // getActiveRequests returns a copy that lives until the loop ends, so moving entries out of it
  // leaves the processor's own requests untouched.
  for (AvBmlRequestInfo& request : requests->getActiveRequests())
    if (request.characterName == character) result.push_back(std::move(request));
  return result;
}

}  // namespace

AvCharacter::AvCharacter() : AvmCharacter("", "") {}

AvCharacter::AvCharacter(const char* name, const std::string& type) : AvmCharacter(name, type) {
  // characterAttributeNames must list exactly the names defineAttributes creates; an attribute
  // added to one has to be added to the other.
  makeAttributesWith(characterAttributeNames(), [this] { defineAttributes(); });
}

const std::vector<std::string>& AvCharacter::characterAttributeNames() {
  static const std::vector<std::string> names = {
      "gestureRequest.autoGestureTransition",
      "gestureRequest.matchingHandness",
      "gestureRequest.enableTransitionToStroke",
      "gestureRequest.gestureLog",
      "gestureRequest.matchingSpeed",
      "gestureRequest.gestureSpeedThreshold",
      "gestureRequest.gestureWristActiveThreshold",
      "gestureMap",
      "gestureMapMeek",
      "gestureMapEmphatic",
      "gesturePolicy",
      "visemecurve",
      "reach.useLocomotion",
      "useDiphone",
      "diphoneScale",
      "diphoneSetName",
      "diphoneSplineCurve",
      "diphoneSmoothWindow",
      "ikPostFix",
      "terrainWalk",
      "onlineRetarget",
      "visemetimedelay",
      "deformableMesh",
      "deformableMeshScale",
      "receiverName",
      "voice",
      "voiceCode",
      "voiceBackup",
      "voiceBackupCode",
      "utterancePolicy"};
  return names;
}

// Defined here because the header only forward-declares AvBehavior, and destroying the unique_ptrs
// in _behaviors needs the complete type.
AvCharacter::~AvCharacter() = default;

void AvCharacter::defineAttributes() {
  const std::string group = "Basic";
  // The three helpers fix the group and the flags, so each line below gives just the name,
  // default, priority and description.
  auto boolean = [&](const char* name, bool value, int priority, const char* description) {
    createBoolAttribute(name, value, true, group, priority, false, false, false, description);
  };
  auto number = [&](const char* name, double value, int priority, const char* description) {
    createDoubleAttribute(name, value, true, group, priority, false, false, false, description);
  };
  // Unlike the other two helpers, this one returns the attribute, so that a list of valid values
  // can be chained onto it.
  auto text = [&](const char* name, const char* value, int priority, const char* description) {
    return createStringAttribute(name, value, true, group, priority, false, false, false,
                                 description);
  };
  const char* const gesturePriority =
      "Whether Avatera should filter gestures behaviors according to priority.";
  boolean("gestureRequest.autoGestureTransition", true, 89, gesturePriority);
  boolean("gestureRequest.matchingHandness", true, 90, gesturePriority);
  boolean("gestureRequest.enableTransitionToStroke", false, 91,
          "Enable Transition to stroke posture directly if time is too limited.");
  boolean("gestureRequest.gestureLog", false, 92, "Toggle for logging the gesture request process.");
  boolean("gestureRequest.matchingSpeed", true, 93,
          "Holding previous gesture if necessary to match up with current gesture stroke speed.");
  number("gestureRequest.gestureSpeedThreshold", 1.5, 95,
         "The speed threshold used to determine whether it's suitable to transition from one "
         "gesture to another");
  number("gestureRequest.gestureWristActiveThreshold", 0.15, 96,
         "The speed threshold used to determine if this hand moving.");
  text("gestureMap", "", 50, "Name of the gesture map to use.");
  text("gestureMapMeek", "", 51, "Name of the gesture map to use that is meek.");
  text("gestureMapEmphatic", "", 52, "Name of the gesture map to use that is emphatic.");
  text("gesturePolicy", "random", 60, "Gesture policy to be used")
      ->setValidValues({"random", "first"});
  boolean("visemecurve", false, 100, "Use curve-based visemes instead of discrete visemes.");
  boolean("reach.useLocomotion", false, 110, "Whether to use locomotion for reach by default.");
  boolean("useDiphone", false, 150, "Use diphones.");
  number("diphoneScale", 1.0, 155, "Scale factor for diphone curves.");
  text("diphoneSetName", "", 160,
       "Name of the diphone set to be used when using diphone-based lip-syncing.");
  boolean("diphoneSplineCurve", true, 170, "Use diphones spline/linear curve.");
  number("diphoneSmoothWindow", 0.2, 180,
         "Smooth window size. If it's less than 0, don't do smooth.");
  boolean("ikPostFix", false, 170, "Post-Processing IK to fix foot sliding.");
  boolean("terrainWalk", false, 170,
          "Post-Processing to adjust the character for different terrain height. ikPostFix must "
          "be on for this to work.");
  boolean("onlineRetarget", true, 170,
          "Use on-line retargeting to adjust joint angles when playing animation blend.");
  number("visemetimedelay", 0.0, 210, "Delay visemes by a fixed amount.");
  text("deformableMesh", "", 220, "Directory that contains mesh information.");
  number("deformableMeshScale", 1.0, 230, "Scale factor when loading mesh.");
  text("receiverName", "kinect1", 300,
       "Name to respond to when receiving joint positions and orientations remotely.");
  text("voice", "remote", 400,
       "How the voice is created - local (uses local festival voice), remote (uses a speech "
       "relay), or audiofile (voice generated from prerecorded audio).")
      ->setValidValues(kVoiceKinds);
  text("voiceCode", "voice_kal_diphone", 410,
       "For local and remote voices, the name of the voice to be used. For audiofile, the path "
       "to the audiofile when combined with the media path.");
  text("voiceBackup", "audiofile", 420,
       "How the voice is created if the primary voice fails. local (uses local festival voice), "
       "remote (uses a speech relay), or audiofile (voice generated from prerecorded audio).")
      ->setValidValues(kVoiceKinds);
  text("voiceBackupCode", ".", 430,
       "For local and remote voices, the name of the backup voice to be used. For audiofile, "
       "the path to the audiofile when combined with the media path.");
  // notify has no branch of its own for this attribute: changing it calls no setter here, and the
  // value waits to be read.
  text("utterancePolicy", "none", 500,
       "How utterances are handled when the character is already performing an utterance. "
       "Valid values are: ignore (ignores the new utterance and any associated behaviors), "
       "queue (plays the new utterance and associated behavior when the old utterance has "
       "finished), interrupt (stops the existing utterance and associated behaviors and plays "
       "the new one)")
      ->setValidValues({"none", "ignore", "queue", "interrupt"});
}

void AvCharacter::notify(AvSubject* subject) {
  // Subjects that are not attributes have no name to dispatch on, so they go straight to the pawn.
  auto* attribute = dynamic_cast<AvAttribute*>(subject);
  if (!attribute) {
    AvPawn::notify(subject);
    return;
  }
  const std::string& name = attribute->getName();
  AvScene* scene = AvScene::getScene();
  if (name == "createPhysics") {
    // A character is a chain of bodies, not the pawn's single one.
    if (AvPawnPhysics* physics = scene->getPawnPhysics()) physics->createPhysicsCharacter(getName());
    // Returns even when no physics service is installed, because the pawn's handler must not see
    // this change and build its single body as well.
    return;
  }

  // A cast to the wrong type gives null, and each branch below tests both type and name. An
  // attribute that has a known name but another type therefore matches none of them.
  auto* flag = dynamic_cast<BoolAttribute*>(attribute);
  auto* number = dynamic_cast<DoubleAttribute*>(attribute);
  auto* text = dynamic_cast<StringAttribute*>(attribute);
  // The voice setters at the end of this chain store the same value again through setValueFast,
  // which does not notify; a notifying write there would re-enter this method without end.
  if (flag && name == "visemecurve") setUseVisemeCurves(flag->getValue());
  else if (number && name == "visemetimedelay") setVisemeTimeOffset(float(number->getValue()));
  else if (flag && name == "useDiphone") setUseDiphone(flag->getValue());
  else if (number && name == "diphoneScale") setDiphoneScale(float(number->getValue()));
  else if (flag && name == "diphoneSplineCurve") setDiphoneSplineCurve(flag->getValue());
  else if (number && name == "diphoneSmoothWindow")
    setDiphoneSmoothWindow(float(number->getValue()));
  else if (text && name == "deformableMesh") loadDeformableMesh(text->getValue());
  else if (text && name == "voice") setVoice(text->getValue());
  else if (text && name == "voiceCode") setVoiceCode(text->getValue());
  else if (text && name == "voiceBackup") setVoiceBackup(text->getValue());
  else if (text && name == "voiceBackupCode") setVoiceBackupCode(text->getValue());

  // Compares the first nine characters, the length of "steering.", so "steering.x" matches while
  // "steering" alone does not. A name shorter than that is compared as far as it goes and fails
  // without an exception. The agent is asked for first, since attributes can change before the
  // character has one.
  if (name.compare(0, 9, "steering.") == 0) {
    AvCharacterSteering* steering = scene->getCharacterSteering();
    if (steering && steering->hasSteerAgent(getName())) steering->reloadSteerParameters(getName());
  }
  // Nothing after the createPhysics case returns early, so the pawn also sees the changes already
  // handled above.
  AvPawn::notify(subject);
}

// The scale is read at the moment the mesh path changes. A change of deformableMeshScale has no
// branch in notify, so it has to be set before deformableMesh to take effect on that load.
void AvCharacter::loadDeformableMesh(const std::string& path) {
  // The path goes to the loader as it stands: spliced into a command line, a blank or a quote
  // in it would change what the command does.
  const auto* scale = dynamic_cast<const DoubleAttribute*>(getAttribute("deformableMeshScale"));
  AvPawnMeshLoader* loader = AvScene::getScene()->getPawnMeshLoader();
  // A missing loader and a failed load end in the same log line. Without the scale attribute the
  // mesh is loaded at 1.0.
  if (!loader || !loader->loadCharacterMesh(getName(), path, scale ? scale->getValue() : 1.0))
    LOG("Problem setting attribute 'mesh' on character %s", getName().c_str());
}

// The scale is fixed at 1.0 here; deformableMeshScale applies to loads started by the
// deformableMesh attribute.
void AvCharacter::addMesh(std::string file) {
  AvPawnMeshLoader* loader = AvScene::getScene()->getPawnMeshLoader();
  if (!loader) {
    LOG("ERROR: No mesh loader; mesh '%s' not loaded for %s.", file.c_str(), getName().c_str());
    return;
  }
  loader->loadCharacterMesh(getName(), file, 1.0);
}

void AvCharacter::setMeshMap(const std::string& file) {
  AvPawnMeshLoader* loader = AvScene::getScene()->getPawnMeshLoader();
  if (!loader) {
    LOG("ERROR: No mesh loader; skin weights '%s' not loaded for %s.", file.c_str(),
        getName().c_str());
    return;
  }
  loader->loadSkinWeights(getName(), file, 1.0);
}

// --- Controllers ---

int AvCharacter::getNumControllers() {
  MeControllerTreeRoot* root = ct_tree_root();
  return root ? int(root->countControllers()) : 0;
}

// Lists every top-level controller, including those that are not an AvController. For such a name
// getControllerByName can return null.
std::vector<std::string> AvCharacter::getControllerNames() {
  std::vector<std::string> names;
  MeControllerTreeRoot* root = ct_tree_root();
  if (!root) return names;
  for (unsigned i = 0; i < root->countControllers(); ++i)
    names.push_back(root->controllerAt(i)->getName());
  return names;
}

AvController* AvCharacter::getControllerByName(const std::string& name) {
  MeControllerTreeRoot* root = ct_tree_root();
  if (!root) return nullptr;
  for (unsigned i = 0; i < root->countControllers(); ++i) {
    // A controller of another class is passed over even when its name matches, and the search goes
    // on to later ones of the same name.
    auto* controller = dynamic_cast<AvController*>(root->controllerAt(i));
    if (controller && controller->getName() == name) return controller;
  }
  return nullptr;
}

AvController* AvCharacter::getControllerByIndex(int index) {
  MeControllerTreeRoot* root = ct_tree_root();
  if (!root) return nullptr;
  // The count is cast to int so that a negative index is compared as a signed number.
  if (index < 0 || index >= int(root->countControllers())) {
    LOG("Index %d out of range.", index);
    return nullptr;
  }
  // The index is turned into a name and looked up again. With controllers "a", "b", "a", index 2
  // gives the first "a" if that one is an AvController. An index within range still gives null
  // when no AvController bears the name.
  return getControllerByName(root->controllerAt(unsigned(index))->getName());
}

void AvCharacter::startMotionRecord(double frameRate) {
  if (MeCtMotionRecorder* recorder = getRecorder()) recorder->startRecording(frameRate);
}

void AvCharacter::stopMotionRecord(const std::string& file) {
  if (MeCtMotionRecorder* recorder = getRecorder()) recorder->stopRecording(file);
}

// --- Voice ---

bool AvCharacter::speechBackendOf(const std::string& kind, SpeechInterface*& backend) {
  // An empty kind is a valid choice of no voice: the back-end becomes null and the result is true.
  // An unknown kind returns false and leaves the back-end argument alone.
  if (kind.empty()) {
    backend = nullptr;
    return true;
  }
  for (const std::string& known : kVoiceKinds) {
    if (kind != known) continue;
    AvSpeechBackends* backends = AvScene::getScene()->getSpeechBackends();
    // A known kind succeeds even when the scene has no speech back-ends. The result is then null,
    // so setVoice("remote") clears the current back-end instead of keeping it.
    backend = backends ? backends->getSpeechBackend(kind) : nullptr;
    return true;
  }
  return false;
}

// Does nothing on a character without the attribute, such as one made by the default constructor.
// setValueFast is what keeps notify from being called back.
void AvCharacter::setVoiceAttribute(const char* attribute, const std::string& value) {
  if (auto* text = dynamic_cast<StringAttribute*>(getAttribute(attribute)))
    text->setValueFast(value);
}

void AvCharacter::setVoice(const std::string& kind) {
  SpeechInterface* backend = getSpeechBackend();
  if (speechBackendOf(kind, backend))
    setSpeechBackend(backend);
  else
    LOG("Unknown voice setting '%s'.", kind.c_str());
  // Written for an unknown kind too, so getVoice tells what was last asked for, which need not
  // match the back-end in use.
  setVoiceAttribute("voice", kind);
}

std::string AvCharacter::voiceAttribute(const char* attribute) const {
  const auto* text = dynamic_cast<const StringAttribute*>(getAttribute(attribute));
  return text ? text->getValue() : std::string();
}

std::string AvCharacter::getVoice() const { return voiceAttribute("voice"); }

void AvCharacter::setVoiceCode(const std::string& code) {
  // getVoiceCode reads this field and not the attribute. The two can differ after setVoicePair,
  // which changes the field alone.
  _voiceCode = code;
  setVoiceAttribute("voiceCode", code);
}

// Follows the same steps as setVoice on the backup back-end, including storing an unknown kind;
// the primary voice is not touched.
void AvCharacter::setVoiceBackup(const std::string& kind) {
  SpeechInterface* backend = getSpeechBackupBackend();
  if (speechBackendOf(kind, backend))
    setSpeechBackupBackend(backend);
  else
    LOG("Unknown voice backup setting '%s'.", kind.c_str());
  setVoiceAttribute("voiceBackup", kind);
}

std::string AvCharacter::getVoiceBackup() const { return voiceAttribute("voiceBackup"); }

void AvCharacter::setVoiceBackupCode(const std::string& code) {
  _voiceBackupCode = code;
  setVoiceAttribute("voiceBackupCode", code);
}

// --- Behaviours ---

const std::vector<std::unique_ptr<AvBehavior>>& AvCharacter::getBehaviors() {
  // Destroys the previous snapshot, so every pointer handed out by getBehavior is dangling from
  // here on.
  _behaviors.clear();
  for (const AvBmlRequestInfo& request : requestsOf(getName())) {
    if (!request.hasSpeech) continue;
    auto speech = std::make_unique<SpeechBehavior>();
    // The message id is all that is copied from the request; the utterance of the behaviour stays
    // empty.
    speech->setId(request.messageId);
    _behaviors.push_back(std::move(speech));
  }

  if (MeCtScheduler2* posture = getPostureScheduler()) {
    for (const MeCtScheduler2::TrackPtr& track : posture->tracks()) {
      // Tracks that play something other than a motion are not reported as postures. A motion
      // controller without a motion is still reported, with an empty posture name.
      auto* motion = dynamic_cast<MeCtMotion*>(track->animation_ct());
      if (!motion) continue;
      auto behavior = std::make_unique<PostureBehavior>();
      if (SkMotion* played = motion->motion()) behavior->setPosture(played->getName());
      _behaviors.push_back(std::move(behavior));
    }
  }

  if (AvCharacterSteering* steering = AvScene::getScene()->getCharacterSteering()) {
    GmVec target;
    bool toReachTarget = false;
    // The target and the flag hold a result only when this returns true, so they are read inside
    // the branch alone.
    if (steering->getLocomotionGoal(getName(), target, toReachTarget)) {
      auto locomotion = std::make_unique<LocomotionBehavior>();
      locomotion->setLocomotionTarget(target);
      locomotion->setReachTarget(toReachTarget);
      _behaviors.push_back(std::move(locomotion));
    }
  }

  if (MeCtScheduler2* gazes = getGazeScheduler()) {
    for (const MeCtScheduler2::TrackPtr& track : gazes->tracks()) {
      auto* gaze = dynamic_cast<MeCtGaze*>(track->animation_ct());
      float x, y, z;
      // The call needs the three coordinates as arguments, but their values are not used here.
      // Tracks without a gaze, and gazes without a target joint, are skipped.
      SkJoint* target = gaze ? gaze->get_target_joint(x, y, z) : nullptr;
      if (!target) continue;
      auto behavior = std::make_unique<GazeBehavior>();
      // The joint leads to its skeleton, and the skeleton to the pawn that owns it. If a link is
      // missing the gaze is still reported, with an empty target name.
      AvSkeleton* skeleton = target->skeleton() ? target->skeleton()->asAvSkeleton() : nullptr;
      AvPawn* pawn = skeleton ? skeleton->getPawn() : nullptr;
      if (pawn) behavior->setGazeTarget(pawn->getName());
      behavior->setFadingIn(gaze->fade_mode() == MeCtGaze::FadeIn);
      behavior->setFadingOut(gaze->fade_mode() == MeCtGaze::FadeOut);
      // Tested apart from the fade mode: a gaze that is fading in and still has weight 0 reports
      // both fading in and faded out, while a weight of 0.01 does not count as faded out.
      behavior->setFadedOut(gaze->fade_weight() == 0.0f);
      behavior->setHandle(gaze->handle());
      _behaviors.push_back(std::move(behavior));
      // Stops after the first gaze that has a target joint, so a snapshot holds at most one.
      break;
    }
  }
  return _behaviors;
}

// Each call replaces the list. Take the count once before looping over getBehavior; calling this
// in the loop condition would destroy the behaviours fetched in the previous pass.
int AvCharacter::getNumBehaviors() { return int(getBehaviors().size()); }

AvBehavior* AvCharacter::getBehavior(int index) {
  // Before the first build the list is empty, so every index gives null. Negative indexes must be
  // refused before the cast to size_t, which would make them huge.
  if (index < 0 || index >= int(_behaviors.size())) return nullptr;
  return _behaviors[size_t(index)].get();
}

double AvCharacter::getLastScheduledSpeechBehavior() {
  bool found = false;
  double last = -1.0;
  for (const AvBmlRequestInfo& request : requestsOf(getName())) {
    // The found flag lets the first speech in whatever its end time is, even one below the initial
    // -1. With ends 4.0, 2.5 and 6.0, last becomes 4.0, skips 2.5 and ends at 6.0. A result of -1
    // can also be the unset end time of a speech.
    if (!request.hasSpeech || (found && request.speechEndTime <= last)) continue;
    last = request.speechEndTime;
    found = true;
  }
  return last;
}

// First means first in the order of the processor's request keys, not the speech that starts or
// ends earliest.
std::string AvCharacter::hasSpeechBehavior() {
  for (const AvBmlRequestInfo& request : requestsOf(getName()))
    if (request.hasSpeech) return request.messageId;
  return std::string();
}
