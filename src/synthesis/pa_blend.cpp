/*
 * Holds the motions of a blend state with their key times, events and parameter points, and
 * converts between a parameter value and one weight per motion. Motions, keys and parameters are
 * lists matched by index, while triangles and tetrahedrons name their motions and copy the corner
 * points when they are added, so parameters have to be set first. The parameter setter or getter
 * called last fixes the dimension, and only the weight lookup of that dimension answers. One
 * dimension interpolates between neighbours, two search the triangles and three the tetrahedrons;
 * a query outside them is moved to a nearest point, measured with the factors from deriveScale.
 */
#include "synthesis/pa_blend.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "gm/gm_linear_algebra.h"
#include "gm/kcom_log.h"
#include "skeleton/av_motion_event.h"
#include "skeleton/sk_motion.h"
#include "synthesis/parameter_manager.h"

namespace {

// Coordinates this close to 0 count as 0, so that a point on a face, an edge or a corner of a
// tetrahedron is inside it despite rounding.
constexpr double kCoordinateSnap = 0.00001;

// The components of v multiplied (or divided) per axis by those of factors.
GmVec scaled(const GmVec& v, const GmVec& factors) {
  return GmVec(v.x * factors.x, v.y * factors.y, v.z * factors.z);
}
// Undoes scaled, so that a point found in normalised space returns to parameter units; each factor
// has to be nonzero.
GmVec unscaled(const GmVec& v, const GmVec& factors) {
  return GmVec(v.x / factors.x, v.y / factors.y, v.z / factors.z);
}

// Sorting both sides makes the order of the corners irrelevant while repeats still count: a, a, b
// does not match a, b, b. Only the pointer arrays are reordered, not the names.
bool sameNames(const std::string* given[], const std::string* stored[], int count) {
  auto byText = [](const std::string* l, const std::string* r) { return *l < *r; };
  std::sort(given, given + count, byText);
  std::sort(stored, stored + count, byText);
  for (int i = 0; i < count; ++i)
    if (*given[i] != *stored[i]) return false;
  return true;
}

}  // namespace

// Scratch storage for the 3x3 solve, allocated once per blend and overwritten by each
// tetrahedronCoordinates call. Two threads must therefore not run three-dimensional lookups on the
// same blend at once.
struct PABlend::TetrahedronSolver {
  GmDenseMatrix matrix{3, 3};
  std::vector<double> point = std::vector<double>(3);
  std::vector<int> pivots = std::vector<int>(3);
};

// One counter for all blends: a changed value says that some blend was renamed, not which one.
std::atomic<unsigned> PABlend::_namesRevision{0};

PABlend::PABlend() : PABlend(std::string("unknown")) {}

// The other constructors delegate here, so the solver exists in every blend, copies included.
PABlend::PABlend(const std::string& name)
    : _stateName(name), _solver(std::make_unique<TetrahedronSolver>()) {}

// Copies share the motion pointers but start without events: each blend deletes its own events,
// and a shared one would be deleted twice. A null source gives an empty blend named "unknown".
PABlend::PABlend(const PABlend* other) : PABlend() {
  if (!other) return;
  _stateName = other->_stateName;
  _motions = other->_motions;
  _holds = other->_holds;
  _keys = other->_keys;
  _incrementWorldOffsetY = other->_incrementWorldOffsetY;
  _type = other->_type;
  _parameters = other->_parameters;
  _triangles = other->_triangles;
  _tetrahedrons = other->_tetrahedrons;
}

PABlend::~PABlend() {
  for (auto& entry : _events) delete entry.first;
}

void PABlend::setName(const std::string& name) {
  _stateName = name;
  _namesRevision.fetch_add(1, std::memory_order_relaxed);
}

int PABlend::getNumMotions() const { return int(_motions.size()); }

// The first motion's key count stands for all of them.
int PABlend::getNumKeys() const { return _keys.empty() ? 0 : int(_keys.front().size()); }

// With duplicate names the first motion wins. A miss is logged; parameterIndex makes a similar
// search silently.
int PABlend::getMotionId(const std::string& name) const {
  for (size_t i = 0; i < _motions.size(); ++i)
    if (_motions[i]->getName() == name) return int(i);
  LOG("PABlend::getMotionId Warning: cannot get motion with name %s", name.c_str());
  return -1;
}

