#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "avatera_export.h"
#include "gm/gm_mat.h"
#include "gm/gm_vec.h"
#include "gm/gm_vec2.h"
#include "synthesis/pa_blend.h"

class AvMotion;
class AvMotionEvent;
class GmLines;
class GmSnColorSurf;
class MotionAnalysis;
class SkJoint;
class SkSkeleton;
template <class T>
class GmSnShape;

// The form of a parameterized-animation state that scripts and the blend manager build: motions
// are added by name from the asset store, key times come as correspondence points, events and
// key tags are attached to motions, and the whole state can be written back as a script that
// rebuilds it. The subclasses fix the dimension of the parameter space.
//
// Motions, key lists, parameters and key-tag maps are parallel lists with one entry per motion.
class AVATERA_API AvAnimationBlend : public PABlend {
 public:
  // Tag name to its key times, per tag type.
  using KeyTagMap = std::map<int, std::map<std::string, std::vector<double>>>;

  using SurfaceList = std::vector<GmSnColorSurf*>;
  using LinesList = std::vector<GmSnShape<GmLines>*>;

  AvAnimationBlend();
  explicit AvAnimationBlend(const std::string& name);
  // Releases the visualisation's shapes and surfaces.
  ~AvAnimationBlend() override;

  // The name of motion index; empty outside the motion list.
  virtual std::string getMotion(int index) const;
  virtual int getNumCorrespondencePoints() const { return getNumKeys(); }
  // A copy of motion index's keys; empty outside the list.
  virtual std::vector<double> getCorrespondencePoints(int index) const;
  // Key key of motion motion becomes value and the keys are unwrapped; nothing for an index
  // outside the state's keys.
  virtual void setCorrespondencePoints(int motion, int key, double value);
  // The base class only reports a name the asset store lacks; the dimension classes remove.
  virtual void removeMotion(const std::string& name);
  // An enabled event bound to the named motion; discarded with a log line without one.
  virtual void addEvent(const std::string& motionName, double time, const std::string& type,
                        const std::string& parameters, bool onceOnly);
  // Deletes event index; nothing outside the list.
  virtual void removeEvent(int index);
  // Null outside the list.
  virtual AvMotionEvent* getEvent(int index) const;
  virtual void removeAllEvents();
  virtual int getNumEvents() const { return int(getEvents().size()); }
  // "0D" to "3D" from the named constructors of the dimension classes, else empty.
  virtual std::string getDimension() const { return _dimension; }
  // Python text that recreates the state through the scene's blend manager: its motions with
  // their alignment, parameters, correspondence points and simplices (not its events, key
  // tags, blend skeleton or world-offset flag). Only the comment header and the alignments
  // for a state of no dimension class.
  virtual std::string saveToString();

  // Appends the motion of that name from the asset store, with keys spread over its length
  // (as many as the first motion has), an empty key-tag map and parameters (0, 0, 0). False,
  // with a log line, when the store has no such motion.
  bool addSkMotion(const std::string& name);
  // Removes the first motion of that name with its parameters, keys, key tags and events.
  void removeSkMotion(const std::string& name);
  // The state's first motion of that name; null, with a log line, when none.
  SkMotion* getSkMotion(const std::string& name) const;

  // Adds one key to every motion, point i to motion i; names must list the state's motions in
  // their order. Keys are inserted where the first motion's keys reach the first point.
  void addCorrespondencePoints(const std::vector<std::string>& motionNames,
                               const std::vector<double>& points);
  void removeCorrespondencePoints(int key);
  // Replaces motion index's key times as they are, without unwrapping; nothing outside the
  // motion list.
  void setMotionKeys(int motion, std::vector<double> motionKeys);
  // Gives every motion without keys the keys 0 and its length; runs once per state. True.
  bool validateState();
  bool isValidated() const { return _validated; }

  // Appends value to the tag's key times in the named motion's map; nothing without it.
  void addKeyTagValue(const std::string& motionName, int tagType, const std::string& tagName,
                      double value);
  // Null when the state has no such motion.
  KeyTagMap* getKeyTagMap(const std::string& motionName);

  // Kept only when the asset store has a skeleton of that name.
  void setBlendSkeleton(const std::string& name);
  std::string getBlendSkeleton() const { return _blendSkeleton; }

