/*
 * Gives a character its reach engines, its set of hand motions, a check of its steering blends and
 * a text dump of its skeleton. Engines are made late: their lookups and setupReachEngines first go
 * through renewReachEnginesIfDue, which runs renewReachEngines if it has not run yet. Engines,
 * motions and the steering prefix live in the _movement state, which can be null; the getters then
 * answer with null or an empty static object.
 */
#include <fstream>
#include <iterator>

#include "gm/gm_mat.h"
#include "gm/gm_number_text.h"
#include "gm/kcom_log.h"
#include "scene/av_character_steering.h"
#include "scene/av_scene.h"
#include "scene/avm_character.h"
#include "skeleton/av_joint.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_skeleton.h"
#include "synthesis/av_animation_blend_manager.h"
#include "synthesis/me_ct_reach_engine.h"

namespace {

const char* const kRightHandJoints[3] = {"r_middle1", "r_index1", "r_wrist"};
const char* const kLeftHandJoints[3] = {"l_middle1", "l_index1", "l_wrist"};

// Numbers as a default-formatted stream writes them (six significant digits), in any locale.
std::string formatNumber(double value) {
  // "%g" needs at most 13 characters for a finite double, as in -1.23457e-308, so 32 suffice.
  // 0.1234567 becomes 0.123457.
  char text[32];
  gm_snprintf(text, sizeof text, "%g", value);
  return text;
}

// Recurses with one more tab per level, so a child's braces line up with its own "joint" line. The
// scale touches only the offsets: at scale 100 an offset of 0.25 is written as 25.
void writeJointBlock(std::ostream& out, SkJoint* joint, int depth, double scale) {
  const std::string tabs(size_t(depth), '\t');
  out << tabs << "{\n";
  const GmVec& offset = joint->offset();
  out << tabs << "\toffset " << formatNumber(offset.x * scale) << " "
      << formatNumber(offset.y * scale) << " " << formatNumber(offset.z * scale) << "\n";
  const char* const positionChannels[3] = {"channel XPos 0 free\n", "channel YPos 0 free\n",
                                           "channel ZPos 0 free\n"};
  const SkJointPos* position = joint->pos();
  // An axis is left out only when it is limited and both limits are equal, which leaves it no room
  // to move. Limits of 0 and 2, or no limits, keep the channel.
  for (int axis = 0; axis < 3; ++axis)
    if (!position->limits(axis) || position->lower_limit(axis) != position->upper_limit(axis))
      out << tabs << "\t" << positionChannels[axis];
  if (joint->quat()) out << tabs << "\tchannel Quat\n";
  out << "\n";
  for (int i = 0; i < joint->num_children(); ++i) {
    SkJoint* child = joint->child(i);
    out << tabs << "\tjoint " << child->name() << "\n";
    writeJointBlock(out, child, depth + 1, scale);
  }
  out << tabs << "}\n";
}

}  // namespace

// Tries the names in array order and passes over a joint that is not an AvJoint. Null means no
// skeleton or no match.
SkJoint* AvmCharacter::findHandJoint(bool left) {
  SkSkeleton* current = skeleton();
  if (!current) return nullptr;
  for (const char* name : left ? kLeftHandJoints : kRightHandJoints)
    if (auto* joint = dynamic_cast<AvJoint*>(current->search_joint(name))) return joint;
  return nullptr;
}

void AvmCharacter::createReachEngine(int reachType, SkJoint* handJoint) {
  auto engine = std::make_unique<MeCtReachEngine>(this, skeleton());
  // A failed init drops the new engine and leaves an earlier one of this type in place. Success
  // destroys the earlier one, so pointers got from getReachEngine go stale.
  if (engine->init(handJoint, reachType)) movement().reachEngines[reachType] = std::move(engine);
}

void AvmCharacter::renewReachEngines() {
  // Must be set first: setupReachEngines calls renewReachEnginesIfDue, which would otherwise call
  // back here without end.
  _reachEnginesRenewed = true;
  SkJoint* rightHand = findHandJoint(false);
  setupReachEngines();
  if (rightHand) {
    createReachEngine(MeCtReachEngine::Right, rightHand);
    createReachEngine(MeCtReachEngine::RightJump, rightHand);
  }
  if (SkJoint* leftHand = findHandJoint(true)) {
    createReachEngine(MeCtReachEngine::Left, leftHand);
    createReachEngine(MeCtReachEngine::LeftJump, leftHand);
  }
}

// The flag says that renewal ran, not that it made engines. If no hand joint was found then, later
// lookups do not try again; setupReachEngines or renewReachEngines has to be called.
void AvmCharacter::renewReachEnginesIfDue() const {
  // The engines are the character's own state made late; looking them up is no change to it.
  if (!_reachEnginesRenewed) const_cast<AvmCharacter*>(this)->renewReachEngines();
}

const std::map<int, std::unique_ptr<MeCtReachEngine>>& AvmCharacter::getReachEngines() const {
  renewReachEnginesIfDue();
  static const std::map<int, std::unique_ptr<MeCtReachEngine>> none;
  return _movement ? _movement->reachEngines : none;
}

