/*
 * Builds a character around a skeleton, fills its fixed array of standard controllers and takes it
 * all apart again. initCharacter drives the sequence: pawn and skeleton first, then the face
 * definition, the controllers, steering, streaming, the host's notice and last the default
 * attributes. Each standard controller sits in a slot of _standard under a counted reference, and
 * the tree root receives the same objects in slot order. Attribute copies may wait for their first
 * look while naming a controller as observer, so code that empties or refills a slot makes those
 * copies first. The typed getters and setters at the end are thin views on the slots.
 */
#include "scene/avm_character.h"

#include <cstdio>

#include "controllers/av_face_definition.h"
#include "controllers/me_controller.h"
#include "controllers/me_controller_tree_root.h"
#include "controllers/me_controller_type_names.h"
#include "controllers/me_ct_breathing.h"
#include "controllers/me_ct_data_receiver.h"
#include "controllers/me_ct_eyelid.h"
#include "controllers/me_ct_eyelid_regulator.h"
#include "controllers/me_ct_face.h"
#include "controllers/me_ct_noise_controller.h"
#include "controllers/me_ct_saccade.h"
#include "controllers/me_ct_scheduler2.h"
#include "gm/av_attribute.h"
#include "gm/default_attribute_table.h"
#include "gm/gm_box.h"
#include "gm/kcom_log.h"
#include "scene/av_character.h"
#include "scene/av_character_listener.h"
#include "scene/av_character_steering.h"
#include "scene/av_mini_brain.h"
#include "scene/av_pawn_visual.h"
#include "scene/av_placeholder_controllers.h"
#include "scene/av_scene.h"
#include "scene/av_skeleton_streamer.h"
#include "skeleton/av_joint.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_skeleton.h"
#include "synthesis/me_ct_motion_player.h"
#include "synthesis/me_ct_motion_recorder.h"
#include "synthesis/me_ct_param_animation.h"
#include "synthesis/me_ct_reach_engine.h"

namespace {

using Slot = AvStandardController;

const char* const kWorldOffset = "world_offset";
const char* const kBreathingJoints[2] = {"breathX", "breathY"};
// Breathing joints may move this far either way on X, whereas a general parameter's joint is held
// to 0 to 1.
constexpr float kBreathingJointLimit = 1000.0f;

// Null both when there is no scene and when the scene has no listener, so callers test a single
// pointer. It peeks, because a character can be destroyed when no scene is left.
AvCharacterListener* sceneListener() {
  AvScene* scene = AvScene::peekScene();
  return scene ? scene->getCharacterListener() : nullptr;
}

// Null for an empty slot and also for a controller of another class, so callers of the getters
// built on it need one null test.
template <class T>
T* slotAs(MeController* controller) {
  return dynamic_cast<T*>(controller);
}

// The scheduler slots are filled by create_character_schedule and setHeadScheduler only, so
// they hold a scheduler or null; the frame loop asks for them every frame.
MeCtScheduler2* scheduleSlot(MeController* controller) {
  return static_cast<MeCtScheduler2*>(controller);
}

}  // namespace

// Null arguments count as empty text: a null name with the label "posture" gives
// "_postureSchedule". The caller has to take the first reference, as holdStandard does.
MeCtScheduler2* create_character_schedule(const char* characterName, const char* label) {
  auto* scheduler = new MeCtScheduler2;
  scheduler->stays_active(true);
  scheduler->setName(std::string(characterName ? characterName : "") + "_" +
                     (label ? label : "") + "Schedule");
  return scheduler;
}

AvmCharacter::AvmCharacter() : AvmCharacter("", "") {}

// The height of 1 is a placeholder until initCharacter measures the skeleton's bounding box.
AvmCharacter::AvmCharacter(const char* name, const std::string& type) : AvPawn(name) {
  setClassType(type);
  setHeight(1.0f);
}