// Returns a reference, so the out-of-range case needs a member string that outlives the call.
const std::string& PABlend::getMotionName(int index) const {
  if (index < 0 || index >= getNumMotions()) return _emptyName;
  return _motions[size_t(index)]->getName();
}

// The 0.0 returned on failure cannot be told from a key at time 0; only the log shows the
// difference.
double PABlend::getMotionKey(const std::string& name, int k) const {
  const int id = getMotionId(name);
  if (id < 0 || id >= int(_keys.size()) || k < 0 || k >= int(_keys[size_t(id)].size())) {
    LOG("PABlend::getMotionKey ERR: state %s has no key %d for motion %s", _stateName.c_str(), k,
        name.c_str());
    return 0.0;
  }
  return _keys[size_t(id)][size_t(k)];
}

double PABlend::getLocalTime(double time, int index) const {
  if (index < 0 || index >= int(_keys.size()) || index >= getNumMotions()) {
    LOG("Only %d motions for state %s, cannot find local time at index %d.", getNumMotions(),
        _stateName.c_str(), index);
    return time;
  }
  const std::vector<double>& keys = _keys[size_t(index)];
  if (!keys.empty() && time < keys.front()) return time + _motions[size_t(index)]->duration();
  return time;
}

// Strips whole cycles: with a duration of 2, time 5 holds trunc(2.5) = 2 cycles and becomes 1, and
// time 2 becomes 0. Negative times, and motions without keys or length, give the time back
// unchanged.
double PABlend::getMotionTime(double time, int index) const {
  if (index < 0 || index >= int(_keys.size()) || index >= getNumMotions()) {
    LOG("Only %d motions for state %s, cannot find local time at index %d.", getNumMotions(),
        _stateName.c_str(), index);
    return time;
  }
  if (_keys[size_t(index)].empty()) return time;
  const double duration = _motions[size_t(index)]->duration();
  if (!(duration > 0.0)) return time;
  const double cycles = std::trunc(time / duration);
  return cycles > 0.0 ? time - cycles * duration : time;
}

// On true the blend owns the event and deletes it with the motion or with itself; on false the
// caller still owns it.
bool PABlend::addEventToMotion(const std::string& motionName, AvMotionEvent* event) {
  int id = -1;
  for (size_t i = 0; i < _motions.size() && id < 0; ++i)
    if (_motions[i]->getName() == motionName) id = int(i);
  if (id < 0) {
    LOG("Could not add event to state %s: no motion named %s found.", _stateName.c_str(),
        motionName.c_str());
    return false;
  }
  if (!event) return false;
  _events.emplace_back(event, id);
  ++_eventsRevision;
  return true;
}

void PABlend::appendMotion(SkMotion* motion) {
  _motions.push_back(motion);
  // Sizing the list first puts the new hold at the motion's own index even if the two lists had
  // different lengths.
  _holds.resize(_motions.size() - 1);
  _holds.emplace_back(motion);
}

// Parameters, triangles and tetrahedrons are not touched here. removeParameter finds its entry
// through the motion's name, so it has to run while the motion is still listed.
void PABlend::eraseMotionAt(int index) {
  if (index < 0 || index >= getNumMotions()) return;
  // An event keeps its motion: those of the removed motion go with it, the later ones follow
  // their motions down.
  auto kept = _events.begin();
  // Compacts in place: kept never runs ahead of the entry being read, so no unread entry is
  // overwritten.
  for (auto& entry : _events) {
    if (entry.second == index) {
      delete entry.first;
      continue;
    }
    if (entry.second > index) --entry.second;
    *kept++ = entry;
  }
  _events.erase(kept, _events.end());
  ++_eventsRevision;
  _motions.erase(_motions.begin() + index);
  // Holds and keys can be shorter than the motion list, so each is checked against its own size.
  if (index < int(_holds.size())) _holds.erase(_holds.begin() + index);
  if (index < int(_keys.size())) _keys.erase(_keys.begin() + index);
}