void AvmCharacter::setupReachEngines() {
  renewReachEnginesIfDue();
  const struct {
    bool left;
    int first;
    int second;
  } sides[] = {{false, MeCtReachEngine::Right, MeCtReachEngine::RightJump},
               {true, MeCtReachEngine::Left, MeCtReachEngine::LeftJump}};
  for (const auto& side : sides) {
    SkJoint* hand = findHandJoint(side.left);
    // The first type answers for the pair: with Right present, neither Right nor RightJump is
    // made, so existing engines are kept.
    if (!hand || (_movement && _movement->reachEngines.count(side.first))) continue;
    createReachEngine(side.first, hand);
    createReachEngine(side.second, hand);
  }
}

MeCtReachEngine* AvmCharacter::getReachEngine(int reachType) const {
  renewReachEnginesIfDue();
  if (!_movement) return nullptr;
  auto it = _movement->reachEngines.find(reachType);
  return it == _movement->reachEngines.end() ? nullptr : it->second.get();
}

// False when this hand type and motion are already paired; the same motion may be added under
// another hand type.
bool AvmCharacter::addReachMotion(int handType, SkMotion* motion) {
  return movement().reachMotions.insert({handType, motion}).second;
}

bool AvmCharacter::removeReachMotion(int handType, SkMotion* motion) {
  return _movement && _movement->reachMotions.erase({handType, motion}) != 0;
}

// The index follows the set's iteration order, so adding or removing a motion can shift it. Out of
// range gives null.
SkMotion* AvmCharacter::getReachMotion(int index) const {
  const HandMotionSet& motions = getReachMotionSet();
  if (index < 0 || index >= int(motions.size())) return nullptr;
  return std::next(motions.begin(), index)->second;
}

const AvmCharacter::HandMotionSet& AvmCharacter::getReachMotionSet() const {
  static const HandMotionSet none;
  return _movement ? _movement->reachMotions : none;
}

const std::string& AvmCharacter::getSteerStateNamePrefix() const {
  static const std::string none;
  return _movement ? _movement->steerStateNamePrefix : none;
}

SkMotion* AvmCharacter::findHandMotion(const HandMotionSet& motions, int handType) {
  for (const auto& entry : motions)
    if (entry.first == handType) return entry.second;
  return nullptr;
}

GmVec AvmCharacter::getFacingDirection() {
  const float heading = world_offset_cache()[3];
  GmMat turn;
  turn.identity();
  // The heading is in degrees, so 90 becomes about 1.5708 radians. A heading of 0 faces along +Z.
  turn.roty(heading * 3.1415927f / 180.0f);
  GmVec facing = GmVec(0.0f, 0.0f, 1.0f) * turn;
  facing.normalize();
  return facing;
}

bool AvmCharacter::checkSteeringConfig() {
  AvScene* scene = AvScene::getScene();
  AvCharacterSteering* steering = scene->getCharacterSteering();
  const bool hasAgent = steering && steering->hasSteerAgent(getName());
  if (hasAgent) steering->updateSteerStateNames(getName());

  const std::string& own = getSteerStateNamePrefix();
  // Without a prefix of its own the character's name is used, so "Step" is looked up as the name
  // followed by "Step".
  const std::string prefix = own.empty() ? getName() : own;
  AvAnimationBlendManager* blends = scene->getBlendManager();
  auto allExist = [&](std::initializer_list<const char*> suffixes) {
    for (const char* suffix : suffixes)
      if (!blends || !blends->getBlend(prefix + suffix)) return false;
    return true;
  };
  if (allExist({"Locomotion", "Step", "StartingLeft", "StartingRight", "IdleTurn"})) {
    LOG("%s: Steering works under standard config.", getName().c_str());
    // Without an agent there is nothing to configure, and control falls through to the smaller set
    // below, which these five blends also satisfy.
    if (hasAgent) {
      steering->setSteerConfiguration(getName(), 1);
      return true;
    }
  }
  // Also reached when there is no blend manager, since allExist then fails on its first suffix.
  if (!allExist({"Locomotion", "StartingLeft", "StartingRight", "Step"})) {
    LOG("%s: Steering cannot work under example mode, reverting back to basic mode",
        getName().c_str());
    return false;
  }
  LOG("%s: Steering works under minimal config.", getName().c_str());
  if (hasAgent) steering->setSteerConfiguration(getName(), 0);
  return true;
}

int AvmCharacter::writeSkeleton(const std::string& fileName, double scale) {
  // Opening empties an existing file, so a character without a root joint leaves an empty file and
  // still returns 0. Binary mode keeps "\n" line ends on Windows too.
  std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
  if (!out) {
    LOG("Cannot open file '%s' for writing .sk file.", fileName.c_str());
    return -1;
  }
  SkSkeleton* current = skeleton();
  SkJoint* root = current ? current->root() : nullptr;
  if (!root) return 0;
  out << "set_name " << getName() << "\n\nskeleton\nroot " << root->name() << "\n";
  writeJointBlock(out, root, 0, scale);
  out << "\nend\n";
  // Closing flushes the buffered text, so a write that fails only now, as on a full disk, is
  // caught by the test that follows.
  out.close();
  if (!out) {
    LOG("Cannot open file '%s' for writing .sk file.", fileName.c_str());
    return -1;
  }
  LOG("Wrote file '%s'.", fileName.c_str());
  return 0;
}

// Logs a parent before its children, indented by one space per level.
void AvmCharacter::printJointHierarchy(SkJoint* joint, int depth) {
  if (!joint) return;
  for (int i = 0; i < depth; ++i) LOG(" ");
  LOG("%s\n", joint->name().c_str());
  for (int i = 0; i < joint->num_children(); ++i) printJointHierarchy(joint->child(i), depth + 1);
}