// The order matters: controllers go first, then the engines and hand motions, then the listener is
// told, and the stream entry and mini brain go last. A listener called from here can still read
// the name but finds every standard slot null.
AvmCharacter::~AvmCharacter() {
  // A trace: the host hears of the removal through its listener.
  LOG_TRACE("delete character %s", getName().c_str());
  // While the character is whole: several of its controllers know it.
  releaseStandardControllers();
  setEyelidController(nullptr);
  // A look-up from here on (a listener told of the deletion) must not make engines again.
  _reachEnginesRenewed = true;
  // Tested directly rather than through movement(), which would allocate the struct just to empty
  // it. The struct itself stays, so a later look finds empty sets instead of a dangling pointer.
  if (_movement) {
    _movement->reachEngines.clear();
    _movement->reachMotions.clear();
    _movement->reachHandMotions.clear();
    _movement->grabHandMotions.clear();
    _movement->releaseHandMotions.clear();
    _movement->pointHandMotions.clear();
  }
  if (AvCharacterListener* listener = sceneListener()) listener->OnCharacterDelete(getName());
  if (AvStreamEntry* entry = getStreamEntry()) {
    AvScene* scene = AvScene::peekScene();
    if (AvSkeletonStreamer* streamer = scene ? scene->getSkeletonStreamer() : nullptr)
      streamer->deleteActor(entry);
    // Cleared even when no streamer was there to delete the entry, so the rest of the teardown
    // finds none.
    setStreamEntry(nullptr);
  }
  _miniBrain.reset();
}

// Calling this allocates, so code that only wants to look should test _movement first.
AvmCharacter::Movement& AvmCharacter::movement() {
  if (!_movement) _movement = std::make_unique<Movement>();
  return *_movement;
}

// --- Construction ---

int AvmCharacter::setup() { return AvPawn::setup() != 0 ? -1 : 0; }

// A null skeleton is refused before anything changes. A failing pawn init returns its own code
// before the class type, height, face or controllers are touched.
int AvmCharacter::initCharacter(SkSkeleton* skeleton, AvFaceDefinition* face,
                                GeneralParamMap* params, const std::string& classType) {
  if (!skeleton) {
    LOG("ERROR: Character %s cannot be initialised without a skeleton.", getName().c_str());
    return -1;
  }
  // Must be in place before init_skeleton_offset runs, because addParameterJoints returns at once
  // when it finds no registry.
  _generalParameters = params;
  const int result = AvmPawn::init(skeleton);
  if (result != 0) return result;
  setClassType(classType);
  const GmBox box = skeleton->getBoundingBox();
  // The height is the box's extent along Y: a box from -2 to 178 gives 180, in the skeleton's own
  // units.
  setHeight(box.b.y - box.a.y);

  // Has to precede the controllers: their construction looks at the face definition to choose how
  // blinking works and passes it to the face controller.
  setFaceDefinition(face);
  // The defaults are copied once, at the end, over the finished character.
  _copyDefaultsAfterBuild = false;
  createStandardControllers();
  _copyDefaultsAfterBuild = true;
  // The drawing node belongs to the rendering layer's visual, which draws this skeleton.
  if (AvPawnVisual* visual = getVisual()) visual->setSkeleton(skeleton);

  AvScene* scene = AvScene::getScene();
  if (AvCharacterSteering* steering = scene->getCharacterSteering())
    steering->createSteerAgent(getName());

  AvSkeletonStreamer* streamer = scene->getSkeletonStreamer();
  if (streamer && streamer->isEnabled()) {
    // The registration made at creation would otherwise stay in the client beside the new one,
    // streamed twice under one name.
    if (AvStreamEntry* old = getStreamEntry()) streamer->deleteActor(old);
    setStreamEntry(streamer->createActor(getName(), classType, true));
  }
  // The listener runs with the controllers built but before the default attributes are copied, so
  // it cannot count on finding those yet.
  if (AvCharacterListener* listener = scene->getCharacterListener())
    listener->OnCharacterCreate(getName(), classType);
  if (AvStreamEntry* entry = getStreamEntry()) {
    if (_generalParameters)
      for (const auto& parameter : *_generalParameters)
        streamer->setActorParamName(entry, parameter.first, 0);
  }

  addDefaultVisemeNames();
  // Fresh copies of the defaults, observed by the controllers built above.
  copyDefaultControllerAttributes();
  return 0;
}

