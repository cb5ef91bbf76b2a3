#pragma once

#include <array>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "avatera_export.h"
#include "gm/gm_vec.h"
#include "scene/av_general_param.h"
#include "scene/av_pawn.h"
#include "scene/av_standard_controller.h"

class ActionUnit;
class AvFaceDefinition;
class AvMiniBrain;
class Hesk;
class MeController;
class MeCtBreathing;
class MeCtDataReceiver;
class MeCtEyeLid;
class MeCtEyeLidRegulator;
class MeCtFace;
class MeCtMotionPlayer;
class MeCtMotionRecorder;
class MeCtNoiseController;
class MeCtParamAnimation;
class MeCtReachEngine;
class MeCtSaccade;
class MeCtScheduler2;
class SkJoint;
class SkMotion;
class SpeechInterface;

// A new scheduler, unreferenced, that stays active without tracks, named characterName + "_" +
// label + "Schedule" (bob_postureSchedule).
AVATERA_API MeCtScheduler2* create_character_schedule(const char* characterName, const char* label);

// The per-frame half of a character: a pawn with a class type, its standard tree of twenty
// controllers (av_standard_controller.h), its parameter joints, its reach engines and hand
// motions, its settings (voices, lip-sync, pruning), an optional mini brain and the output hooks
// the frame loop runs after each evaluation.
//
// Face channels are extra joints under the skeleton's root, one per viseme and per action-unit
// side (joint kind 1, whose X position in [0, 2] is the weight); the face controller reads them.
// Parameter joints (kind 2: the general parameters and the breathing joints "breathX" and
// "breathY") carry one value each on their X position.
class AVATERA_API AvmCharacter : public AvPawn {
 public:
  // (hand type, motion) pairs, ordered by hand type, then by the motion's identity; a pair is
  // kept once. The motions belong to the asset manager.
  using HandMotionSet = std::set<std::pair<int, SkMotion*>>;
  using FootSteps = std::array<GmVec, 4>;
  using VisemeNameTable = std::map<std::string, std::vector<std::string>>;

  // An empty name and class type.
  AvmCharacter();
  AvmCharacter(const char* name, const std::string& type);
  ~AvmCharacter() override;

  // --- Construction ---

  // Completes a character the scene created: the skeleton (taken, with its world offset and the
  // parameter joints of params), class type, height, face definition, the standard
  // controllers, the steering agent, skeleton streaming with the parameter names, the viseme
  // names, and the controllers' defaults as the character's attributes. params is the scene's
  // registry and is not owned (null for none). 0, or the pawn's non-zero init result with the
  // character only partly set up (no controllers).
  int initCharacter(SkSkeleton* skeleton, AvFaceDefinition* face, GeneralParamMap* params,
                    const std::string& classType);
  // Builds the twenty controllers in their order at the end of the tree root, the reach engines
  // and the breathing joints. A second call rebuilds: the first set leaves the tree and fresh
  // engines replace the old ones, so the character never evaluates two sets.
  virtual void createStandardControllers();
  // The pawn's world offset, then the parameter joints under it and fresh channels.
  int init_skeleton_offset() override;
  // The pawn's setup; any failure is -1.
  int setup() override;
  // Removes the tracks of the schedulers that no longer contribute (see the .cpp); always 0.
  int prune_controller_tree() override;
  // The frame loop's own prune, so that a host that never prunes stays flat: once the tracks
  // have grown by a few since the last time, the same rules remove the finished tracks that
  // nobody outside the schedulers holds (a host keeping a track pointer may still look at it).
  // Between those times it only counts, and allocates nothing.
  void pruneUnreachableTracks();

  // Copies every default attribute of the scene's prototype controllers onto the character and
  // makes the character's controller of the prototype's class observe its copy, so setting the
  // attribute on the character reaches that controller.
  void copyDefaultControllerAttributes();

  // --- The standard controllers (null before they are built) ---