// Adds one duration to a key that is smaller than its predecessor and to all keys after it, so
// that a cycle that wraps keeps rising. With a duration of 1, keys 0.8, 0.1, 0.4 become 0.8, 1.1,
// 1.4. Keys that already rise are left alone, so a second run does not change them.
void PABlend::unwrapKeys() {
  const size_t keyCount = size_t(getNumKeys());
  for (size_t m = 0; m < _motions.size() && m < _keys.size(); ++m) {
    std::vector<double>& keys = _keys[m];
    const double duration = _motions[m]->duration();
    const size_t count = std::min(keyCount, keys.size());
    for (size_t j = 1; j < count; ++j)
      if (keys[j - 1] > keys[j])
        for (size_t k = j; k < count; ++k) keys[k] += duration;
  }
}

// Parameters

void PABlend::setParameter(const std::string& name, double x) {
  _type = 0;
  storeParameter(name, GmVec(float(x), 0.0f, 0.0f));
}

void PABlend::setParameter(const std::string& name, double x, double y) {
  _type = 1;
  storeParameter(name, GmVec(float(x), float(y), 0.0f));
}

void PABlend::setParameter(const std::string& name, double x, double y, double z) {
  _type = 2;
  storeParameter(name, GmVec(float(x), float(y), float(z)));
}

// A motion that already has a slot is overwritten; otherwise the value takes the next free slot,
// whatever the motion's index. Parameters therefore have to be set in the order in which the
// motions were added.
void PABlend::storeParameter(const std::string& name, const GmVec& value) {
  const int id = getMotionId(name);
  if (id >= 0 && id < int(_parameters.size()))
    _parameters[size_t(id)] = value;
  else
    _parameters.push_back(value);
  deriveScale();
}

// The output keeps the caller's value when the motion has no parameter; the two larger overloads
// do the same.
void PABlend::getParameter(const std::string& name, double& x) {
  _type = 0;
  const int id = parameterIndex(name);
  if (id >= 0) x = _parameters[size_t(id)].x;
}

void PABlend::getParameter(const std::string& name, double& x, double& y) {
  _type = 1;
  const int id = parameterIndex(name);
  if (id < 0) return;
  x = _parameters[size_t(id)].x;
  y = _parameters[size_t(id)].y;
}

void PABlend::getParameter(const std::string& name, double& x, double& y, double& z) {
  _type = 2;
  const int id = parameterIndex(name);
  if (id < 0) return;
  x = _parameters[size_t(id)].x;
  y = _parameters[size_t(id)].y;
  z = _parameters[size_t(id)].z;
}

// Searches only the indices that both lists have, so a result is valid in either of them.
int PABlend::parameterIndex(const std::string& name) const {
  const size_t count = std::min(_motions.size(), _parameters.size());
  for (size_t i = 0; i < count; ++i)
    if (_motions[i]->getName() == name) return int(i);
  return -1;
}

// Later parameters move down one place, as the motions do in eraseMotionAt. The scale keeps its
// value until the next parameter is stored.
void PABlend::removeParameter(const std::string& name) {
  const int id = getMotionId(name);
  if (id >= 0 && id < int(_parameters.size())) _parameters.erase(_parameters.begin() + id);
}

GmVec PABlend::getVec(const std::string& name) const {
  const int id = parameterIndex(name);
  return id >= 0 ? _parameters[size_t(id)] : GmVec();
}

GmVec PABlend::getVec(int index) const {
  if (index < 0 || index >= getNumParameters()) return GmVec();
  return _parameters[size_t(index)];
}

// The strict comparison keeps the first motion among equals. The result is -1 for an empty list,
// or when no value gets past the starting bound of -9999 or 9999.
int PABlend::extremeVec(int axis, bool largest) const {
  float best = largest ? -9999.0f : 9999.0f;
  int index = -1;
  for (size_t i = 0; i < _parameters.size(); ++i) {
    const float v = _parameters[i][axis];
    if (largest ? v > best : v < best) {
      best = v;
      index = int(i);
    }
  }
  return index;
}