// The pawn's part comes first because the parameter joints hang under world_offset. The active
// channels are rebuilt after those joints are added, so that the new joints are among them when
// the listener hears of the change.
int AvmCharacter::init_skeleton_offset() {
  if (AvmPawn::init_skeleton_offset() < 0) return -1;
  SkSkeleton* current = skeleton();
  if (!current || !current->search_joint(kWorldOffset)) {
    LOG("ERROR: AvmCharacter lacks world_offset joint after AvmPawn::init_skeleton.");
    return -1;
  }
  addParameterJoints();
  current->make_active_channels();
  if (AvCharacterListener* listener = sceneListener()) listener->OnCharacterChanged(getName());
  resetLastSentFaceValues();
  return 0;
}

// Joints are named character_number_component, where the number counts only the parameters that
// list this character, in registry order. If bob is absent from the first parameter and listed in
// the second, of size 3, he gets bob_1_1, bob_1_2 and bob_1_3. A parameter added ahead of these
// can therefore rename the joints. The world_offset joint must exist, which init_skeleton_offset
// checks beforehand.
void AvmCharacter::addParameterJoints() {
  if (!_generalParameters) return;
  SkSkeleton* current = skeleton();
  SkJoint* worldOffset = current->search_joint(kWorldOffset);
  int parameterNumber = 0;
  for (const auto& entry : *_generalParameters) {
    const GeneralParam& parameter = entry.second;
    for (const std::string& characterName : parameter.characterNames) {
      if (characterName != getName()) continue;
      // Counted per listing, not per parameter: a character listed twice in one parameter gets a
      // second set of joints under the next number.
      ++parameterNumber;
      for (int component = 1; component <= parameter.size; ++component) {
        SkJoint* joint = current->add_joint(SkJoint::TypeEuler, worldOffset->index());
        joint->name(getName() + "_" + std::to_string(parameterNumber) + "_" +
                    std::to_string(component));
        joint->kind(2);
        joint->pos()->setLimits(0, 0.0f, 1.0f);
      }
    }
  }
  current->resetSearchJoint();
}

// Changes the slot only. The tree root is not told, so adding the new controller to a tree, or
// taking the old one out, is up to the caller. Passing the controller already held leaves its
// count alone.
void AvmCharacter::holdStandard(Slot slot, MeController* controller) {
  MeController*& held = _standard[static_cast<size_t>(slot)];
  if (held == controller) return;
  // A waiting copy may name the held one as its observer.
  if (held) makeWaitingCopies();
  // The new one first: the old one may hold the only other reference to it.
  if (controller) controller->ref();
  if (held) held->unref();
  held = controller;
}

// Empty slots are skipped, so this is harmless before the first build and when called twice.
void AvmCharacter::releaseStandardControllers() {
  makeWaitingCopies();
  MeControllerTreeRoot* root = ct_tree_root();
  for (MeController*& controller : _standard) {
    if (!controller) continue;
    // Removal comes before unref, since ours may be the last reference and the root needs a live
    // pointer to remove.
    if (root) root->removeController(controller);
    controller->unref();
    controller = nullptr;
  }
}