  MeController* getStandardController(AvStandardController slot) const {
    return _standard[static_cast<size_t>(slot)];
  }
  MeCtScheduler2* getPostureScheduler() const;
  MeCtScheduler2* getMotionScheduler() const;
  MeCtScheduler2* getReachScheduler() const;
  MeCtScheduler2* getGrabScheduler() const;
  MeCtScheduler2* getGazeScheduler() const;
  MeCtScheduler2* getConstraintScheduler() const;
  MeCtScheduler2* getHeadScheduler() const;
  MeCtScheduler2* getParamScheduler() const;
  MeCtSaccade* getSaccadeController() const;
  // The body's and the head's parameterized-animation controllers.
  MeCtParamAnimation* getParamAnimationController() const;
  MeCtParamAnimation* getHeadParamAnimationController() const;
  MeCtEyeLidRegulator* getEyelidRegulator() const;
  MeCtNoiseController* getNoiseController() const;
  MeCtMotionPlayer* getMotionPlayer() const;
  MeCtMotionRecorder* getRecorder() const;

  // The controller that writes joint values received from outside over this character's
  // channels; the character holds a counted reference. Null for none.
  void setDataReceiver(MeCtDataReceiver* receiver);
  MeCtDataReceiver* getDataReceiver() const;

  // The character's breathing controller in its tree, or null. The character holds a counted
  // reference beside the tree root's.
  void setBreathingController(MeCtBreathing* controller);
  MeCtBreathing* getBreathingController() const;

  // The face controller and the head scheduler, replaceable by whoever builds a tree of its
  // own; the character holds a counted reference on each (null releases it). Installing a face
  // controller initialises it with the face definition. Without a head scheduler viseme
  // writers are made but not scheduled.
  void setFaceController(MeCtFace* face);
  MeCtFace* getFaceController() const;
  void setHeadScheduler(MeCtScheduler2* scheduler);
  // The soft-eyes controller that moves the lid joints with the eyes: none in the standard tree;
  // whoever adds one to the tree hands it here, and the character holds a counted reference
  // (null releases it).
  void setEyelidController(MeCtEyeLid* eyelid);
  MeCtEyeLid* getEyelidController() const { return _eyelidController; }

  // --- Face definition and face channels ---

  AvFaceDefinition* getFaceDefinition() const { return _faceDefinition.get(); }
  // Keeps a copy of the definition under its name (null changes nothing) and, with a skeleton,
  // builds its face channels. The face joints of an earlier definition stay in the skeleton.
  virtual void setFaceDefinition(AvFaceDefinition* definition);
  // Adds the definition's face joints (action units by number, then visemes by name), finds the
  // face channels, resets what was last sent, refills the viseme name table and re-initialises
  // the face controller. Nothing without a face definition and a skeleton.
  void initFaceChannels();
  // One face joint named after the viseme.
  void addVisemeChannel(const std::string& viseme);
  // One face joint per side of the unit: left, right, then bilateral.
  void addActionUnitChannels(ActionUnit* unit, int number);

  // Indices in the skeleton's channel array of the first and last face channels; -1 for none.
  int getFaceChannelFirst() const { return _faceChannelFirst; }
  int getFaceChannelLast() const { return _faceChannelLast; }
  // The face channels in channel order, and the value last sent for each (-1: not sent yet).
  const std::vector<std::string>& getFaceChannelNames() const { return _faceChannelNames; }
  const std::vector<float>& getLastSentFaceValues() const { return _lastSent; }
  // The next frame sends every face channel again (after the skeleton was set up anew).
  void resetLastSentFaceValues();

  // Names that a viseme request expands to; initFaceChannels fills it.
  const VisemeNameTable& getVisemeNameTable() const;
  // The entries for "_", "F", "OW" and "ALL", each only when missing.
  void addDefaultVisemeNames();
  // The channels a request for name drives: its table entry (possibly none), else the name
  // itself; "au_<n>" of a unit with both sides drives "au_<n>_left" and "au_<n>_right".
  std::vector<std::string> getVisemeChannelNames(const std::string& name) const;

