/*
 * Turns the finger joints of one hand towards a target pose at a limited speed, and moves a
 * carried pawn along with the hand. Initialisation builds a tree from the wrist down, and node
 * order is the shared index into channels, poses and blocked flags. An evaluation reads the
 * incoming rotations, turns the fingers, moves the pawn, places the tree in the world, tests the
 * fingers against the grab target and writes the result. The output rotations persist between
 * evaluations, and a contact found in one evaluation limits the turning in the next.
 */
#include "scene/me_ct_hand.h"

#include <algorithm>
#include <cmath>

#include "controllers/me_controller_type_names.h"
#include "controllers/me_frame_data.h"
#include "gm/gm_quat.h"
#include "gm/kcom_log.h"
#include "scene/av_pawn.h"
#include "scene/av_pawn_collision.h"
#include "scene/av_scene.h"
#include "scene/avm_character.h"
#include "skeleton/av_motion.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_pos.h"
#include "skeleton/sk_skeleton.h"
#include "synthesis/body_motion.h"
#include "synthesis/me_ct_ik_tree_node.h"
#include "synthesis/me_ct_reach_engine.h"

namespace {

// The step the first evaluation after a start advances by.
const float kRestartStep = 0.001f;
// How near a finger bone must come to the geometry to touch it.
const float kContactTolerance = 0.001f;
const float kDegreesToRadians = 3.1415927f / 180.0f;

// The order must match the Finger enum, because the position found here is used as the finger
// number.
const char* const kFingerWords[MeCtHand::FingerCount] = {"thumb", "index", "middle", "ring",
                                                         "pinky"};

// The match is case-sensitive and may sit anywhere in the name, so "r_index2" gives 1.
int fingerOf(const std::string& jointName) {
  for (int finger = 0; finger < MeCtHand::FingerCount; ++finger)
    if (jointName.find(kFingerWords[finger]) != std::string::npos) return finger;
  return MeCtHand::Thumb;
}

void copyPose(const BodyMotionFrame& from, BodyMotionFrame& to) {
  to.rootPos = from.rootPos;
  to.jointQuat = from.jointQuat;
}

}  // namespace

// Only the skeleton is referenced here; the wrist pointer is merely stored, so the wrist must
// outlive this object. A null skeleton leaves the copy null too, which later code checks for.
MeCtHand::MeCtHand(SkSkeleton* skeleton, SkJoint* wrist) : _skeleton(skeleton), _wrist(wrist) {
  _fingers.resize(FingerCount);
  if (!_skeleton) return;
  _skeleton->ref();
  if (AvSkeleton* scriptable = _skeleton->asAvSkeleton()) {
    _skeletonCopy = new AvSkeleton(*scriptable);
  } else {
    _skeletonCopy = new AvSkeleton;
    _skeletonCopy->copy(_skeleton);
  }
  _skeletonCopy->ref();
}

MeCtHand::~MeCtHand() {
  if (_skeletonCopy) _skeletonCopy->unref();
  if (_skeleton) _skeleton->unref();
}

const std::string& MeCtHand::controller_type() const { return MeTypeNames::Hand(); }

void MeCtHand::init(const HandMotions& grab, const HandMotions& release,
                    const std::string& handType, const HandMotions& reach,
                    const HandMotions& point) {
  // An unknown name counts as "Right".
  const int type = std::max(0, MeCtReachEngine::getReachType(handType));
  // The tree comes first, since everything below is sized or ordered by its nodes.
  _handTree.buildIKTreeFromJointRoot(_wrist);
  const size_t count = _handTree.nodes().size();
  _blocked.assign(count, false);
  buildFingers();

  // Each pose gets one rotation per node before sampling, because samplePose may return without
  // writing and the poses are later indexed by node.
  _releasePose.jointQuat.assign(count, GmQuat());
  _releasePose.rootPos = GmVec();
  for (BodyMotionFrame* pose : {&_output, &_reachPose, &_grabPose, &_inputCopy, &_input,
                                &_pointPose})
    copyPose(_releasePose, *pose);

  // Joints and channels are added in node order, so index i means the same node in both lists and
  // in every pose.
  _jointList.clear();
  _channels.init();
  for (const MeCtIKTreeNode* node : _handTree.nodes()) {
    _jointList.push_back(_skeletonCopy ? _skeletonCopy->search_joint(node->name) : nullptr);
    _channels.add(node->name, SkChannel::Quat);
  }
  _channels.rebuild_search_map();

  samplePose(AvmCharacter::findHandMotion(release, type), _releasePose);
  samplePose(AvmCharacter::findHandMotion(grab, type), _grabPose);
  samplePose(AvmCharacter::findHandMotion(reach, type), _reachPose);
  samplePose(AvmCharacter::findHandMotion(point, type), _pointPose);
  _grabTargetName.clear();
  MeController::init(nullptr);
}