// Works in stages: fill every slot, initialise, then append the whole array to the root.
// Controllers are made in a convenient order here; the order in the tree comes from the slot
// values alone.
void AvmCharacter::createStandardControllers() {
  // A rebuild replaces the set: two sets would both write every channel.
  releaseStandardControllers();
  const std::string name = getName();
  // Names the controller before holding it, so the factories used below must return an object and
  // not null.
  auto place = [&](Slot slot, MeController* controller) {
    controller->setName(name + avStandardControllerSuffix(slot));
    holdStandard(slot, controller);
  };
  auto schedule = [&](Slot slot) {
    holdStandard(slot, create_character_schedule(name.c_str(), avStandardScheduleLabel(slot)));
  };

  schedule(Slot::PostureSchedule);
  schedule(Slot::MotionSchedule);
  place(Slot::ParamAnimation, new MeCtParamAnimation(this, world_offset_writer()));
  place(Slot::BasicLocomotion, makeBasicLocomotionController(*this));
  place(Slot::ParamAnimHead, new MeCtParamAnimation(this, world_offset_writer()));

  // The tree build always gives the sides it finds hands for fresh engines, at their first
  // look-up: a character that never reaches pays nothing for them.
  _reachEnginesRenewed = false;

  schedule(Slot::ConstraintSchedule);
  schedule(Slot::ReachSchedule);
  schedule(Slot::GrabSchedule);
  schedule(Slot::ParamSchedule);

  place(Slot::Breathing, new MeCtBreathing);
  // Added before the initialisation loop and before anything joins the root, so both work with the
  // finished set of joints.
  addBreathingJoints();

  schedule(Slot::GazeSchedule);
  schedule(Slot::HeadSchedule);
  auto* face = new MeCtFace;
  place(Slot::Face, face);

  auto* eyelids = new MeCtEyeLidRegulator;
  holdStandard(Slot::EyeLid, eyelids);
  // The blink action unit moves the lids only against a neutral face.
  if (_faceDefinition && _faceDefinition->getFaceNeutral()) {
    LOG("Character %s will use FAC 45 left and right to control blinking.", name.c_str());
  } else {
    eyelids->set_use_blink_viseme(true);
    LOG("Character %s will use 'blink' viseme to control blinking.", name.c_str());
  }
  eyelids->init(this);
  eyelids->set_upper_range(-30.0f, 30.0f);
  eyelids->set_close_angle(30.0f);
  eyelids->setName(name + avStandardControllerSuffix(Slot::EyeLid));

  auto* saccade = new MeCtSaccade(skeleton());
  saccade->init(this);
  place(Slot::Saccade, saccade);

  auto* player = new MeCtMotionPlayer(this);
  place(Slot::MotionPlayer, player);
  // The player keeps its place in the tree but stays inactive until someone turns it on.
  player->setActive(false);

  place(Slot::DataReceiver, new MeCtDataReceiver(skeleton()));
  place(Slot::Physics, makePhysicsController(*this));
  place(Slot::Noise, new MeCtNoiseController(this, skeleton()));

  // Null for an object that is not an AvCharacter, and also while the base part is still being
  // constructed. The recorder then still fills its slot, but is not initialised.
  AvCharacter* scriptable = dynamic_cast<AvCharacter*>(this);
  if (!scriptable) LOG("Error! AvChar = NULL");
  auto* recorder = new MeCtMotionRecorder(scriptable);
  // Its channels are those of the character's skeleton asset, found at init.
  if (scriptable) recorder->init(scriptable);
  place(Slot::Recorder, recorder);

  // EyeLid, Saccade and Recorder are not listed because they were initialised above. Face follows
  // separately, as its init takes the face definition, possibly null, instead of the character.
  for (Slot slot : {Slot::PostureSchedule, Slot::MotionSchedule, Slot::ParamSchedule,
                    Slot::Breathing, Slot::GazeSchedule, Slot::ReachSchedule, Slot::GrabSchedule,
                    Slot::ConstraintSchedule, Slot::HeadSchedule})
    getStandardController(slot)->init(this);
  face->init(_faceDefinition.get());

  MeControllerTreeRoot* root = ct_tree_root();
  // Walks the array, so the position in the tree is the numeric value of AvStandardController.
  // Moving a value in that enumeration moves the controller in the tree.
  for (MeController* controller : _standard)
    root->addController(controller, MeControllerTreeRoot::kAppend);

  // A rebuild needs new copies because the earlier ones were observed by the set just released.
  // During initCharacter the flag is off and the copy happens at its end.
  if (_copyDefaultsAfterBuild) copyDefaultControllerAttributes();
}

