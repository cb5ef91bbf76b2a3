/*
 * Corrects blended locomotion so that the feet land where the source motions put them, on a
 * character of other proportions and on uneven ground. init() cuts each motion into leg cycles at
 * its stance times and samples the foot positions in the base joint's frame. Each frame,
 * applyIKFix() measures the character if needed, blends the sampled positions by the motions'
 * weights into _legStates, turns them into world targets, shifts those to the ground and lets the
 * solver bend the legs. The records and leg descriptions are set up beforehand, while _legStates
 * also carries the cycle and phase from one frame to the next.
 */
#include "synthesis/motion_analysis.h"

#include <algorithm>
#include <cmath>

#include "controllers/me_controller.h"
#include "gm/av_object.h"
#include "gm/bool_attribute.h"
#include "gm/kcom_log.h"
#include "skeleton/av_asset_manager.h"
#include "skeleton/av_motion.h"
#include "skeleton/av_scene_services.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/sk_joint.h"
#include "synthesis/av_animation_blend.h"
#include "synthesis/body_motion_frame.h"
#include "synthesis/me_ct_ik_tree_node.h"
#include "synthesis/me_ct_ik_tree_scenario.h"
#include "synthesis/motion_skeleton_binding.h"
#include "synthesis/pa_scene_hooks.h"

namespace {

const char* const kBaseJoint = "base";
const char* const kLegSides[2] = {"l_", "r_"};
// Samples include both ends of the cycle, so kSamples of them span one interval fewer.
constexpr int kLastSample = MotionLegCycle::kSamples - 1;
constexpr int kSolverPasses = 10;
// Metres: closer than this the ankle is on its target.
constexpr float kReached = 2e-3f;

AvAssetManager* assetStore() {
  return AvSceneServices::exists() ? AvSceneServices::get()->getAssetManager() : nullptr;
}

// The joint's global position relative to the base's, in the skeleton's current pose.
GmVec offsetFromBase(SkSkeleton* skeleton, const std::string& joint) {
  // The difference is taken along global axes and is not turned into the base's frame. A missing
  // skeleton, base or foot gives a zero offset.
  SkJoint* base = skeleton ? skeleton->search_joint(kBaseJoint) : nullptr;
  SkJoint* foot = skeleton ? skeleton->search_joint(joint) : nullptr;
  if (!base || !foot) return GmVec();
  skeleton->update_global_matrices();
  return foot->gmat().get_translation() - base->gmat().get_translation();
}

// The n-th time listed under the tag, -1 when the tag or its entry is missing.
float tagTime(const std::map<std::string, std::vector<double>>& tags, const char* name,
              size_t n) {
  // -1 also stands for an entry that is not finite as a float, so infinities and NaN do not get
  // into the cycle events.
  auto it = tags.find(name);
  if (it == tags.end() || n >= it->second.size()) return -1.0f;
  const float t = float(it->second[n]);
  return std::isfinite(t) ? t : -1.0f;
}

}  // namespace

// The order must match the event enum, since buildLegCycles() looks up event e under name e.
const char* const MotionLegCycle::kEventNames[MotionLegCycle::EventCount] = {
    "stance", "lift", "liftoff", "strike", "land"};

float MotionLegCycle::normalizedTime(float t) const {
  if (!(length > 0.0f)) return 0.0f;
  // A leg with one cycle per motion ends it where it starts: that cycle wraps too.
  if (cycleEnd <= cycleStart && t < cycleEnd) t += motionEnd - motionStart;
  const float u = (t - cycleStart) / length;
  return std::isfinite(u) ? u : 0.0f;
}

GmVec MotionLegCycle::samplePosition(float t, int footJoint) const {
  if (footJoint < 0 || footJoint >= footCount || samples.empty()) return GmVec();
  // A time outside the cycle (only a caller that skipped findLegCycle has one) stays on its
  // ends rather than reading past the samples.
  const float u = std::min(std::max(normalizedTime(t), 0.0f), 1.0f) * float(kLastSample);
  // At the cycle's end i is the last sample and f is 0. The next index then wraps to sample 0,
  // which stays inside the array and adds nothing to the result.
  const int i = std::min(int(u), kLastSample);
  const float f = u - float(i);
  const GmVec& a = sample(i, footJoint);
  const GmVec& b = sample((i + 1) % kSamples, footJoint);
  return a + (b - a) * f;
}