// Picks factors that bring the spread of an axis to 1: values 1, 3 and 5 spread over 4, which
// gives a factor of 0.25 and an inverse of 4.
void PABlend::deriveScale() {
  if (_parameters.empty()) return;
  for (int axis = 0; axis < 3; ++axis) {
    float low = _parameters.front()[axis], high = low;
    for (const GmVec& v : _parameters) {
      low = std::min(low, v[axis]);
      high = std::max(high, v[axis]);
    }
    // An axis on which every motion agrees keeps its factor: there is nothing to normalise.
    if (high - low > 0.0f) _scale[axis] = 1.0f / (high - low);
    if (_scale[axis] != 0.0f) _inverseScale[axis] = 1.0f / _scale[axis];
  }
}

// Triangles and tetrahedrons

void PABlend::addTriangle(const std::string& m1, const std::string& m2, const std::string& m3) {
  if (getTriangleIndex(m1, m2, m3) >= 0) {
    LOG("PABlend::addTriangle ERR: triangle with motion %s, %s, %s already exist!", m1.c_str(),
        m2.c_str(), m3.c_str());
    return;
  }
  _triangles.push_back({GmTriangle(getVec(m1), getVec(m2), getVec(m3)), m1, m2, m3});
}

int PABlend::getTriangleIndex(const std::string& m1, const std::string& m2,
                              const std::string& m3) const {
  for (size_t i = 0; i < _triangles.size(); ++i) {
    const TriangleInfo& t = _triangles[i];
    const std::string* given[] = {&m1, &m2, &m3};
    const std::string* stored[] = {&t.motion1, &t.motion2, &t.motion3};
    if (sameNames(given, stored, 3)) return int(i);
  }
  return -1;
}

void PABlend::removeTriangle(const std::string& m1, const std::string& m2, const std::string& m3) {
  const int index = getTriangleIndex(m1, m2, m3);
  if (index >= 0) _triangles.erase(_triangles.begin() + index);
}

void PABlend::removeTriangles(const std::string& name) {
  // The remaining triangles keep their order, which matters because the first one that contains a
  // point supplies its weights.
  _triangles.erase(std::remove_if(_triangles.begin(), _triangles.end(),
                                  [&](const TriangleInfo& t) {
                                    return t.motion1 == name || t.motion2 == name ||
                                           t.motion3 == name;
                                  }),
                   _triangles.end());
}

// The reference points into the triangle list, so adding or removing triangles can invalidate it.
const GmTriangle& PABlend::getTriangle(int index) const {
  static const GmTriangle none;
  if (index < 0 || index >= getNumTriangles()) return none;
  return _triangles[size_t(index)].triangle;
}

void PABlend::addTetrahedron(const std::string& m1, const std::string& m2, const std::string& m3,
                             const std::string& m4) {
  if (getTetrahedronIndex(m1, m2, m3, m4) >= 0) {
    LOG("PABlend::addTetrahedron ERR: triangle with motion %s, %s, %s, %s already exist!",
        m1.c_str(), m2.c_str(), m3.c_str(), m4.c_str());
    return;
  }
  _tetrahedrons.push_back({getVec(m1), getVec(m2), getVec(m3), getVec(m4), m1, m2, m3, m4});
}

int PABlend::getTetrahedronIndex(const std::string& m1, const std::string& m2,
                                 const std::string& m3, const std::string& m4) const {
  for (size_t i = 0; i < _tetrahedrons.size(); ++i) {
    const TetrahedronInfo& t = _tetrahedrons[i];
    const std::string* given[] = {&m1, &m2, &m3, &m4};
    const std::string* stored[] = {&t.motion1, &t.motion2, &t.motion3, &t.motion4};
    if (sameNames(given, stored, 4)) return int(i);
  }
  return -1;
}

void PABlend::removeTetrahedron(const std::string& m1, const std::string& m2,
                                const std::string& m3, const std::string& m4) {
  const int index = getTetrahedronIndex(m1, m2, m3, m4);
  if (index >= 0) _tetrahedrons.erase(_tetrahedrons.begin() + index);
}

void PABlend::removeTetrahedrons(const std::string& name) {
  _tetrahedrons.erase(
      std::remove_if(_tetrahedrons.begin(), _tetrahedrons.end(),
                     [&](const TetrahedronInfo& t) {
                       return t.motion1 == name || t.motion2 == name || t.motion3 == name ||
                              t.motion4 == name;
                     }),
      _tetrahedrons.end());
}

