#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "avatera_export.h"
#include "controllers/me_ct_container.h"
#include "gm/gm_buffer.h"
#include "gm/gm_mat.h"
#include "gm/gm_vec.h"
#include "synthesis/body_motion_frame.h"
#include "synthesis/pa_blend_data.h"

class AvmPawn;
class MeCtChannelWriter;
class MeCtIKTreeScenario;
class PABlend;
class PATransitionManager;

// Plays parameterized-animation states on a character: one state at a time, a queue of states
// scheduled to follow, and a transition from one to the next, either a timed cross-fade or an
// eased one defined in the blend manager. While a state plays, the character's heading and
// ground position ride on its world offset, which advances by the motions' own root
// displacement every frame; the pose keeps the base joint's height, pitch and roll.
//
// A locomotion state (its name contains "Locomotion") with a motion analysis keeps its feet
// planted when the character's "ikPostFix" is true: after the state has written its pose, the
// legs are solved onto the analysed foot paths and the world offset follows the corrected root.
//
// Whenever it runs out of states it schedules the idle state "PseudoIdle", which writes nothing
// and fades from and to whatever the controllers before it wrote. Evaluation allocates nothing
// in steady state, during a cross-fade included; scheduling and starting a state do.
// Allocated on a cache line, so that what an idle evaluation reads past the base (below) takes
// one line.
class AVATERA_API MeCtParamAnimation : public MeCtContainer {
 public:
  class Context : public MeCtContainer::Context {
   public:
    const std::string& context_type() const override;
    // The controller evaluates no children: nothing to pass on.
    void child_channels_updated(MeController* /*controller*/) override {}
  };

  // The options of one scheduling.
  struct ScheduleType {
    PABlendData::WrapMode wrapMode = PABlendData::Loop;
    PABlendData::ScheduleMode scheduleMode = PABlendData::Queued;
    // Effective only with a partial joint.
    PABlendData::BlendMode blendMode = PABlendData::Overwrite;
    // A joint of the character's skeleton: only the rotations of it and its descendants are
    // written. Any other name ("null", empty) writes the whole frame.
    std::string jointName;
    // Seconds from now until the state may start.
    double timeOffset = 0.0;
    // Added to the state's first key, taken from its last key.
    double stateTimeOffset = 0.0;
    double stateTrim = 0.0;
    // Length of the fade into this state; negative for the default.
    double transitionLength = -1.0;
    // When positive, the play speed makes one cycle last this long.
    double duration = -1.0;
    double playSpeed = 1.0;
    // The state's world-offset motion is applied as it is during transitions, without the idle
    // re-anchoring.
    bool directPlay = true;
  };

  // One queued scheduling; a null state stands for "PseudoIdle".
  struct ScheduleEntry {
    PABlend* state = nullptr;
    std::vector<double> weights;
    double startTime = 0.0;
    float stateTimeOffset = 0.0f;
    float stateTrim = 0.0f;
    float transitionLength = 0.0f;
    float playSpeed = 1.0f;
    float duration = -1.0f;
    bool directPlay = true;
    int wrapMode = PABlendData::Loop;
    int scheduleMode = PABlendData::Queued;
    int blendMode = PABlendData::Overwrite;
    std::string partialJoint;
    // Its blend data could not be made once already (reported once, tried again each frame).
    bool failedOnce = false;
  };

  // A controller without a character: it keeps its queue and plays into its context, but moves
  // no world offset and reads no character attributes.
  MeCtParamAnimation();
  // The character's controller: neither pointer is owned. The base joint is "base".
  MeCtParamAnimation(AvmPawn* character, MeCtChannelWriter* worldOffsetWriter);
  ~MeCtParamAnimation() override;

  // Appends a state to the queue; a null state is the idle. Empty weights are filled with 1
  // for the first motion, with a warning. A state without motions is refused.
  void schedule(PABlend* state, std::vector<double>& weights, const ScheduleType& options);
  void schedule(PABlend* state, std::vector<double>& weights, PABlendData::WrapMode wrapMode,
                PABlendData::ScheduleMode scheduleMode, PABlendData::BlendMode blendMode,
                const std::string& jointName, bool directPlay, double timeOffset = 0.0,
                double stateTimeOffset = 0.0, double stateTrim = 0.0,
                double transitionLength = -1.0);
  // The weights of parameter point (x, y, z), by the state's dimension.
  void schedule(PABlend* state, PABlendData::WrapMode wrapMode,
                PABlendData::ScheduleMode scheduleMode, PABlendData::BlendMode blendMode,
                const std::string& jointName, bool directPlay, double x, double y, double z,
                double timeOffset = 0.0, double stateTimeOffset = 0.0, double stateTrim = 0.0,
                double transitionLength = -1.0);