// A node without a child is a fingertip, and the walk up its parents gives the chain. For wrist >
// index1 > index2 > index3 the chain is index3, index2, index1.
void MeCtHand::buildFingers() {
  _fingers.assign(FingerCount, FingerChain());
  const MeCtIKTreeNode* wristNode = _handTree.root();
  for (MeCtIKTreeNode* node : _handTree.nodes()) {
    if (node->child) continue;
    // A later fingertip of the same finger replaces the chain built before it.
    FingerChain& chain = _fingers[size_t(fingerOf(node->name))];
    chain = FingerChain();
    chain.endNode = node;
    for (MeCtIKTreeNode* link = node; link && link != wristNode; link = link->parent)
      chain.nodes.push_back(link);
  }
}

// A null motion, or one that is not an AvMotion, fails the cast and leaves the pose as it was.
void MeCtHand::samplePose(SkMotion* motion, BodyMotionFrame& pose) {
  auto* sampled = dynamic_cast<AvMotion*>(motion);
  if (!sampled || !_skeletonCopy || _jointList.empty()) return;
  // A tree node the copy lacks keeps the pose's rotation: the frame must follow every node.
  if (std::find(_jointList.begin(), _jointList.end(), nullptr) != _jointList.end()) {
    LOG("MeCtHand::init ERR: the skeleton copy lacks joints of the hand; motion '%s' not "
        "sampled.",
        sampled->getName().c_str());
    return;
  }
  const double stroke = sampled->synch_points().get_time(gmSynchPoints::STROKE);
  getMotionFrame(sampled, _jointList, pose, stroke < 0.0 ? -1.0f : float(stroke), _skeletonCopy);
}

// Setting the current state again keeps the contacts, so repeating a state does not set blocked
// fingers moving.
void MeCtHand::set_grab_state(int state) {
  if (state != _grabState) {
    for (FingerChain& finger : _fingers) {
      finger.done = false;
      for (const MeCtIKTreeNode* node : finger.nodes) _blocked[size_t(node->nodeIndex)] = false;
    }
  }
  _grabState = state;
}

bool MeCtHand::node_blocked(int nodeIndex) const {
  return nodeIndex >= 0 && size_t(nodeIndex) < _blocked.size() && _blocked[size_t(nodeIndex)];
}

void MeCtHand::attach_pawn_target(const std::string& jointName, AvPawn* pawn) {
  SkJoint* joint = _skeleton ? _skeleton->search_joint(jointName) : nullptr;
  if (!joint) return;
  _attachJointName = jointName;
  _attachedPawnName = pawn ? pawn->getName() : std::string();
  // Only the name is kept and the scene is asked again at each use, so no pointer to a removed
  // pawn can linger.
  AvPawn* found = AvScene::getScene()->getPawn(_attachedPawnName);
  if (!found) {
    // Must be read before release_pawn, which clears the name.
    const bool named = !_attachedPawnName.empty();
    release_pawn();
    if (named) set_grab_state(GrabReturn);
    return;
  }
  // The offset is taken from the joint's global matrix, so that matrix has to be current first.
  _skeleton->update_global_matrices();
  // Undone by updateAttachedPawn, which multiplies by the joint's new matrix. Without rotation, a
  // pawn at x 12 on a joint at x 10 stores 2; when the joint moves to 15 the pawn goes to 17.
  _attachOffset = found->get_world_offset() * joint->gmat().inverse();
}