// The vectors of a leg run in parallel: index 0 is the forefoot and 1 the ankle throughout.
// predictFootSteps() relies on the forefoot being first and applyIKFix() on the ankle being last.
MotionAnalysis::MotionAnalysis() {
  for (int side = 0; side < 2; ++side) {
    MotionLegDescription& leg = _legs[side];
    const std::string prefix = kLegSides[side];
    leg.baseJointName = kBaseJoint;
    leg.hipJointName = prefix + "hip";
    leg.footJointNames = {prefix + "forefoot", prefix + "ankle"};
    leg.skeletonOffsets.assign(leg.footJointNames.size(), GmVec());
    for (const std::string& name : leg.footJointNames) {
      leg.constraints.emplace_back(new EffectorConstantConstraint);
      EffectorConstantConstraint* constraint = leg.constraints.back().get();
      constraint->effectorName = name;
      // The map only borrows the constraint, which leg.constraints owns.
      leg.constraintMap[name] = constraint;
    }
    MotionLegState& state = _legStates[side];
    state.footPositions.assign(leg.footJointNames.size(), GmVec());
    state.worldTargets.assign(leg.footJointNames.size(), GmVec());
    state.cycleEndPositions.assign(leg.footJointNames.size(), GmVec());
  }
}

MotionAnalysis::~MotionAnalysis() {
  if (_skeleton) _skeleton->unref();
}

// Building

bool MotionAnalysis::init(const std::string& skeletonName,
                          const std::vector<std::string>& motionNames, const std::string& prefix,
                          AvAnimationBlend* state) {
  AvAssetManager* assets = assetStore();
  AvSkeleton* source = assets ? assets->getSkeleton(skeletonName) : nullptr;
  if (!source || !state) {
    LOG("MotionAnalysis::init ERR: %s", !state ? "no state to analyse"
                                              : ("no skeleton named " + skeletonName).c_str());
    return false;
  }
  if (_skeleton) _skeleton->unref();
  // Motions are applied to a private copy, so sampling does not disturb the pose of the skeleton
  // in the asset store.
  _skeleton = new AvSkeleton(*source);
  _skeleton->setName(source->getName());
  _skeleton->ref();
  // footPositionsInBase() uses these joints without checking for null, so a skeleton lacking one
  // has to be refused here.
  std::vector<std::string> needed = {kBaseJoint};
  for (const MotionLegDescription& leg : _legs)
    needed.insert(needed.end(), leg.footJointNames.begin(), leg.footJointNames.end());
  for (const std::string& joint : needed)
    if (!_skeleton->search_joint(joint)) {
      LOG("MotionAnalysis::init ERR: skeleton %s has no joint %s", skeletonName.c_str(),
          joint.c_str());
      return false;
    }

  _records.clear();
  for (const std::string& name : motionNames) {
    // The state knows the motion by its prefixed name, the asset store by the plain one. A motion
    // unknown to either is skipped and the rest are still analysed.
    const int index = state->getMotionId(prefix + name);
    AvMotion* motion = assets->getMotion(name);
    if (index < 0 || !motion) {
      LOG("MotionAnalysis::init: motion %s is left out: %s", name.c_str(),
          index < 0 ? ("state " + state->getName() + " has no motion " + prefix + name).c_str()
                    : "the asset store has no such motion");
      continue;
    }
    MotionAnalysisRecord record;
    record.motionName = name;
    // Left-out motions make record numbers and state indices differ, so this index is kept for
    // finding the motion's weight and time in the caller's arrays.
    record.stateIndex = index;
    record.motionStart = 0.0f;
    record.motionEnd = motion->duration();
    // Declared before the sampling and alive until the end of the loop body, so that
    // motion->apply() poses the copy while buildLegCycles() reads it.
    MotionSkeletonBinding binding(motion, _skeleton);
    buildLegCycles(motion, state, index, record);
    _records.push_back(std::move(record));
  }
  // The -1 values make the next blend count its first cycle as a change and keep its phase from
  // being compared with one of the previous set of motions.
  for (MotionLegState& legState : _legStates) {
    legState.motionCycleIndices.assign(_records.size(), -1);
    legState.cycleIndex = -1;
    legState.dominantMotion = -1;
  }
  // Forces the next frame to measure again, since the height ratio and offsets depend on the
  // skeleton just replaced.
  _measured = false;
  return true;
}

