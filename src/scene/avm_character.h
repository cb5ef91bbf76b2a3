#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "scene/av_pawn.h"

class ActionUnit;
class AvFaceDefinition;
class AvMiniBrain;
class MeCtBreathing;
class MeCtDataReceiver;
class MeCtFace;
class MeCtScheduler2;

// The per-frame half of a character: a pawn with a class type, an optional mini brain, its
// face (face definition, face channels, viseme writers) and the output the frame loop runs
// after each evaluation.
//
// Face channels are extra joints under the skeleton's root, one per viseme and per action-unit
// side (joint kind 1, whose X position in [0, 2] is the weight); the face controller reads them.
// Parameter joints (kind 2, the breathing joints among them) carry general values on their X
// position.
class AvmCharacter : public AvPawn {
 public:
  using VisemeNameTable = std::map<std::string, std::vector<std::string>>;

  AvmCharacter(const char* name, const std::string& type);
  ~AvmCharacter() override;

  // Owned; null for none.
  void setMiniBrain(std::unique_ptr<AvMiniBrain> brain);
  AvMiniBrain* getMiniBrain() const { return _miniBrain.get(); }

  // The controller that writes joint values received from outside over this character's
  // channels; the character holds a counted reference. Null for none.
  void setDataReceiver(MeCtDataReceiver* receiver);
  MeCtDataReceiver* getDataReceiver() const { return _dataReceiver; }

  // The character's breathing controller in its tree, or null. The character holds a counted
  // reference beside the tree root's.
  void setBreathingController(MeCtBreathing* controller);
  MeCtBreathing* getBreathingController() const { return _breathingController; }

  // The face controller and the head scheduler of the character's controller tree; whoever
  // builds the tree installs them here and the character holds a counted reference on each
  // (null releases it). Installing a face controller initialises it with the face definition.
  // Without a head scheduler viseme writers are made but not scheduled.
  void setFaceController(MeCtFace* face);
  MeCtFace* getFaceController() const { return _faceController; }
  void setHeadScheduler(MeCtScheduler2* scheduler);
  MeCtScheduler2* getHeadScheduler() const { return _headScheduler; }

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
  const VisemeNameTable& getVisemeNameTable() const { return _visemeNames; }
  // The entries for "_", "F", "OW" and "ALL", each only when missing.
  void addDefaultVisemeNames();
  // The channels a request for name drives: its table entry (possibly none), else the name
  // itself; "au_<n>" of a unit with both sides drives "au_<n>_left" and "au_<n>_right".
  std::vector<std::string> getVisemeChannelNames(const std::string& name) const;

  // Mirrors of the character's "visemecurve", "visemetimedelay" and "diphoneSplineCurve".
  void setUseVisemeCurves(bool use) { _useVisemeCurves = use; }
  bool isUseVisemeCurves() const { return _useVisemeCurves; }
  // Seconds added to the time of every viseme writer.
  void setVisemeTimeOffset(float seconds) { _visemeTimeOffset = seconds; }
  float getVisemeTimeOffset() const { return _visemeTimeOffset; }
  void setDiphoneSplineCurve(bool spline) { _diphoneSplineCurve = spline; }
  bool isDiphoneSplineCurve() const { return _diphoneSplineCurve; }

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

 private:
  // The weight a channel's writer value is scaled by.
  float visemeWeightFactor(const std::string& channel) const;
  // A face joint under the root; false (with a log line naming what) when it cannot be added.
  bool addFaceJoint(const std::string& name, const char* what, const std::string& label);
  // The tree root's buffer index of face channel k, or -1.
  int faceChannelBufferIndex(size_t k);

  std::unique_ptr<AvMiniBrain> _miniBrain;
  MeCtDataReceiver* _dataReceiver = nullptr;
  MeCtBreathing* _breathingController = nullptr;
  MeCtFace* _faceController = nullptr;
  MeCtScheduler2* _headScheduler = nullptr;

  std::unique_ptr<AvFaceDefinition> _faceDefinition;
  int _faceChannelFirst = -1;
  int _faceChannelLast = -1;
  // Every face channel in channel order, its place among the tree's channels (-1 until found)
  // and the value last sent for it.
  std::vector<std::string> _faceChannelNames;
  std::vector<int> _faceTreeChannels;
  std::vector<float> _lastSent;
  VisemeNameTable _visemeNames;
  bool _useVisemeCurves = false;
  float _visemeTimeOffset = 0.0f;
  bool _diphoneSplineCurve = false;
};
