#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "avatera_export.h"
#include "gm/av_referable.h"
#include "gm/gm_triangle.h"
#include "gm/gm_vec.h"
#include "skeleton/sk_motion.h"

class AvMotionEvent;
class SkMotion;

// A triangle of a 2-D state: corner a belongs to motion1, b to motion2, c to motion3. The
// corners are copies of the motions' parameters when the triangle was added.
struct AVATERA_API TriangleInfo {
  GmTriangle triangle;
  std::string motion1, motion2, motion3;
};

// A tetrahedron of a 3-D state, corner a belonging to motion1 up to d to motion4; corners are
// copies, as for triangles.
struct AVATERA_API TetrahedronInfo {
  GmVec a, b, c, d;
  std::string motion1, motion2, motion3, motion4;
};

// The data of one parameterized-animation state: example motions blended with one weight per
// motion, the key times that line the motions up (key k of every motion marks the same moment
// of the blended cycle), and what turns one to three parameters into weights and back. It
// holds no playback state, so any number of playing instances read one state.
//
// A weight list always has one entry per motion, indexed like the motion list. The weight
// operations allocate nothing once the caller's list has held one entry per motion, so a
// controller can call them every frame.
class AVATERA_API PABlend : public AvReferable {
 public:
  using EventList = std::vector<std::pair<AvMotionEvent*, int>>;

  PABlend();
  explicit PABlend(const std::string& name);
  // Copies the name, the same motion objects, keys, world-offset flag, type, parameters and
  // simplices; not the events. Scale and inverse scale start afresh, as in a new state.
  explicit PABlend(const PABlend* other);
  PABlend(const PABlend&) = delete;
  PABlend& operator=(const PABlend&) = delete;
  // Deletes the events; the motions belong to the asset store.
  virtual ~PABlend();

  // Weights of the motions for a parameter point. Each form refuses (false, weights untouched)
  // a state of another type (2, 1 and 0 respectively) or a coordinate that is not finite.
  // 1-D: interpolates between the two motions whose parameters enclose x, clamping outside.
  // 2-D: barycentric weights in the first triangle containing the point, else of the nearest
  // point of the nearest triangle edge in normalised coordinates; true even without triangles
  // ("Not inside triangle." is logged and the weights are untouched).
  // 3-D: coordinates in the first tetrahedron containing the point, else of the nearest point
  // of the nearest tetrahedron; false for a tetrahedron naming a motion the state lacks.
  virtual bool getWeightsFromParameters(double x, double y, double z,
                                        std::vector<double>& weights);
  virtual bool getWeightsFromParameters(double x, double y, std::vector<double>& weights);
  virtual bool getWeightsFromParameters(double x, std::vector<double>& weights);
  // The parameter point of a weight list: the weighted sum of the motions' parameters (no
  // normalisation). In 2-D and 3-D a single positive weight gives that motion's parameters
  // whatever its value, and no positive weight leaves the out-arguments alone. Missing
  // weights count as 0.
  virtual void getParametersFromWeights(float& x, float& y, float& z,
                                        const std::vector<double>& weights);
  virtual void getParametersFromWeights(float& x, float& y, const std::vector<double>& weights);
  virtual void getParametersFromWeights(float& x, const std::vector<double>& weights);
  virtual int getNumMotions() const;
  // The key count of the first motion; 0 without motions.
  virtual int getNumKeys() const;

  const std::string& getName() const { return _stateName; }
  void setName(const std::string& name);
  // Moves whenever any state is renamed, so that whoever keeps what a state's name told it
  // (that it is the idle) knows to look again.
  static unsigned namesRevision() { return _namesRevision.load(std::memory_order_relaxed); }

  // Motions and keys: parallel lists, one entry per motion.
  const std::vector<SkMotion*>& getMotions() const { return _motions; }
  const std::vector<std::vector<double>>& getKeys() const { return _keys; }
  // Index of the first motion of exactly this name; -1, with a warning, when none.
  int getMotionId(const std::string& name) const;
  // Empty for an index outside the motion list.
  const std::string& getMotionName(int index) const;
  // Key k of the named motion; 0, with a log line, for a motion or key the state lacks.
  double getMotionKey(const std::string& name, int k) const;
  // A time before the motion's first key moves one motion length on; otherwise unchanged.
  double getLocalTime(double time, int index) const;
  // The time with its whole motion cycles removed; unchanged for a motion of length 0.
  double getMotionTime(double time, int index) const;

  // The state takes ownership of the event on success and binds it to the named motion's
  // index. Without such a motion it logs and returns false; the event stays the caller's.
  bool addEventToMotion(const std::string& motionName, AvMotionEvent* event);
  const EventList& getEvents() const { return _events; }
  // Moves whenever events are added or deleted, so that a playing state's queue of them
  // (PATimeManager) knows to reload.
  unsigned eventsRevision() const { return _eventsRevision; }