void MeCtHand::release_pawn() {
  _attachJointName.clear();
  _attachedPawnName.clear();
  _attachOffset = GmMat();
}

// Maps node to context channel to buffer position. The last test makes sure that all four floats
// of the rotation fit in the buffer.
int MeCtHand::bufferIndex(MeFrameData& frame, size_t node) const {
  if (node >= size_t(remap_table().size())) return -1;
  const int channel = getContextChannel(int(node));
  if (channel < 0) return -1;
  const int index = frame.buffer_index(channel);
  if (index < 0 || index + 4 > frame.buffer().size()) return -1;
  return index;
}

void MeCtHand::readFrame(MeFrameData& frame, BodyMotionFrame& pose) const {
  const size_t count = _handTree.nodes().size();
  if (pose.jointQuat.size() != count) pose.jointQuat.resize(count);
  for (size_t i = 0; i < count; ++i) {
    const int index = bufferIndex(frame, i);
    // A node without a place in the buffer reads as the default rotation, so the pose still has an
    // entry for every node.
    pose.jointQuat[i] = index < 0 ? GmQuat() : GmQuat(&frame.buffer()[index]);
  }
}

// Nodes without a place in the buffer are skipped. The component order is w, x, y, z.
void MeCtHand::writeFrame(MeFrameData& frame, const BodyMotionFrame& pose) const {
  for (size_t i = 0; i < pose.jointQuat.size(); ++i) {
    const int index = bufferIndex(frame, i);
    if (index < 0) continue;
    float* v = &frame.buffer()[index];
    const GmQuat& q = pose.jointQuat[i];
    v[0] = q.w;
    v[1] = q.x;
    v[2] = q.y;
    v[3] = q.z;
  }
}

// GrabReturn aims at the live incoming pose, so the fingers go back to whatever the rest of the
// animation gives them. GrabFinish falls to the default and uses the reach pose.
const BodyMotionFrame& MeCtHand::targetPose() const {
  switch (_grabState) {
    case GrabStart:
    case GrabReach:
      return _grabPose;
    case GrabReturn:
      return _input;
    case GrabPoint:
      return _pointPose;
    default:
      return _reachPose;
  }
}

void MeCtHand::turnFingers(const BodyMotionFrame& target, float maxTurn) {
  for (const FingerChain& finger : _fingers) {
    for (MeCtIKTreeNode* node : finger.nodes) {
      const size_t index = size_t(node->nodeIndex);
      // Chains run from the tip towards the wrist, so this holds the blocked node and those nearer
      // the wrist, while nodes nearer the tip have already turned.
      if (_blocked[index]) break;
      if (index >= target.jointQuat.size()) continue;
      GmQuat& current = node->columns[MeCtIKTreeNode::ColumnWorking];
      const GmQuat& goal = target.jointQuat[index];
      // The rotation that, applied on the left of the current one, gives the goal; the partial
      // turn below is therefore also applied on the left.
      GmQuat difference = goal * current.inverse();
      difference.normalize();
      // 2 acos(w), from the vector part: acos loses the small angles a snap is decided on.
      const float sine = std::sqrt(difference.x * difference.x + difference.y * difference.y +
                                   difference.z * difference.z);
      const float angle = 2.0f * std::atan2(sine, difference.w);
      // At 50 degrees per second and a step of 0.02 s the limit is 1 degree: a remaining 0.4
      // degrees snaps to the goal, a remaining 30 moves by 1.
      if (angle < maxTurn) {
        current = goal;
      } else {
        current = GmQuat(difference.axis(), maxTurn) * current;
        // The result is the start of the next evaluation's turn, so rounding errors would
        // otherwise build up.
        current.normalize();
      }
    }
  }
}

void MeCtHand::updateAttachedPawn() {
  if (_attachedPawnName.empty()) return;
  AvScene* scene = AvScene::getScene();
  AvPawn* pawn = scene->getPawn(_attachedPawnName);
  if (!pawn) {
    // The carried pawn left the scene: nothing is held any more.
    release_pawn();
    // Turning has already run in this evaluation, so the return begins with the next one.
    set_grab_state(GrabReturn);
    return;
  }
  SkJoint* joint = _skeleton->search_joint(_attachJointName);
  if (!joint) return;
  pawn->setWorldOffset(_attachOffset * joint->gmat());
  pawn->updateToColObject();
}