  // Visualisation: diagnostic drawings made while a state is authored, built as data for the
  // host's viewer and held in the lists below (each list holds one reference on each shape).
  // Nothing here changes the state's motions, keys or weights.
  //
  // Parameter surfaces: slices of the parameter space (planes of constant z, "flat", or shells
  // around the origin, "curve") coloured by how much the weights differ from their neighbours'
  // ("smooth") or by how far the parameters computed back from the weights lie from the point
  // ("error"). New surfaces join the list of their kind, and every surface of that list is
  // recoloured. Meant for 3-D states; others are warned about and go on.
  void buildVisSurfaces(const std::string& errorType, const std::string& surfaceType,
                        int numSegments, int resolution);
  // Appends surfaces of resolution x resolution vertices covering the parameters: without
  // segments one, otherwise numSegments + 1 from the lowest to the highest. Nothing for
  // another type, a state without parameters, negative segments, a resolution below 1, or
  // more than 2^24 vertices in all (logged).
  void createErrorSurfaces(const std::string& surfaceType, const GmVec& centre, int numSegments,
                           int resolution, SurfaceList& list);
  // A new grid surface in the plane z = height from min toward max; the step is the extent
  // over the resolution, so the last row and column stop one step short of max. The caller
  // owns it. Null, with a log line, for a resolution below 1 or above 4096.
  static GmSnColorSurf* createFlatSurface(float height, int resolution, const GmVec2& min,
                                          const GmVec2& max);
  // A grid surface on the sphere of that radius: rows by phi (about +y from +z toward +x),
  // columns by theta (from +y); each range is (start, span) in radians.
  static GmSnColorSurf* createCurveSurface(float radius, int resolution, const GmVec& centre,
                                           const GmVec2& thetaRange, const GmVec2& phiRange);
  // Recolour a surface through this state's (virtual) weight operations; the vector is unused.
  void updateSmoothSurface(GmSnColorSurf* surface);
  void updateErrorSurace(GmSnColorSurf* surface, const GmVec& unused);
  SurfaceList& getErrorSurfaces() { return _errorSurfaces; }
  SurfaceList& getSmoothSurfaces() { return _smoothSurfaces; }

  // Motion plots of the state's motions, posed on their connected skeleton, or else connected
  // (for good) to the asset store's skeleton of the named character. Refused, with a log line,
  // for a motion the state lacks, one of fewer than 3 frames or one that cannot be connected.
  // Face and finger joints are left out.
  //
  // One lines shape per frame interval but the first and last: a segment per joint from its
  // position to the next, coloured where its speed jumps against its mean over the window.
  bool createMotionVectorFlow(const std::string& motionName, const std::string& characterName,
                              float threshold, unsigned smoothWindow, bool clearAll);
  void clearMotionVectorFlow();
  // A stick figure at each of intervals + 1 evenly spread times (at least 3, at most 10001).
  bool plotMotion(const std::string& motionName, const std::string& characterName,
                  unsigned intervals, bool clearAll, bool randomColor);
  bool plotMotionFrameTime(const std::string& motionName, const std::string& characterName,
                           float time, bool randomColor);
  // The joint's path from start to end (an end of 0 or less meaning the motion's end) at
  // 60 Hz, at most 10^6 samples.
  bool plotMotionJointTrajectory(const std::string& motionName, const std::string& characterName,
                                 const std::string& jointName, float startTime, float endTime,
                                 bool randomColor);
  void clearPlotMotion();
  LinesList& getVectorFlowGmSnLines() { return _vectorFlowLines; }
  LinesList& getPlotMotionGmSnLines() { return _plotMotionLines; }
  // The joints the last plot left out.
  const std::vector<SkJoint*>& getExcludedJoints() const { return _excludedJoints; }

  // Where the viewer places the plots: a turn about y with a translation, either the named
  // character's heading and position (nothing when the scene has no such character) or the
  // angle (radians) and offset given.
  void setChrPlotMotionTransform(const std::string& characterName);
  void setPlotMotionTransform(const GmVec& offset, float angle);
  const GmMat& getPlotMotionTransform() const { return _plotMotionTransform; }
  void clearPlotMotionTransform();
  void setChrPlotVectorFlowTransform(const std::string& characterName);
  void setPlotVectorFlowTransform(const GmVec& offset, float angle);
  const GmMat& getPlotVectorFlowTransform() const { return _vectorFlowTransform; }
  void clearPlotVectorFlowTransform();