// Does nothing when the skeleton is missing or its root is not an AvJoint. When both joints are
// already there it returns before the channel refresh and the listener call.
void AvmCharacter::addBreathingJoints() {
  SkSkeleton* current = skeleton();
  SkJoint* root = current ? current->root() : nullptr;
  auto* rootJoint = dynamic_cast<AvJoint*>(root);
  if (!rootJoint) return;
  bool added = false;
  for (const char* jointName : kBreathingJoints) {
    // A rebuild finds them in place.
    if (current->search_joint(jointName)) continue;
    auto* joint = new AvJoint;
    joint->name(jointName);
    joint->kind(2);
    // Limits on X are switched on first and then given their range.
    joint->pos()->limits(0, true);
    joint->pos()->setLimits(0, -kBreathingJointLimit, kBreathingJointLimit);
    rootJoint->addChild(joint);
    added = true;
  }
  if (!added) return;
  // A plain skeleton is not refreshed by the joint; it must own and list the new joints too.
  if (!current->asAvSkeleton()) {
    current->refresh_joints();
    current->make_active_channels();
  }
  current->resetSearchJoint();
  ct_tree_root()->child_channels_updated(nullptr);
  if (AvCharacterListener* listener = sceneListener()) listener->OnCharacterChanged(getName());
}

// Each prototype's type name picks the slot whose controller will observe the copies. A prototype
// that matches none of the five still has its attributes copied, only without an observer. Without
// a scene nothing is copied.
void AvmCharacter::copyDefaultControllerAttributes() {
  AvScene* scene = AvScene::peekScene();
  if (!scene) return;
  // Prototypes are matched to the character's controllers by type name: the classes of some
  // slots live in layers above the scene.
  const struct {
    const std::string& type;
    Slot slot;
  } observers[] = {
      {MeTypeNames::EyeLidRegulator(), Slot::EyeLid},
      {MeTypeNames::Breathing(), Slot::Breathing},
      {MeTypeNames::Saccade(), Slot::Saccade},
      {MeTypeNames::Face(), Slot::Face},
      {MeTypeNames::BasicLocomotion(), Slot::BasicLocomotion},
  };
  // Most copies are never looked at (a headline character reads one of its 35): the shared
  // defaults, which never change, are copied at the first look at their names. A setting a
  // table owns is copied at once, in its turn: it goes with its prototype.
  std::vector<AttributeCopy> copies;
  // Hands over the batch gathered so far, keeping the prototypes' order. With shared A and B, then
  // an owned C, then shared D, the calls are: A and B together, C copied at once, then D. Clearing
  // the batch keeps A and B from being handed over again with D.
  auto addWaiting = [&] {
    addAttributeCopiesOnFirstLook(copies);
    copies.clear();
  };
  for (MeController* prototype : scene->getDefaultControllers()) {
    if (!prototype) continue;
    const std::string& type = prototype->controller_type();
    MeController* observer = nullptr;
    if (type != MeTypeNames::MeCtScheduler2())
      for (const auto& entry : observers)
        if (entry.type == type) observer = getStandardController(entry.slot);
    for (const DefaultAttributeTable::Entry& entry : prototype->getDefaultAttributes()) {
      if (!entry.attribute) continue;
      if (DefaultAttributeTable::isSharedDefault(entry.attribute)) {
        copies.push_back(AttributeCopy{entry.attribute, observer});
        continue;
      }
      addWaiting();
      AvAttribute* copy = entry.attribute->copy();
      if (!copy) continue;
      addAttribute(copy);
      // The observer goes on the copy and not on the prototype's attribute, so a change on this
      // character reaches its own controller only.
      if (observer) copy->registerObserver(observer);
    }
  }
  // Hands over the shared defaults that came after the last owned one; without it they would be
  // lost.
  addWaiting();
}

// --- The standard controllers ---