bool MotionAnalysis::buildLegCycles(SkMotion* motion, AvAnimationBlend* state, int stateIndex,
                                    MotionAnalysisRecord& record) {
  const AvAnimationBlend::KeyTagMap* tagMap = state->getKeyTagMap(state->getMotionName(stateIndex));
  if (!tagMap) return false;
  for (const auto& legTags : *tagMap) {
    const int side = legTags.first;
    const auto& tags = legTags.second;
    if ((side != 0 && side != 1) || tags.empty()) continue;
    // Every cycle begins at its stance: a cycle without one has no place in the motion.
    size_t count = tags.begin()->second.size();
    auto stance = tags.find(MotionLegCycle::kEventNames[MotionLegCycle::Stance]);
    const size_t stances = stance == tags.end() ? 0 : stance->second.size();
    for (size_t i = 0; i < stances && i < count; ++i)
      if (!std::isfinite(float(stance->second[i]))) {
        LOG("MotionAnalysis: motion %s, leg %d: a stance time is not a number; the leg has no "
            "cycles.",
            record.motionName.c_str(), side);
        count = 0;
      }
    if (stances < count) {
      LOG("MotionAnalysis: motion %s, leg %d: %zu stance times for %zu cycles; the cycles "
          "without one are left out.",
          record.motionName.c_str(), side, stances, count);
      count = stances;
    }
    std::vector<MotionLegCycle>& cycles = record.legCycles[side];
    cycles.assign(count, MotionLegCycle());
    for (size_t i = 0; i < count; ++i) {
      MotionLegCycle& cycle = cycles[i];
      cycle.index = int(i);
      cycle.motionStart = record.motionStart;
      cycle.motionEnd = record.motionEnd;
      for (int e = 0; e < MotionLegCycle::EventCount; ++e)
        cycle.events[e] = tagTime(tags, MotionLegCycle::kEventNames[e], i);
    }
    // A second loop, because a cycle's end is the stance of the following one and all stances must
    // be read first. The last cycle ends at the first one's stance.
    for (size_t i = 0; i < count; ++i) {
      MotionLegCycle& cycle = cycles[i];
      cycle.cycleStart = cycle.events[MotionLegCycle::Stance];
      cycle.cycleEnd = cycles[(i + 1) % count].events[MotionLegCycle::Stance];
      // A cycle running over the motion's end adds its two pieces: from 0.8 to 0.2 in a motion of
      // 0 to 1 that is 0.2 + 0.2 = 0.4. A single cycle starting at 0.3 ends there too and gets 0.3
      // + 0.7 = 1, the whole motion.
      cycle.length = cycle.cycleStart < cycle.cycleEnd
                         ? cycle.cycleEnd - cycle.cycleStart
                         : (cycle.cycleEnd - cycle.motionStart) +
                               (cycle.motionEnd - cycle.cycleStart);
      for (int e = 0; e < MotionLegCycle::EventCount; ++e)
        cycle.phases[e] = e == MotionLegCycle::Stance ? 0.0f : cycle.normalizedTime(cycle.events[e]);
      // Needs the cycle's start and length, so it comes after they are set.
      sampleCycle(motion, cycle, _legs[side]);
    }
  }
  return true;
}

void MotionAnalysis::footPositionsInBase(const MotionLegDescription& leg,
                                         std::vector<GmVec>& out) {
  // The pose has just been changed by the motion, so the matrices are marked stale to have them
  // worked out anew.
  _skeleton->invalidate_global_matrices();
  _skeleton->update_global_matrices();
  // Multiplying by the inverse removes the base's rotation as well as its position, so
  // applyIKFix() can later put the samples into whatever frame the character's base has.
  const GmMat toBase = _skeleton->search_joint(kBaseJoint)->gmat().inverse();
  out.resize(leg.footJointNames.size());
  for (size_t j = 0; j < leg.footJointNames.size(); ++j)
    out[j] = _skeleton->search_joint(leg.footJointNames[j])->gmat().get_translation() * toBase;
}