// Geometry

float PABlend::getMinimumDist(const GmVec& point, const GmVec& a, const GmVec& b, GmVec& closest) {
  // Projects the point on the edge without normalising: along runs from 0 at a to length2 at b,
  // and is divided only between them, so an edge of zero length yields a. For a = (0,0,0), b =
  // (4,0,0) and point (1,2,0), along is 4 of 16, the closest point is (1,0,0) and the distance 2.
  const GmVec ab = b - a;
  const float along = dot(point - a, ab);
  const float length2 = ab.norm2();
  if (along < 0.0f || length2 == 0.0f)
    closest = a;
  else if (along > length2)
    closest = b;
  else
    closest = a + ab * (along / length2);
  return (point - closest).norm();
}

GmVec PABlend::closestPointOnTriangle(const GmVec& p, const GmVec& a, const GmVec& b,
                                      const GmVec& c) {
  // By the Voronoi regions of the corners, then of the edges, then the face.
  const GmVec ab = b - a, ac = c - a;
  const GmVec ap = p - a;
  const float d1 = dot(ab, ap), d2 = dot(ac, ap);
  if (d1 <= 0.0f && d2 <= 0.0f) return a;
  const GmVec bp = p - b;
  const float d3 = dot(ab, bp), d4 = dot(ac, bp);
  if (d3 >= 0.0f && d4 <= d3) return b;
  // va, vb and vc are the unnormalised weights of a, b and c; one that is not positive puts the
  // point on or beyond the edge opposite that corner. For a = (0,0,0), b = (1,0,0), c = (0,1,0)
  // and p = (0.5,-1,0), vc is -1 and the result is (0.5,0,0) on edge ab.
  const float vc = d1 * d4 - d3 * d2;
  // d1 - d3 equals the squared length of ab, so the last condition keeps an edge of zero length
  // from being divided by.
  if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f && d1 - d3 > 0.0f) return a + ab * (d1 / (d1 - d3));
  const GmVec cp = p - c;
  const float d5 = dot(ab, cp), d6 = dot(ac, cp);
  if (d6 >= 0.0f && d5 <= d6) return c;
  const float vb = d5 * d2 - d1 * d6;
  if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f && d2 - d6 > 0.0f) return a + ac * (d2 / (d2 - d6));
  const float va = d3 * d6 - d5 * d4;
  // The same two projections for edge bc, measured from b and from c; their sum is its squared
  // length.
  const float toC = d4 - d3, fromC = d5 - d6;
  if (va <= 0.0f && toC >= 0.0f && fromC >= 0.0f && toC + fromC > 0.0f)
    return b + (c - b) * (toC / (toC + fromC));
  const float area = va + vb + vc;
  if (area != 0.0f) return a + ab * (vb / area) + ac * (vc / area);
  // A triangle without area: the nearest point of its edges.
  GmVec best, candidate;
  float bestDistance = getMinimumDist(p, a, b, best);
  if (getMinimumDist(p, b, c, candidate) < bestDistance) {
    bestDistance = (p - candidate).norm();
    best = candidate;
  }
  if (getMinimumDist(p, a, c, candidate) < bestDistance) best = candidate;
  return best;
}

// Weights

void PABlend::clearWeights(std::vector<double>& weights) const {
  // Also sizes the vector to the motion count, so it has to run before weights are written by
  // motion index.
  weights.assign(_motions.size(), 0.0);
}

void PABlend::addNamedWeight(std::vector<double>& weights, const std::string& name,
                             double weight) const {
  // Adds rather than assigns, so a motion that sits at two corners collects both shares. The share
  // of an unknown name is dropped.
  const int id = getMotionId(name);
  if (id >= 0) weights[size_t(id)] += weight;
}