  // Replaces the state's motion analysis by one of the named motions (found in the state under
  // prefix + name) on the named skeleton. The base joint is always "base"; the name given is
  // not used. False, with no analysis left, when the analysis cannot be built.
  bool buildMotionAnalysis(const std::string& skeletonName, const std::string& baseJointName,
                           const std::vector<std::string>& motionNames, const std::string& prefix);
  // Null before the first successful build.
  MotionAnalysis* getMotionAnalysis() const { return _motionAnalysis.get(); }

 protected:
  AvAnimationBlend(const std::string& name, const std::string& dimension);
  // The shared removal of the dimension classes: reports a name the asset store lacks, then
  // removes the state's motion of that name in any case.
  void removeMotionFromState(const std::string& name);
  // Which dimension class wrote the script: 0 to 3, or -1 for a state of no such class.
  virtual int scriptDimension() const { return -1; }
  // Pieces of the script export. The variable of a state named name: the name with "State"
  // appended, at signs dropped and dots spelt "dot" ("walk.fast" gives "walkdotfastState"),
  // made a Python name.
  static std::string scriptVariable(const std::string& name);
  // The comment lines, the blend manager and the alignment of every aligned motion.
  std::string scriptHeader() const;
  // One "points<k>" list per key, added to the state held in the variable.
  std::string scriptCorrespondencePoints(const std::string& variable) const;

 private:
  // The named motion ready for posing, or null after the operation's message.
  AvMotion* plottableMotion(const std::string& motionName, const std::string& characterName,
                            const char* operation);
  void excludeJoints(SkSkeleton* skeleton);
  bool isExcluded(const SkJoint* joint) const;
  // Poses the motion's skeleton at time from the motion's first key; `always` recomputes
  // every global matrix, otherwise only stale ones.
  static void pose(AvMotion* motion, double time, bool always);
  void addStickFigure(SkSkeleton* skeleton, GmLines& lines) const;
  void releaseVisualisation();

  std::string _dimension;
  std::string _blendSkeleton;
  bool _validated = false;
  SurfaceList _errorSurfaces;
  SurfaceList _smoothSurfaces;
  std::vector<KeyTagMap> _keyTags;
  GmMat _plotMotionTransform;
  GmMat _vectorFlowTransform;
  LinesList _vectorFlowLines;
  LinesList _plotMotionLines;
  std::vector<SkJoint*> _excludedJoints;
  std::unique_ptr<MotionAnalysis> _motionAnalysis;
};

// Motions without parameters, for example one idle cycle.
class AVATERA_API AvAnimationBlend0D : public AvAnimationBlend {
 public:
  AvAnimationBlend0D() = default;
  explicit AvAnimationBlend0D(const std::string& name) : AvAnimationBlend(name, "0D") {}
  void removeMotion(const std::string& name) override { removeMotionFromState(name); }
  virtual bool addMotion(const std::string& name) { return addSkMotion(name); }

 protected:
  int scriptDimension() const override { return 0; }
};

class AVATERA_API AvAnimationBlend1D : public AvAnimationBlend {
 public:
  AvAnimationBlend1D() = default;
  explicit AvAnimationBlend1D(const std::string& name) : AvAnimationBlend(name, "1D") {}
  void removeMotion(const std::string& name) override { removeMotionFromState(name); }
  virtual bool addMotion(const std::string& name, float x);

 protected:
  int scriptDimension() const override { return 1; }
};

class AVATERA_API AvAnimationBlend2D : public AvAnimationBlend {
 public:
  AvAnimationBlend2D() = default;
  explicit AvAnimationBlend2D(const std::string& name) : AvAnimationBlend(name, "2D") {}
  // Also removes every triangle naming the motion.
  void removeMotion(const std::string& name) override;
  virtual bool addMotion(const std::string& name, float x, float y);

 protected:
  int scriptDimension() const override { return 2; }
};

class AVATERA_API AvAnimationBlend3D : public AvAnimationBlend {
 public:
  AvAnimationBlend3D() = default;
  explicit AvAnimationBlend3D(const std::string& name) : AvAnimationBlend(name, "3D") {}
  // Also removes every tetrahedron naming the motion.
  void removeMotion(const std::string& name) override;
  virtual bool addMotion(const std::string& name, float x, float y, float z);

 protected:
  int scriptDimension() const override { return 3; }
};

// How many parameters address the state's weights: 0 for a 0-D state, 1 to 3 for the other
// dimension classes (3 for a motion blend base), and for a state of no dimension class the
// parameter type it was given (1 to 3); -1 when it has none.
AVATERA_API int avBlendParameterCount(const PABlend* state);