  // Replaces the current state's weights: a list of another length is ignored, one whose sum is
  // off 1 by more than 0.1 becomes 1, 0, ..., 0.
  void updateWeights(const std::vector<double>& weights);
  // The current weights again: normalised, with the keys and local time refreshed.
  void updateWeights();
  int getNumWeights() const;
  // Empty without a next state.
  const std::string& getNextStateName() const;
  PABlendData* getCurrentPABlendData() const { return _current.get(); }
  PABlendData* getNextPABlendData() const { return _next.get(); }
  PATransitionManager* getTransitionManager() const { return _transition.get(); }
  const std::deque<ScheduleEntry>& getScheduleQueue() const { return _queue; }
  const std::string& getBaseJointName() const { return _baseJointName; }
  // For the states started from now on.
  void setBaseJointName(const std::string& name) { _baseJointName = name; }
  AvmPawn* getCharacter() const { return _character; }
  // Whether the current, the next or a queued state has that name ("PseudoIdle" for an entry
  // without a state).
  bool hasPABlend(const std::string& name) const;
  // Nothing playing but the idle, nothing next, nothing queued.
  bool isIdle() const;
  // Drops the current and the next state, the transition and the queue; starts nothing.
  void reset();

  bool controller_evaluate(double time, MeFrameData& frame) override;
  SkChannelArray& controller_channels() override { return _channels; }
  double controller_duration() override { return -1.0; }
  const std::string& controller_type() const override;
  // The states' channel maps follow the tree's buffer layout.
  void controller_map_updated() override;

 private:
  void startQueuedStates(double time);
  std::unique_ptr<PABlendData> createBlendData(ScheduleEntry& entry);
  // Binds a blend data's frame blender and tracker to the context; false without a context or
  // when the character's skeleton lacks the base joint.
  bool bindBlendData(PABlendData& data);
  void crossFade(double dt, MeFrameData& frame);
  void scheduleAutomaticTransitions();
  void scheduleIdle(double transitionLength);
  void advanceWorldOffset(const GmMat& delta, GmBuffer<float>& buffer);
  // The character's world offset: the writer's values, else the buffer's.
  GmMat readWorldOffset(const GmBuffer<float>& buffer) const;
  // Hands the offset to the pawn, the writer and the buffer.
  void writeWorldOffset(const GmMat& offset, GmBuffer<float>& buffer);
  bool worldOffsetChannelFits(int k, const GmBuffer<float>& buffer) const;
  void findWorldOffsetChannels();
  // The foot fix of a locomotion state, after the state wrote its pose and moved the world
  // offset by delta.
  void applyFootFix(double dt, const GmMat& delta, GmBuffer<float>& buffer);
  bool footFixWanted() const;
  // The IK tree from the base joint and the buffer indices of its channels; false when the
  // character's skeleton has no base joint.
  bool prepareFootFix();
  void logTransitionWarning() const;
  const std::string& characterName() const;

  // What every evaluation reads comes first: an idle one reads nothing else of the object.
  double _lastTime = 0.0;
  // The last evaluation found the idle playing, no transition and nothing queued, and the
  // states' names as of that revision: until something is scheduled, the controller is reset or
  // a state renamed, an evaluation has nothing to do but keep the time. Saves reading the
  // queue, the blend data and its state every frame (three lines in a crowd).
  unsigned _quietNames = 0;
  bool _quiet = false;
  std::unique_ptr<PATransitionManager> _transition;
  std::unique_ptr<PABlendData> _current;
  std::unique_ptr<PABlendData> _next;
  std::deque<ScheduleEntry> _queue;
  SkChannelArray _channels;
  AvmPawn* _character = nullptr;
  std::string _baseJointName;
  MeCtChannelWriter* _worldOffsetWriter = nullptr;
  // The base joint's rest position on the ground plane, about which deltas turn.
  GmVec _baseGroundOffset;
  // Buffer indices of the world_offset joint's XPos, YPos, ZPos and Quat, -1 when absent.
  int _worldOffsetIndices[4] = {-1, -1, -1, -1};
  // The two poses of a cross-fade.
  GmBuffer<float> _sourceBuffer;
  GmBuffer<float> _destinationBuffer;

  // The foot fix: its IK tree over the character's skeleton (built on first use, dropped when
  // the channel layout changes), the buffer indices of the base's XPos, YPos, ZPos and of each
  // node's Quat (-1 when absent), and the poses handed over and back.
  std::unique_ptr<MeCtIKTreeScenario> _footScenario;
  int _footRootIndices[3] = {-1, -1, -1};
  std::vector<int> _footQuatIndices;
  BodyMotionFrame _footInput;
  BodyMotionFrame _footOutput;
  bool _footFixFailed = false;
};