bool PABlend::getWeightsFromParameters(double x, std::vector<double>& weights) {
  if (_type != 0) return false;
  // Comparisons with NaN are false, so without this check both range ends would be picked below
  // and the weights would become NaN.
  if (!std::isfinite(x)) {
    LOG("PABlend::getWeightsFromParameters ERR: state %s: parameter %g is not a number",
        _stateName.c_str(), x);
    return false;
  }
  // The neighbours start unbounded, so that parameters of any magnitude are enclosed; on
  // equal values the later motion wins.
  const double infinity = std::numeric_limits<double>::infinity();
  double lo = -infinity, hi = infinity;
  double smallest = infinity, largest = -infinity;
  int lower = -1, upper = -1, smallestIndex = -1, largestIndex = -1;
  const size_t count = std::min(_parameters.size(), _motions.size());
  for (size_t i = 0; i < count; ++i) {
    const double v = _parameters[i].x;
    if (v <= x && v >= lo) {
      lo = v;
      lower = int(i);
    }
    if (v >= x && v <= hi) {
      hi = v;
      upper = int(i);
    }
    if (v < smallest) {
      smallest = v;
      smallestIndex = int(i);
    }
    if (v > largest) {
      largest = v;
      largestIndex = int(i);
    }
  }
  clearWeights(weights);
  // Without parameters the call succeeds with all weights 0.
  if (count == 0) return true;
  // Outside the parameter range the nearest end holds the whole weight.
  if (lower < 0) {
    lower = smallestIndex;
    lo = smallest;
  }
  if (upper < 0) {
    upper = largestIndex;
    hi = largest;
  }
  // Covers an exact hit and a value outside the range, where both neighbours have become the same
  // end, and keeps the division below away from a zero span.
  if (lo == hi || lower == upper) {
    weights[size_t(lower)] = 1.0;
  } else {
    // With parameters 0, 2 and 4 and x = 2.5, the neighbours are 2 and 4, t is 0.25 and the
    // weights are 0, 0.75 and 0.25.
    const double t = (x - lo) / (hi - lo);
    weights[size_t(lower)] = 1.0 - t;
    weights[size_t(upper)] = t;
  }
  return true;
}

bool PABlend::getWeightsFromParameters(double x, double y, std::vector<double>& weights) {
  if (_type != 1) return false;
  if (!std::isfinite(x) || !std::isfinite(y)) {
    LOG("PABlend::getWeightsFromParameters ERR: state %s: parameters %g, %g are not numbers",
        _stateName.c_str(), x, y);
    return false;
  }
  const GmVec p(float(x), float(y), 0.0f);
  for (const TriangleInfo& info : _triangles) {
    const GmTriangle& t = info.triangle;
    // The three cross products point the same way when the point is inside, whichever way the
    // corners wind, and a zero product lets the border count as inside. For corners (0,0), (2,0),
    // (0,2) and point (0.5,0.5) their z values are 1, 2 and 1.
    const GmVec u = t.a - p, v = t.b - p, w = t.c - p;
    const GmVec uv = cross(u, v), vw = cross(v, w), wu = cross(w, u);
    if (dot(uv, vw) >= 0.0f && dot(vw, wu) >= 0.0f && dot(wu, uv) >= 0.0f) {
      float wa, wb, wc;
      ParameterManager::getWeight(p, t.a, t.b, t.c, wa, wb, wc);
      clearWeights(weights);
      addNamedWeight(weights, info.motion1, wa);
      addNamedWeight(weights, info.motion2, wb);
      addNamedWeight(weights, info.motion3, wc);
      return true;
    }
  }

  // Outside every triangle: the nearest point of the nearest edge, measured with every axis
  // normalised so that no parameter dominates by its units.
  const GmVec point = scaled(p, _scale);
  float bestDistance = 9999.0f;
  const TriangleInfo* best = nullptr;
  GmVec bestPoint, closest;
  for (const TriangleInfo& info : _triangles) {
    const GmVec a = scaled(info.triangle.a, _scale), b = scaled(info.triangle.b, _scale),
                c = scaled(info.triangle.c, _scale);
    const GmVec* edges[3][2] = {{&a, &b}, {&c, &b}, {&a, &c}};
    for (auto& edge : edges) {
      const float distance = getMinimumDist(point, *edge[0], *edge[1], closest);
      // On equal distances the later edge wins.
      if (distance <= bestDistance) {
        bestDistance = distance;
        bestPoint = closest;
        best = &info;
      }
    }
  }
  // When no edge was chosen, as with an empty triangle list, weights keeps what the caller passed
  // in.
  if (!best) {
    LOG("Not inside triangle.");
    return true;
  }
  const GmTriangle& t = best->triangle;
  float wa, wb, wc;
  // The point goes back to parameter units because the stored corners are in them; scaling per
  // axis does not alter the weights as long as point and corners share one space.
  ParameterManager::getWeight(unscaled(bestPoint, _scale), t.a, t.b, t.c, wa, wb, wc);
  clearWeights(weights);
  addNamedWeight(weights, best->motion1, wa);
  addNamedWeight(weights, best->motion2, wb);
  addNamedWeight(weights, best->motion3, wc);
  return true;
}