  // --- Viseme writers, all on the head scheduler ---
  // Every written value is scaled once, per channel, by that channel's viseme weight in the
  // face definition (1 for a channel that is no viseme).

  // Holds weight from time on, fading in over blendTime, until a prune or a later writer on the
  // same channel removes it.
  void setViseme(const char* name, float weight, float blendTime, double time);
  // A constant weight from startTime for rampTime seconds (0.05 when not positive).
  void setVisemeBlendRamp(const char* name, double startTime, float weight, float rampTime,
                          float blendIn, float blendOut);
  // keyCount (time, value) pairs at keys[k * stride]; more than two keys are smoothed through a
  // spline when "diphoneSplineCurve" is set. Returns the number of channels the name drives.
  int setVisemeCurve(const char* name, const float* keys, int keyCount, int stride, float blendIn,
                     float blendOut, double startTime);
  // blendKeys: (time offset, weight) twice. Returns the number of channels the name drives.
  int scheduleVisemeWriter(const float* blendKeys, const char* name, float weight, double time);

  // --- Per-frame output, after the tree was evaluated and applied ---

  // Face-channel values that changed since last sent go to the streaming peer and the host
  // listener (blend time 0).
  void forwardVisemes();
  // Every parameter joint's value goes to the host listener, changed or not.
  void forwardChannels();

  // --- Reach, hand motions, steering and locomotion ---

  // Creates the engines missing for the hand joints the skeleton has: types 0 and 2 on the
  // right, 1 and 3 on the left.
  void setupReachEngines();
  // Null when the character has no engine of that type. The engines a tree build renews are
  // made by the first of these calls after it.
  MeCtReachEngine* getReachEngine(int reachType) const;
  const std::map<int, std::unique_ptr<MeCtReachEngine>>& getReachEngines() const;
  // The side's hand joint: the first of its middle finger, index finger and wrist ("r_" or "l_")
  // that the skeleton has as a scriptable joint; null when none.
  SkJoint* findHandJoint(bool left);

  // True when the pair was not there yet / was there.
  bool addReachMotion(int handType, SkMotion* motion);
  bool removeReachMotion(int handType, SkMotion* motion);
  // The index-th pair's motion in set order; null outside the set.
  SkMotion* getReachMotion(int index) const;
  const HandMotionSet& getReachMotionSet() const;
  HandMotionSet& getReachHandMotions() { return movement().reachHandMotions; }
  HandMotionSet& getGrabHandMotions() { return movement().grabHandMotions; }
  HandMotionSet& getReleaseHandMotions() { return movement().releaseHandMotions; }
  HandMotionSet& getPointHandMotions() { return movement().pointHandMotions; }
  // The motion of the first pair of that hand type; null when none.
  static SkMotion* findHandMotion(const HandMotionSet& motions, int handType);

  // The reach type the body reach controller last chose; BML takes it as the default of the
  // next reach. -1 until one is chosen.
  int getCurrentReachType() const { return _currentReachType; }
  void setCurrentReachType(int type) { _currentReachType = type; }
  // Kept by the character's steering agent: each steering step first clears the arrival flag,
  // keeping its value as the flag of the step before, and sets it when the agent reaches its
  // goal.
  void beginSteeringStep() {
    _steeringArrivedBefore = _steeringArrived;
    _steeringArrived = false;
  }
  void setSteeringArrived(bool arrived) { _steeringArrived = arrived; }
  bool steeringArrived() const { return _steeringArrived; }
  bool steeringArrivedBefore() const { return _steeringArrivedBefore; }

  // The unit vector (0, 0, 1) turned about y by the world offset's heading.
  GmVec getFacingDirection();
  // Side 1 is the right foot; any other side the left.
  FootSteps& getFootSteps(int side) { return movement().footSteps[side == 1 ? 1 : 0]; }
  int& getFootStepIndex(int side) { return movement().footStepIndex[side == 1 ? 1 : 0]; }