void MotionAnalysis::sampleCycle(SkMotion* motion, MotionLegCycle& cycle,
                                 const MotionLegDescription& leg) {
  const int feet = int(leg.footJointNames.size());
  cycle.footCount = feet;
  cycle.samples.assign(size_t(MotionLegCycle::kSamples) * size_t(feet), GmVec());
  const float span = cycle.motionEnd - cycle.motionStart;
  std::vector<GmVec> positions;
  for (int s = 0; s < MotionLegCycle::kSamples; ++s) {
    // With start 0.8, length 0.4 and a motion of 1 second, the last sample falls at 1.2 and wraps
    // to 0.2, the cycle's end. init() sets each motion's start to 0, so taking off the span is the
    // whole wrap.
    float t = cycle.cycleStart + float(s) * cycle.length / float(kLastSample);
    if (t > span) t -= span;
    motion->apply(t);
    footPositionsInBase(leg, positions);
    // Samples are stored pose by pose, all feet of one sample side by side.
    std::copy(positions.begin(), positions.end(), cycle.samples.begin() + s * feet);
  }
  // The pose at the next stance is kept separately; predictFootSteps() builds the coming footprint
  // from it.
  motion->apply(cycle.cycleEnd);
  footPositionsInBase(leg, cycle.endPositions);
}

// The frame's correction

const MotionLegCycle* MotionAnalysis::findLegCycle(const MotionAnalysisRecord& record, int leg,
                                                   float t) {
  const std::vector<MotionLegCycle>& cycles = record.legCycles[leg == 1 ? 1 : 0];
  for (size_t i = 0; i < cycles.size(); ++i) {
    const float start = cycles[i].cycleStart;
    const float next = cycles[(i + 1) % cycles.size()].cycleStart;
    // With stances at 0.2 and 0.7, t = 0.1 belongs to the second cycle, which runs over the loop
    // point: its next start is smaller, so either side of the gap counts. A lone cycle has next
    // equal to start and so covers every ordinary time.
    const bool inside = next > start ? (t >= start && t < next) : (t >= start || t < next);
    if (inside) return &cycles[i];
  }
  return nullptr;
}

void MotionAnalysis::measureCharacter(SkSkeleton* characterSkeleton) {
  const std::string& name = characterSkeleton ? characterSkeleton->getName() : _skeleton->getName();
  // Measuring is done once per skeleton name; a character with another name triggers it again.
  if (_measured && name == _measuredSkeleton) return;
  _measured = true;
  _measuredSkeleton = name;
  AvAssetManager* assets = assetStore();
  SkSkeleton* analysed = assets ? assets->getSkeleton(_skeleton->getName()) : nullptr;
  if (!analysed) analysed = _skeleton;
  // The character's own skeleton stands in, in the pose it has now, for one the store lacks.
  SkSkeleton* character = assets ? assets->getSkeleton(name) : nullptr;
  if (!character) character = characterSkeleton ? characterSkeleton : analysed;
  const float analysedHeight = analysed->getBaseHeight(kBaseJoint);
  const float characterHeight = character->getBaseHeight(kBaseJoint);
  // A skeleton without a base, or one whose base is its lowest joint, gives no scale to go by.
  _heightRatio = analysedHeight > 0.0f && characterHeight > 0.0f &&
                         std::isfinite(characterHeight / analysedHeight)
                     ? characterHeight / analysedHeight
                     : 1.0f;
  // The offset is what scaling by height alone misses. If the ratio is 1.2 and a foot lies 0.10 to
  // the side in the analysed skeleton but 0.15 in the character, the offset is 0.15 - 0.12 = 0.03,
  // added to each scaled sample later.
  for (MotionLegDescription& leg : _legs)
    for (size_t j = 0; j < leg.footJointNames.size(); ++j)
      leg.skeletonOffsets[j] = offsetFromBase(character, leg.footJointNames[j]) -
                               offsetFromBase(analysed, leg.footJointNames[j]) * _heightRatio;
}