// The indices come in corner order, matching the coordinates. On false the array may be only
// partly filled.
bool PABlend::tetrahedronMotions(const TetrahedronInfo& t, int ids[4]) const {
  const std::string* names[] = {&t.motion1, &t.motion2, &t.motion3, &t.motion4};
  for (int k = 0; k < 4; ++k) {
    ids[k] = getMotionId(*names[k]);
    if (ids[k] < 0) return false;
  }
  return true;
}

bool PABlend::tetrahedronCoordinates(const GmVec& a, const GmVec& b, const GmVec& c,
                                     const GmVec& d, double px, double py, double pz,
                                     double out[4]) {
  // Solves p - d = y0 (a - d) + y1 (b - d) + y2 (c - d); the weight of d is what remains to 1.
  // With d at the origin, a, b and c one unit along the axes and p = (0.2, 0.3, 0.1), the weights
  // are 0.2, 0.3, 0.1 and 0.4.
  GmDenseMatrix& m = _solver->matrix;
  const GmVec* columns[] = {&a, &b, &c};
  for (size_t col = 0; col < 3; ++col)
    for (size_t row = 0; row < 3; ++row)
      m(row, col) = double((*columns[col])[std::ptrdiff_t(row)]) - double(d[std::ptrdiff_t(row)]);
  std::vector<double>& y = _solver->point;
  y[0] = px - double(d.x);
  y[1] = py - double(d.y);
  y[2] = pz - double(d.z);
  // A flat tetrahedron has no coordinates.
  if (!solveInPlace(m, y, _solver->pivots)) return false;
  out[0] = y[0];
  out[1] = y[1];
  out[2] = y[2];
  out[3] = 1.0 - y[0] - y[1] - y[2];
  double sum = 0.0;
  for (int k = 0; k < 4; ++k) {
    // For example 0.5, 0.3, 0.200004 and -0.000004 lose the last value, sum to 1.000004 and are
    // then divided by that.
    if (std::fabs(out[k]) <= kCoordinateSnap) out[k] = 0.0;
    sum += out[k];
  }
  // Snapping must not leave weights that no longer sum to 1.
  if (sum > 0.0)
    for (int k = 0; k < 4; ++k) out[k] /= sum;
  return true;
}