  // The locomotion blend names start with it; empty means the character's name.
  void setSteerStateNamePrefix(const std::string& prefix) { movement().steerStateNamePrefix = prefix; }
  const std::string& getSteerStateNamePrefix() const;
  // Whether the example-based steering blends exist: all five of the standard configuration,
  // else the four of the minimal one; the agent is told which. False when neither is complete.
  bool checkSteeringConfig();
  // 0 basic, 1 example-based, 2 procedural.
  void setSteerType(int type) { _steerType = type; }
  int getSteerType() const { return _steerType; }
  // The points of the last "steer move" (three floats each, scene units), for drawing.
  std::vector<float>& getSteerPathList() { return movement().steerPathList; }

  // The skeleton as .sk text scaled by the factor: 0, or -1 when the file cannot be written.
  int writeSkeleton(const std::string& fileName, double scale);
  // Logs the joint's name indented by depth, then its children's at depth + 1.
  void printJointHierarchy(SkJoint* joint, int depth);

  // --- Settings ---

  // The back-ends come from the scene's speech manager and are not owned; null for none.
  void setSpeechBackend(SpeechInterface* backend) { _speech = backend; }
  SpeechInterface* getSpeechBackend() const { return _speech; }
  void setSpeechBackupBackend(SpeechInterface* backend) { _speechBackup = backend; }
  SpeechInterface* getSpeechBackupBackend() const { return _speechBackup; }

  // Mirrors of the character's "visemecurve", "visemetimedelay" and "diphoneSplineCurve".
  void setUseVisemeCurves(bool use) { _useVisemeCurves = use; }
  bool isUseVisemeCurves() const { return _useVisemeCurves; }
  // Seconds added to the time of every viseme.
  void setVisemeTimeOffset(float seconds) { _visemeTimeOffset = seconds; }
  float getVisemeTimeOffset() const { return _visemeTimeOffset; }
  void setDiphoneSplineCurve(bool spline) { _diphoneSplineCurve = spline; }
  bool isDiphoneSplineCurve() const { return _diphoneSplineCurve; }
  // Mirrors of "useDiphone", "diphoneScale" and "diphoneSmoothWindow" (below 0: no smoothing).
  void setUseDiphone(bool use) { _useDiphone = use; }
  bool isUseDiphone() const { return _useDiphone; }
  void setDiphoneScale(float scale) { _diphoneScale = scale; }
  float getDiphoneScale() const { return _diphoneScale; }
  void setDiphoneSmoothWindow(float window) { _diphoneSmoothWindow = window; }
  float getDiphoneSmoothWindow() const { return _diphoneSmoothWindow; }
  // Lip-sync settings the speech side reads: seconds the audio starts after the visemes are
  // scheduled, the scale of the speech visemes' weights, whether phoneme timings become viseme
  // shapes with a plateau, and the shortest viseme (seconds) that speech keeps.
  void setSoundDelay(float seconds) { _soundDelay = seconds; }
  float getSoundDelay() const { return _soundDelay; }
  void setVisemeMagnitude(float magnitude) { _visemeMagnitude = magnitude; }
  float getVisemeMagnitude() const { return _visemeMagnitude; }
  void setVisemePlateau(bool plateau) { _visemePlateau = plateau; }
  bool isVisemePlateau() const { return _visemePlateau; }
  void setMinVisemeTime(float seconds) { _minVisemeTime = seconds; }
  float getMinVisemeTime() const { return _minVisemeTime; }
  // Whether the controller tree is pruned after each BML request.
  void setAutomaticPruning(bool on) { _automaticPruning = on; }
  bool isAutomaticPruning() const { return _automaticPruning; }

  void setSoftEyes(bool on) { _softEyes = on; }
  bool isSoftEyes() const { return _softEyes; }

  // --- Behaviour hooks ---