// Puts the tree where the skeleton's wrist is, using the global matrix of the wrist's parent, or a
// default matrix without one. It needs the skeleton's matrices refreshed and the fingers already
// turned.
void MeCtHand::placeHandTree() {
  MeCtIKTreeNode* root = _handTree.root();
  SkJoint* parent = _wrist->parent();
  SkJoint* found = parent ? _skeleton->search_joint(parent->name()) : nullptr;
  _handTree.setRootMatrix(found ? found->gmat() : GmMat());
  const SkJointPos* position = _wrist->pos();
  _handTree.setRootPosition(GmVec(position->value(0), position->value(1), position->value(2)));
  _handTree.updateGlobalMat(root, MeCtIKTreeNode::ColumnWorking);
}

void MeCtHand::checkFingers(AvPawnCollision& collision, AvGeomObject* geometry) {
  const bool nullGeometry = collision.getGeometryType(geometry) == "null";
  for (FingerChain& finger : _fingers) {
    if (finger.done) continue;
    _chainPositions.clear();
    for (const MeCtIKTreeNode* node : finger.nodes)
      _chainPositions.push_back(node->gmat.get_translation());
    // Such a finger is marked done without being blocked, so it goes on to the full pose.
    if (_chainPositions.size() < 2 || nullGeometry) {
      finger.done = true;
      continue;
    }
    for (size_t i = 1; i < _chainPositions.size(); ++i) {
      if (!collision.segmentHits(geometry, _chainPositions[i - 1], _chainPositions[i],
                                 kContactTolerance))
        continue;
      // Segment i joins nodes i-1 and i, and the node nearer the wrist is blocked because its
      // rotation swings that segment. In index3, index2, index1, a hit between the last two blocks
      // index1.
      _blocked[size_t(finger.nodes[i]->nodeIndex)] = true;
      finger.done = true;
      break;
    }
  }
}

bool MeCtHand::controller_evaluate(double time, MeFrameData& frame) {
  MeCtIKTreeNode* root = _handTree.root();
  if (!root || !_skeleton) return true;
  const bool first = _previousTime < 0.0;
  // Starting from the incoming pose keeps the fingers from jumping; later evaluations continue
  // from their own output.
  if (first) readFrame(frame, _output);
  readFrame(frame, _input);
  // A first evaluation has no previous time to measure a step from either.
  _timeStep = _restart || first ? kRestartStep : float(time - _previousTime);
  _restart = false;
  _previousTime = time;

  readFrame(frame, _inputCopy);
  // Node 0 takes the incoming rotation directly, without the speed limit.
  _output.jointQuat[0] = _inputCopy.jointQuat[0];
  _handTree.setTreeNodeQuat(_output.jointQuat, MeCtIKTreeNode::ColumnWorking);
  // Time running backwards (a clock reset) moves nothing rather than turning fingers away.
  const float maxTurn = _fingerSpeed * _timeStep * kDegreesToRadians;
  turnFingers(targetPose(), maxTurn > 0.0f ? maxTurn : 0.0f);

  // The pawn and the hand tree both read global joint matrices next, so these are refreshed first.
  if (SkJoint* skeletonRoot = _skeleton->root()) skeletonRoot->update_gmat();
  updateAttachedPawn();
  placeHandTree();

  if (!_grabTargetName.empty()) {
    AvScene* scene = AvScene::getScene();
    AvPawn* target = scene->getPawn(_grabTargetName);
    AvPawnCollision* collision = scene->getPawnCollision();
    AvGeomObject* geometry = target ? target->getGeomObject() : nullptr;
    if (!target)
      _grabTargetName.clear();
    else if (collision && geometry && (_grabState == GrabStart || _grabState == GrabReach))
      checkFingers(*collision, geometry);
  }

  _handTree.getTreeNodeQuat(_output.jointQuat);
  writeFrame(frame, _output);
  return true;
}