bool PABlend::getWeightsFromParameters(double x, double y, double z,
                                       std::vector<double>& weights) {
  if (_type != 2) return false;
  // From here on weights has one entry per motion even if the lookup returns false.
  if (weights.size() != _motions.size()) weights.resize(_motions.size(), 0.0);
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) {
    LOG("PABlend::getWeightsFromParameters ERR: state %s: parameters %g, %g, %g are not "
        "numbers",
        _stateName.c_str(), x, y, z);
    return false;
  }
  int ids[4];
  double coordinates[4];
  // Called only once a result is certain, so a failed lookup keeps the earlier weights.
  auto write = [&](const int motionIds[4]) {
    clearWeights(weights);
    for (int k = 0; k < 4; ++k) weights[size_t(motionIds[k])] += coordinates[k];
  };
  for (const TetrahedronInfo& t : _tetrahedrons) {
    // A corner name that is not a motion ends the whole lookup, so the tetrahedrons of a motion
    // have to be removed along with it.
    if (!tetrahedronMotions(t, ids)) return false;
    if (!tetrahedronCoordinates(t.a, t.b, t.c, t.d, x, y, z, coordinates)) continue;
    if (coordinates[0] >= 0.0 && coordinates[1] >= 0.0 && coordinates[2] >= 0.0 &&
        coordinates[3] >= 0.0) {
      write(ids);
      return true;
    }
  }

  // Outside every tetrahedron: the nearest point of the nearest one in normalised
  // coordinates. Every face is measured, whatever the order of the corners: culling the faces
  // that the point lies behind depends on that order and can skip the nearest face.
  const GmVec point = scaled(GmVec(float(x), float(y), float(z)), _scale);
  float bestDistance = 99999.0f;
  const TetrahedronInfo* best = nullptr;
  GmVec bestPoint;
  for (const TetrahedronInfo& t : _tetrahedrons) {
    // Solves for the corner d itself merely to skip flat tetrahedrons; the coordinates are
    // overwritten later.
    if (!tetrahedronCoordinates(t.a, t.b, t.c, t.d, t.d.x, t.d.y, t.d.z, coordinates)) continue;
    const GmVec a = scaled(t.a, _scale), b = scaled(t.b, _scale), c = scaled(t.c, _scale),
                d = scaled(t.d, _scale);
    const GmVec* faces[4][3] = {{&a, &b, &c}, {&a, &c, &d}, {&a, &d, &b}, {&b, &d, &c}};
    // Corner a stands in until a face comes closer than 9999. As that is below the starting
    // bestDistance, the first tetrahedron that is not flat is accepted at any distance.
    float ownDistance = 9999.0f;
    GmVec ownPoint = a;
    for (auto& face : faces) {
      const GmVec q = closestPointOnTriangle(point, *face[0], *face[1], *face[2]);
      const float distance = dist2(q, point);
      if (distance < ownDistance) {
        ownDistance = distance;
        ownPoint = q;
      }
    }
    if (ownDistance <= bestDistance) {
      bestDistance = ownDistance;
      bestPoint = ownPoint;
      best = &t;
    }
  }
  // Reached without a candidate only if there are no tetrahedrons or all of them are flat.
  if (!best) return false;
  const GmVec projected = unscaled(bestPoint, _scale);
  if (!tetrahedronMotions(*best, ids) ||
      !tetrahedronCoordinates(best->a, best->b, best->c, best->d, projected.x, projected.y,
                              projected.z, coordinates))
    return false;
  // Rounding can leave the projected point outside by more than the snap distance; the lookup then
  // fails rather than write a negative weight.
  for (double coordinate : coordinates)
    if (coordinate < 0.0) return false;
  write(ids);
  return true;
}

void PABlend::getParametersFromWeights(float& x, const std::vector<double>& weights) {
  // Reverses the one-dimensional lookup: parameters 0, 2 and 4 with weights 0, 0.75 and 0.25 give
  // 2.5 again. The sum is not divided by the total weight.
  const size_t count = std::min({_parameters.size(), _motions.size(), weights.size()});
  float sum = 0.0f;
  for (size_t i = 0; i < count; ++i) sum += float(weights[i]) * _parameters[i].x;
  x = sum;
}

void PABlend::getParametersFromWeights(float& x, float& y, const std::vector<double>& weights) {
  // Only fills the third output, which is dropped; x and y follow the rules of the overload below.
  float z = 0.0f;
  PABlend::getParametersFromWeights(x, y, z, weights);
}

void PABlend::getParametersFromWeights(float& x, float& y, float& z,
                                       const std::vector<double>& weights) {
  const size_t count = std::min(_motions.size(), weights.size());
  int weighted = 0, only = -1;
  for (size_t i = 0; i < count; ++i)
    if (weights[i] > 0.0) {
      ++weighted;
      only = int(i);
    }
  // Without a positive weight the outputs keep the caller's values.
  if (weighted == 0) return;
  // A single weighted motion gives its parameter in full, whatever its weight: 0.5 on a parameter
  // of 4 yields 4, not 2. With several motions the weights apply as they are, so they should sum
  // to 1.
  if (weighted == 1) {
    const GmVec v = getVec(only);
    x = v.x;
    y = v.y;
    z = v.z;
    return;
  }
  GmVec sum;
  for (size_t i = 0; i < count; ++i)
    if (weights[i] > 0.0) sum += getVec(int(i)) * float(weights[i]);
  x = sum.x;
  y = sum.y;
  z = sum.z;
}