  // Set (or append when no motion of the name has a parameter slot) the named motion's
  // parameters, after setting the type to 0, 1 or 2, then derive the normalisation again.
  void setParameter(const std::string& name, double x);
  void setParameter(const std::string& name, double x, double y);
  void setParameter(const std::string& name, double x, double y, double z);
  // Set the type like setParameter, then read the named motion's parameters; the out-arguments
  // keep their values when the motion or its parameters are missing.
  void getParameter(const std::string& name, double& x);
  void getParameter(const std::string& name, double& x, double& y);
  void getParameter(const std::string& name, double& x, double& y, double& z);
  // Drops the parameter slot at the named motion's index; the motion stays.
  void removeParameter(const std::string& name);
  int getNumParameters() const { return int(_parameters.size()); }
  const std::vector<GmVec>& getParameters() const { return _parameters; }
  // Parameters of the first motion of that name; (0, 0, 0) when it has none.
  GmVec getVec(const std::string& name) const;
  GmVec getVec(int index) const;
  // Index of the smallest (largest) component; the first on ties, -1 without parameters. The
  // search starts at 9999 (-9999), so components beyond are never reported.
  int getMinVecX() const { return extremeVec(0, false); }
  int getMinVecY() const { return extremeVec(1, false); }
  int getMinVecZ() const { return extremeVec(2, false); }
  int getMaxVecX() const { return extremeVec(0, true); }
  int getMaxVecY() const { return extremeVec(1, true); }
  int getMaxVecZ() const { return extremeVec(2, true); }
  // 0 for one parameter, 1 for two, 2 for three; -1 until set.
  int getType() const { return _type; }
  void setType(int type) { _type = type; }
  // Per-axis factors that make the parameters of each axis span 1, and their inverses.
  const GmVec& getScale() const { return _scale; }
  const GmVec& getInverseScale() const { return _inverseScale; }

  bool getIncrementWorldOffsetY() const { return _incrementWorldOffsetY; }
  void setIncrementWorldOffsetY(bool flag) { _incrementWorldOffsetY = flag; }

  // Triangles, found by their three motion names in any order. Names need not be motions of
  // the state: a corner of an unknown name is (0, 0, 0). A duplicate is refused with a log line.
  void addTriangle(const std::string& m1, const std::string& m2, const std::string& m3);
  int getTriangleIndex(const std::string& m1, const std::string& m2, const std::string& m3) const;
  void removeTriangle(const std::string& m1, const std::string& m2, const std::string& m3);
  // Every triangle naming the motion; the others keep their order.
  void removeTriangles(const std::string& name);
  int getNumTriangles() const { return int(_triangles.size()); }
  // A default triangle for an index outside the list.
  const GmTriangle& getTriangle(int index) const;
  const std::vector<TriangleInfo>& getTriangles() const { return _triangles; }

  void addTetrahedron(const std::string& m1, const std::string& m2, const std::string& m3,
                      const std::string& m4);
  int getTetrahedronIndex(const std::string& m1, const std::string& m2, const std::string& m3,
                          const std::string& m4) const;
  void removeTetrahedron(const std::string& m1, const std::string& m2, const std::string& m3,
                         const std::string& m4);
  void removeTetrahedrons(const std::string& name);
  int getNumTetrahedrons() const { return int(_tetrahedrons.size()); }
  const std::vector<TetrahedronInfo>& getTetrahedrons() const { return _tetrahedrons; }
  // Tetrahedrons are given by scripts; nothing is built automatically.
  void buildTetrahedron() {}

  // Distance from point to the segment a-b, with the segment's nearest point in closest.
  static float getMinimumDist(const GmVec& point, const GmVec& a, const GmVec& b, GmVec& closest);
  // Nearest point of the triangle a, b, c to p.
  static GmVec closestPointOnTriangle(const GmVec& p, const GmVec& a, const GmVec& b,
                                      const GmVec& c);

 protected:
  // The motion list and its parallel key list; subclasses keep the parameter list in step.
  std::vector<SkMotion*>& motions() { return _motions; }
  std::vector<std::vector<double>>& keys() { return _keys; }
  // Adds the motion at the end of the motion list, held while the state has it.
  void appendMotion(SkMotion* motion);
  // Removes motion index's entries from the motion, key and event lists: its events are
  // deleted and later events move down with their motions.
  void eraseMotionAt(int index);
  // Scan each motion's keys and add its length wherever a key falls before the previous one,
  // so that key times increase along the list even when the cycle wraps past the end.
  void unwrapKeys();
  // Counted as a change of the events.
  EventList& events() {
    ++_eventsRevision;
    return _events;
  }
  std::vector<GmVec>& parameters() { return _parameters; }

 private:
  void deriveScale();
  int extremeVec(int axis, bool largest) const;
  // Index of the motion owning parameter slot of that name, or -1 (no warning).
  int parameterIndex(const std::string& name) const;
  void storeParameter(const std::string& name, const GmVec& value);
  // The weights list sized to the motion count and cleared.
  void clearWeights(std::vector<double>& weights) const;
  // Writes weight to the named motion; nothing for a name the state lacks.
  void addNamedWeight(std::vector<double>& weights, const std::string& name, double weight) const;
  // Barycentric coordinates of p in the tetrahedron; false for a degenerate one.
  bool tetrahedronCoordinates(const GmVec& a, const GmVec& b, const GmVec& c, const GmVec& d,
                              double px, double py, double pz, double out[4]);
  // The motion indices of the tetrahedron's corners; false when one is missing.
  bool tetrahedronMotions(const TetrahedronInfo& tetrahedron, int ids[4]) const;

  std::string _stateName;
  // Held (SkMotion) while in the state, so that a motion removed from the assets plays on in a
  // state that has it.
  std::vector<SkMotion*> _motions;
  std::vector<SkMotionHold> _holds;  // parallel to _motions
  std::vector<std::vector<double>> _keys;
  bool _incrementWorldOffsetY = false;
  int _type = -1;
  std::vector<GmVec> _parameters;
  GmVec _scale{1.0f, 1.0f, 1.0f};
  GmVec _inverseScale{0.0f, 0.0f, 0.0f};
  std::vector<TriangleInfo> _triangles;
  std::vector<TetrahedronInfo> _tetrahedrons;
  std::string _emptyName;
  EventList _events;  // owned events
  unsigned _eventsRevision = 0;

  // Kept between 3-D weight calls so that solving a tetrahedron allocates nothing.
  struct TetrahedronSolver;
  std::unique_ptr<TetrahedronSolver> _solver;

  static std::atomic<unsigned> _namesRevision;
};