MeCtScheduler2* AvmCharacter::getPostureScheduler() const {
  // The scheduler getters use an unchecked cast, so nothing but a scheduler may ever be put in
  // these slots.
  return scheduleSlot(getStandardController(Slot::PostureSchedule));
}
MeCtScheduler2* AvmCharacter::getMotionScheduler() const {
  return scheduleSlot(getStandardController(Slot::MotionSchedule));
}
MeCtScheduler2* AvmCharacter::getReachScheduler() const {
  return scheduleSlot(getStandardController(Slot::ReachSchedule));
}
MeCtScheduler2* AvmCharacter::getGrabScheduler() const {
  return scheduleSlot(getStandardController(Slot::GrabSchedule));
}
MeCtScheduler2* AvmCharacter::getGazeScheduler() const {
  return scheduleSlot(getStandardController(Slot::GazeSchedule));
}
MeCtScheduler2* AvmCharacter::getConstraintScheduler() const {
  return scheduleSlot(getStandardController(Slot::ConstraintSchedule));
}
MeCtScheduler2* AvmCharacter::getHeadScheduler() const {
  return scheduleSlot(getStandardController(Slot::HeadSchedule));
}
MeCtScheduler2* AvmCharacter::getParamScheduler() const {
  return scheduleSlot(getStandardController(Slot::ParamSchedule));
}
MeCtParamAnimation* AvmCharacter::getParamAnimationController() const {
  return slotAs<MeCtParamAnimation>(getStandardController(Slot::ParamAnimation));
}
MeCtParamAnimation* AvmCharacter::getHeadParamAnimationController() const {
  return slotAs<MeCtParamAnimation>(getStandardController(Slot::ParamAnimHead));
}
MeCtSaccade* AvmCharacter::getSaccadeController() const {
  return slotAs<MeCtSaccade>(getStandardController(Slot::Saccade));
}
MeCtEyeLidRegulator* AvmCharacter::getEyelidRegulator() const {
  return slotAs<MeCtEyeLidRegulator>(getStandardController(Slot::EyeLid));
}
MeCtNoiseController* AvmCharacter::getNoiseController() const {
  return slotAs<MeCtNoiseController>(getStandardController(Slot::Noise));
}
MeCtMotionPlayer* AvmCharacter::getMotionPlayer() const {
  return slotAs<MeCtMotionPlayer>(getStandardController(Slot::MotionPlayer));
}
MeCtMotionRecorder* AvmCharacter::getRecorder() const {
  return slotAs<MeCtMotionRecorder>(getStandardController(Slot::Recorder));
}
MeCtBreathing* AvmCharacter::getBreathingController() const {
  return slotAs<MeCtBreathing>(getStandardController(Slot::Breathing));
}
MeCtDataReceiver* AvmCharacter::getDataReceiver() const {
  return slotAs<MeCtDataReceiver>(getStandardController(Slot::DataReceiver));
}

// Only the slot is swapped. A later rebuild takes whatever is held here out of the tree and puts a
// fresh receiver in its place.
void AvmCharacter::setDataReceiver(MeCtDataReceiver* receiver) {
  holdStandard(Slot::DataReceiver, receiver);
}

void AvmCharacter::setBreathingController(MeCtBreathing* controller) {
  holdStandard(Slot::Breathing, controller);
}

MeCtFace* AvmCharacter::getFaceController() const {
  return slotAs<MeCtFace>(getStandardController(Slot::Face));
}

void AvmCharacter::setFaceController(MeCtFace* face) {
  // holdStandard has the same test, but without this one a controller already installed would be
  // initialised again.
  if (face == getStandardController(Slot::Face)) return;
  holdStandard(Slot::Face, face);
  if (face) face->init(_faceDefinition.get());
}

// The parameter type is what keeps scheduleSlot's unchecked cast valid for this slot.
void AvmCharacter::setHeadScheduler(MeCtScheduler2* scheduler) {
  holdStandard(Slot::HeadSchedule, scheduler);
}

// This controller is outside the standard array, so a rebuild leaves it held; the destructor
// releases it by passing null. The new one is referenced before the old one is let go, as in
// holdStandard.
void AvmCharacter::setEyelidController(MeCtEyeLid* eyelid) {
  if (eyelid == _eyelidController) return;
  if (eyelid) eyelid->ref();
  if (_eyelidController) _eyelidController->unref();
  _eyelidController = eyelid;
}

// --- Behaviour hooks ---

void AvmCharacter::setMiniBrain(std::unique_ptr<AvMiniBrain> brain) {
  _miniBrain = std::move(brain);
}

void AvmCharacter::setHesk(Hesk* hesk) {
  LOG("set character %s HESK", getName().c_str());
  _hesk = hesk;
}