void MotionAnalysis::blendCycles(const std::vector<double>& motionTimes,
                                 const std::vector<double>& weights) {
  // A motion beyond the end of the weights counts as not playing.
  auto weightOf = [&](const MotionAnalysisRecord& r) {
    return size_t(r.stateIndex) < weights.size() ? weights[size_t(r.stateIndex)] : 0.0;
  };
  // Cycle changes are judged by the heaviest motion alone; on equal weights the earlier record
  // wins. With no records the index is not used.
  size_t dominant = 0;
  for (size_t m = 1; m < _records.size(); ++m)
    if (weightOf(_records[m]) > weightOf(_records[dominant])) dominant = m;

  for (int side = 0; side < 2; ++side) {
    MotionLegState& state = _legStates[side];
    // The targets below are running sums, so they have to start from zero each frame. The sums are
    // not divided by the total weight, so the weights are expected to add up to 1.
    std::fill(state.footPositions.begin(), state.footPositions.end(), GmVec());
    std::fill(state.worldTargets.begin(), state.worldTargets.end(), GmVec());
    std::fill(state.cycleEndPositions.begin(), state.cycleEndPositions.end(), GmVec());
    state.elapsedTime = 0.0f;
    state.remainingTime = 0.0f;
    state.cycleChanged = false;
    state.valid = !_records.empty();
    for (size_t m = 0; m < _records.size(); ++m) {
      const MotionAnalysisRecord& record = _records[m];
      const float w = float(weightOf(record));
      const size_t index = size_t(record.stateIndex);
      const float t = index < motionTimes.size() ? float(motionTimes[index]) : 0.0f;
      const MotionLegCycle* cycle = findLegCycle(record, side, t);
      state.motionCycleIndices[m] = cycle ? cycle->index : -1;
      if (!cycle) {
        // Blending the other motions alone would pull the foot toward the base.
        if (w > 0.0f) state.valid = false;
        continue;
      }
      const float u = cycle->normalizedTime(t);
      state.elapsedTime += cycle->length * u * w;
      state.remainingTime += (1.0f - u) * cycle->length * w;
      if (m == dominant) {
        // A motion with a single cycle keeps the same index when it loops, so the phase falling
        // back, say from 0.95 to 0.05, is what reveals the new step. The check holds only while
        // the same motion stays dominant.
        const bool looped = int(m) == state.dominantMotion && u < state.dominantPhase;
        if (cycle->index != state.cycleIndex || looped) state.cycleChanged = true;
        state.cycleIndex = cycle->index;
        state.dominantMotion = int(m);
        state.dominantPhase = u;
      }
      for (size_t j = 0; j < state.footPositions.size(); ++j) {
        state.footPositions[j] += cycle->samplePosition(t, int(j)) * w;
        if (j < cycle->endPositions.size()) state.cycleEndPositions[j] += cycle->endPositions[j] * w;
      }
    }
  }
}

void MotionAnalysis::predictFootSteps(AvmPawn* character, const GmMat& base,
                                      const GmVec& rootVelocity) {
  // Only the rotation is kept; the base's x and z are added separately below, and the height is
  // written as 0.
  GmMat turn = base;
  turn.set_translation(GmVec());
  for (int side = 0; side < 2; ++side) {
    const MotionLegState& state = _legStates[side];
    if (!state.valid) continue;
    int* ring = nullptr;
    GmVec* steps = PASceneHooks::footStepsOf(character, side, &ring);
    if (!steps || !ring) continue;
    const GmVec p =
        (state.cycleEndPositions[0] * _heightRatio + _legs[side].skeletonOffsets[0]) * turn;
    // A new cycle moves on to the next of four slots. Until then the same slot is overwritten, so
    // the prediction sharpens as the remaining time shrinks.
    if (state.cycleChanged) *ring = (*ring + 1) % 4;
    // The remainder of a negative number can be negative, so the index is checked again before it
    // is used.
    if (*ring < 0 || *ring > 3) *ring = 0;
    steps[*ring] = GmVec(p.x + base[12] + state.remainingTime * rootVelocity.x, 0.0f,
                         p.z + base[14] + state.remainingTime * rootVelocity.z);
  }
}

void MotionAnalysis::followGround(AvmPawn* character, MeCtIKTreeScenario& scenario,
                                  const GmMat& worldMatrix) {
  AvObject* object = MeController::pawn_object(character);
  auto* terrainWalk =
      object ? dynamic_cast<BoolAttribute*>(object->getAttribute("terrainWalk")) : nullptr;
  if (!terrainWalk || !terrainWalk->getValue()) return;
  const float height = PASceneHooks::heightOf(character);
  const GmVec extents(0.3f * height, height, 0.3f * height);
  // Heights are absolute: the world offset already carries the last frame's rise, which is
  // taken out again, so the character never drifts up or down over the frames. The base keeps
  // the height the motion gives it over the world offset, and with it every foot its height
  // over the ground, planted ones included.
  const float walkHeight = worldMatrix[13];
  // Tracks the lowest ground under any foot of both legs. The root follows that one, so the foot
  // on lower ground does not have to stretch for it.
  bool found = false;
  float lowest = 0.0f;
  for (int side = 0; side < 2; ++side) {
    MotionLegState& state = _legStates[side];
    if (!state.valid) continue;
    for (GmVec& target : state.worldTargets) {
      float ground = 0.0f;
      if (!PASceneHooks::groundHeightAt(target, extents, ground) || !std::isfinite(ground))
        continue;
      // For a world offset of 0.5, a target at 0.6 and ground at 0.7, the target becomes 0.8 plus
      // the clearance: the foot keeps its 0.1 over the ground.
      target.y += ground + kGroundClearance - walkHeight;
      if (!found || ground < lowest) lowest = ground;
      found = true;
    }
  }
  // If no ground was found under any foot, the root stays as it is.
  if (!found) return;
  GmMat raised = scenario.rootMatrix();
  raised[13] += lowest + kGroundClearance - walkHeight;
  scenario.setRootMatrix(raised);
}