  // Owned; replacing a brain deletes the previous one. Null for none.
  void setMiniBrain(std::unique_ptr<AvMiniBrain> brain);
  AvMiniBrain* getMiniBrain() const { return _miniBrain.get(); }
  // Not owned.
  virtual void setHesk(Hesk* hesk);
  virtual Hesk* getHesk() const { return _hesk; }

 private:
  // The prune rules over every scheduler; only over tracks nobody outside holds when asked.
  void pruneSchedules(bool unreachableOnly);
  // The track count after the last automatic prune.
  int _tracksAfterPrune = 0;
  // Whether a tree build copies the controllers' defaults; initCharacter copies them itself,
  // after the rest of the character is set up.
  bool _copyDefaultsAfterBuild = true;
  // The weight a channel's writer value is scaled by.
  float visemeWeightFactor(const std::string& channel) const;
  // A face joint under the root; false (with a log line naming what) when it cannot be added.
  bool addFaceJoint(const std::string& name, const char* what, const std::string& label);
  // The tree root's buffer index of face channel k, or -1.
  int faceChannelBufferIndex(size_t k);

  // Holds a counted reference on the controller in the slot, releasing the previous one.
  void holdStandard(AvStandardController slot, MeController* controller);
  // Takes the built set out of the tree and drops the character's references.
  void releaseStandardControllers();
  // "breathX" and "breathY" under the root, unless the skeleton has them already.
  void addBreathingJoints();
  void addParameterJoints();
  void createReachEngine(int reachType, SkJoint* handJoint);
  // Fresh engines for the sides the skeleton has hands for.
  void renewReachEngines();
  void renewReachEnginesIfDue() const;

  // What reaching, hand motions and steering keep: most characters of a crowd never reach or
  // steer, so it is made at its first use.
  struct Movement {
    HandMotionSet reachMotions;
    HandMotionSet reachHandMotions;
    HandMotionSet grabHandMotions;
    HandMotionSet releaseHandMotions;
    HandMotionSet pointHandMotions;
    std::map<int, std::unique_ptr<MeCtReachEngine>> reachEngines;
    std::string steerStateNamePrefix;
    std::vector<float> steerPathList;
    FootSteps footSteps[2];
    int footStepIndex[2] = {0, 0};
  };
  Movement& movement();

  std::array<MeController*, kAvStandardControllerCount> _standard{};
  MeCtEyeLid* _eyelidController = nullptr;
  std::unique_ptr<AvFaceDefinition> _faceDefinition;
  int _faceChannelFirst = -1;
  int _faceChannelLast = -1;
  // Every face channel in channel order, its place among the tree's channels (-1 until found)
  // and the value last sent for it.
  std::vector<std::string> _faceChannelNames;
  std::vector<int> _faceTreeChannels;
  std::vector<float> _lastSent;
  // Every character's table is one of three alike for all (empty, the defaults only, the
  // action units' and the defaults), so it is shared: null is the empty one.
  const VisemeNameTable* _visemeNames = nullptr;
  GeneralParamMap* _generalParameters = nullptr;
  std::unique_ptr<Movement> _movement;
  // False from a tree build until the engines it renews are made.
  bool _reachEnginesRenewed = true;
  int _steerType = 0;
  int _currentReachType = -1;
  bool _steeringArrived = false;
  bool _steeringArrivedBefore = false;

  SpeechInterface* _speech = nullptr;
  SpeechInterface* _speechBackup = nullptr;
  bool _useVisemeCurves = false;
  float _visemeTimeOffset = 0.0f;
  bool _diphoneSplineCurve = false;
  bool _useDiphone = false;
  float _diphoneScale = 1.0f;
  float _diphoneSmoothWindow = -1.0f;
  float _soundDelay = 0.0f;
  float _visemeMagnitude = 1.0f;
  bool _visemePlateau = true;
  float _minVisemeTime = 0.0f;
  bool _automaticPruning = true;
  bool _softEyes = false;

  std::unique_ptr<AvMiniBrain> _miniBrain;
  Hesk* _hesk = nullptr;
};