void MotionAnalysis::applyIKFix(AvmPawn* character, const std::vector<double>& motionTimes,
                                MeCtIKTreeScenario& scenario, const std::vector<double>& weights,
                                const GmVec& rootVelocity, const GmMat& worldMatrix,
                                const BodyMotionFrame& input, BodyMotionFrame& output) {
  // The input is copied first, so the early return below hands the pose on uncorrected.
  output.rootPos = input.rootPos;
  output.jointQuat.resize(input.jointQuat.size());
  std::copy(input.jointQuat.begin(), input.jointQuat.end(), output.jointQuat.begin());
  MeCtIKTreeNode* base = scenario.findNode(kBaseJoint);
  if (!_skeleton || !base || input.jointQuat.size() < scenario.nodes().size()) return;

  // Both solver columns are seeded before the base is read, because its global matrix is worked
  // out from the start column next.
  scenario.setRootMatrix(worldMatrix);
  scenario.setRootPosition(input.rootPos);
  scenario.setTreeNodeQuat(input.jointQuat, MeCtIKTreeNode::ColumnSolverStart);
  scenario.setTreeNodeQuat(input.jointQuat, MeCtIKTreeNode::ColumnWorking);
  measureCharacter(MeController::pawn_skeleton(character));
  for (const MotionLegDescription& leg : _legs)
    for (const std::string& foot : leg.footJointNames)
      if (MeCtIKTreeNode* node = scenario.findNode(foot)) node->active = false;

  scenario.updateGlobalMat(base, MeCtIKTreeNode::ColumnSolverStart);
  // The samples are in the base joint's frame as its global matrix gives it.
  const GmMat baseFrame = base->gmat;
  blendCycles(motionTimes, weights);
  predictFootSteps(character, baseFrame, rootVelocity);
  // Scaling and offset are applied in the base's frame, before the change to world space, since
  // both were measured relative to the base. Leaving out invalid legs keeps their incoming pose.
  for (int side = 0; side < 2; ++side) {
    MotionLegState& state = _legStates[side];
    if (!state.valid) continue;
    for (size_t j = 0; j < state.worldTargets.size(); ++j)
      state.worldTargets[j] =
          (state.footPositions[j] * _heightRatio + _legs[side].skeletonOffsets[j]) * baseFrame;
  }
  // Comes after the world targets exist and before they are given to the constraints, because it
  // moves both the targets and the scenario's root.
  followGround(character, scenario, worldMatrix);

  MeCtIKConstraintMap* previous = scenario.positionConstraints();
  for (int side = 0; side < 2; ++side) {
    const MotionLegState& state = _legStates[side];
    MotionLegDescription& leg = _legs[side];
    if (!state.valid) continue;
    for (size_t j = 0; j < leg.constraints.size(); ++j)
      leg.constraints[j]->targetPosition = state.worldTargets[j];
    scenario.setPositionConstraints(&leg.constraintMap);
    // One pass of sweeps bends a knee only part of the way onto a nearer target: a foot on
    // ground that rose under it would float and creep. Passes continue until the ankle is there.
    MeCtIKTreeNode* ankle = scenario.findNode(leg.footJointNames.back());
    for (int pass = 0; pass < kSolverPasses; ++pass) {
      _solver.update(scenario);
      // Tested after the pass, so each valid leg is solved at least once; a scenario without the
      // ankle gets exactly one pass.
      if (!ankle || dist(ankle->gmat.get_translation(), state.worldTargets.back()) < kReached)
        break;
    }
  }
  // The maps are the analysis's, which may go before the scenario does.
  scenario.setPositionConstraints(previous);
  scenario.getTreeNodeQuat(output.jointQuat);
}
