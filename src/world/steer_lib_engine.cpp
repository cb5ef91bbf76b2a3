// The built-in steering engine: the grid, box obstacles and the "pprAI" seek-and-avoid agents.
#include <algorithm>
#include <cmath>
#include <limits>

#include "gm/kcom_log.h"
#include "world/steer_lib.h"

namespace SteerLib {

namespace {

// Holds the steering world: a fixed-capacity grid finds neighbours, agents plan against it, and an
// engine owns the grid, the module and the agents. After init has built the grid, createAgent
// resets an agent, which enters itself into the grid. Each updateAI call then queries the grid
// around the agent, turns what it finds into blockers and writes a steering command. It moves
// nothing: the caller moves the agent through setPosition, which also refreshes its grid entry.
// The grid stores raw pointers, so an item has to be taken out with the bounds it went in with,
// and agents must go before the grid does.
AgentFactory g_agentFactory = nullptr;

// A goal is dropped once the agent is this near it (metres).
constexpr float kGoalReached = 0.1f;
// Avoidance keeps this much room beyond both radii, so that the agent's centre stays clear of
// obstacles grown by its radius while it turns.
constexpr float kClearance = 0.1f;
// The search in updateAI steps by kPi / 36, which is 5 degrees.
constexpr float kPi = 3.14159265f;

// Where the planar ray from (px, pz) along the unit (dx, dz) first enters the box grown by g;
// the length when it enters within it, else a negative value. A start inside counts as 0.
float rayEntersBox(float px, float pz, float dx, float dz, float length, const AxisAlignedBox& b,
                   float g) {
  // t0 and t1 bracket the part of the ray inside the slabs handled so far. From (0, 0) along +z
  // with length 3, a box with x -0.5..0.5, z 2..3 and g 0.6 has a grown z range of 1.4..3.6, so
  // the bracket shrinks from 0..3 to 1.4..3 and the result is 1.4.
  float t0 = 0.0f, t1 = length;
  const float lo[2] = {b.xmin - g, b.zmin - g}, hi[2] = {b.xmax + g, b.zmax + g};
  const float p[2] = {px, pz}, d[2] = {dx, dz};
  for (int axis = 0; axis < 2; ++axis) {
    // A ray parallel to this slab would divide by nearly zero below. It either stays between the
    // two planes for its whole length or misses the box altogether.
    if (std::fabs(d[axis]) < 1e-9f) {
      if (p[axis] < lo[axis] || p[axis] > hi[axis]) return -1.0f;
      continue;
    }
    float a = (lo[axis] - p[axis]) / d[axis], c = (hi[axis] - p[axis]) / d[axis];
    // A ray running in the negative direction meets the high plane first, so the two distances are
    // put in order.
    if (a > c) std::swap(a, c);
    t0 = std::max(t0, a);
    t1 = std::min(t1, c);
    if (t0 > t1) return -1.0f;
  }
  return t0;
}

// Solves t*t + 2*b*t + c = 0 for the nearer crossing, which holds only for a unit direction (dx,
// dz). With the centre 2 ahead and r 1, b is -2, c is 3 and disc is 1, so t = 2 - 1 = 1. With the
// disc behind, b is 2 and t is -3, which counts as a miss.
float rayEntersDisc(float px, float pz, float dx, float dz, float length, float cx, float cz,
                    float r) {
  const float ox = px - cx, oz = pz - cz;
  const float b = ox * dx + oz * dz;
  const float c = ox * ox + oz * oz - r * r;
  // A start inside or on the rim counts as an immediate hit in every direction, which is why
  // collectNearby leaves out the discs the agent already overlaps.
  if (c <= 0.0f) return 0.0f;
  const float disc = b * b - c;
  if (disc < 0.0f) return -1.0f;
  const float t = -b - std::sqrt(disc);
  return (t >= 0.0f && t <= length) ? t : -1.0f;
}

// The edges of the grown box count as inside.
bool insideBox(float x, float z, const AxisAlignedBox& b, float g) {
  return x >= b.xmin - g && x <= b.xmax + g && z >= b.zmin - g && z <= b.zmax + g;
}

// The "pprAI" agent: seeks its first goal at the goal's desired speed, turning towards the
// free direction nearest to the goal's.
class PPRAgent : public AgentInterface {
 public:
  void reset(const AgentInitialConditions& conditions, EngineInterface* engine) override {
    // Must come before _engine is replaced, because the old entry sits in the old engine's grid.
    leaveGrid();
    _engine = engine;
    _position = GmVec(conditions.position.x, 0.0f, conditions.position.z);
    // A zero or non-finite direction leaves the previous heading in place.
    setForward(conditions.direction);
    _radius = conditions.radius;
    _speed = conditions.speed;
    _goals.assign(conditions.goals.begin(), conditions.goals.end());
    _command = SteeringCommand();
    _command.targetDirection = _forward;
    _localTarget = _position;
    // Comes after position and radius are set, since the grid entry is made from both.
    enterGrid();
    // Room for a crowded neighbourhood, so that planning allocates nothing later.
    _nearby.reserve(64);
    _blockers.reserve(64);
  }

  ~PPRAgent() override { leaveGrid(); }

  void updateAI(float /*timeStamp*/, float /*dt*/, unsigned int /*frameNumber*/) override {
    // Several queued goals can go in one call when they lie close together. The distance ignores
    // y.
    while (!_goals.empty() && planarDistance(_goals.front().targetLocation) < kGoalReached)
      _goals.erase(_goals.begin());
    _command.aimForTargetDirection = true;
    _command.aimForTargetSpeed = true;
    _command.scoot = 0.0f;
    _command.acceleration = 0.0f;
    // With nothing left to seek, the command is to hold the present heading at zero speed.
    if (_goals.empty()) {
      _command.targetDirection = _forward;
      _command.targetSpeed = 0.0f;
      _command.turningAmount = 0.0f;
      _localTarget = _position;
      return;
    }
    const AgentGoalInfo& goal = _goals.front();
    const float gx = goal.targetLocation.x - _position.x, gz = goal.targetLocation.z - _position.z;
    const float distance = std::sqrt(gx * gx + gz * gz);
    // The angle is measured from +z towards +x, so sin gives x and cos gives z throughout this
    // method. A goal straight along +x gives pi/2, and sin and cos turn that back into (1, 0).
    const float heading = std::atan2(gx, gz);
    // Looks at most 3 m ahead and never past the goal, so that something standing behind the goal
    // does not cause a detour.
    const float reach = std::min(distance, 3.0f);
    // Stays the goal's own heading if no direction turns out free.
    float chosen = heading;
    // Has to run before isFree, which tests only the blockers gathered here.
    collectNearby(reach, goal.targetLocation);
    // The free direction nearest the goal's, tried alternately on both sides; the side taken
    // last time first, so that the agent does not waver in front of an obstacle.
    for (int step = 0; step <= 36; ++step) {
      bool found = false;
      for (int side = 0; side < 2 && !found; ++side) {
        const float sign = (side == 0) ? _lastSide : -_lastSide;
        // With _lastSide at 1 the order is 0, +5, -5, +10, -10 degrees and so on up to 180, so the
        // whole circle is covered and the smallest free deviation wins.
        const float angle = heading + sign * float(step) * (kPi / 36.0f);
        if (isFree(std::sin(angle), std::cos(angle), reach)) {
          chosen = angle;
          // A straight path leaves the remembered side alone, so it survives until the next
          // detour.
          if (step > 0) _lastSide = sign;
          found = true;
        }
        // At step 0 both sides give the same angle, so the second test would be wasted.
        if (step == 0) break;
      }
      if (found) break;
    }
    _command.targetDirection = GmVec(std::sin(chosen), 0.0f, std::cos(chosen));
    _command.turningAmount = 1.0f;
    _command.targetSpeed = goal.desiredSpeed;
    // The point lies reach metres along the chosen direction: 3 m ahead for a goal 5 m away, and
    // the goal itself when it is nearer than that and the way is free.
    _localTarget = GmVec(_position.x + _command.targetDirection.x * reach, 0.0f,
                         _position.z + _command.targetDirection.z * reach);
  }

  void setPosition(const GmVec& position) override {
    // The entry is taken out and made anew around the move, so that range queries find the agent
    // under the cells it now covers.
    leaveGrid();
    _position = GmVec(position.x, 0.0f, position.z);
    enterGrid();
  }
  void setForward(const GmVec& forward) override {
    const float length = std::sqrt(forward.x * forward.x + forward.z * forward.z);
    // Too short or non-finite vectors are ignored, which keeps _forward at unit length. (3, 0, 4)
    // becomes (0.6, 0, 0.8).
    if (length > 1e-6f && std::isfinite(length))
      _forward = GmVec(forward.x / length, 0.0f, forward.z / length);
  }
  void setCurrentSpeed(float speed) override { _speed = speed; }
  GmVec position() const override { return _position; }
  GmVec forward() const override { return _forward; }
  float radius() const override { return _radius; }
  void addGoal(const AgentGoalInfo& goal) override { _goals.push_back(goal); }
  void clearGoals() override { _goals.clear(); }
  int getNumGoals() const override { return int(_goals.size()); }
  const AgentGoalInfo& currentGoal() const override {
    // Gives callers a valid reference when the queue is empty; getNumGoals tells the two cases
    // apart. A reference to a real goal lasts only until the queue changes.
    static const AgentGoalInfo none;
    return _goals.empty() ? none : _goals.front();
  }
  GmVec localTarget() const override { return _localTarget; }
  const SteeringCommand& steeringCommand() const override { return _command; }

  float computePenetration(const GmVec& position, float radius) const override {
    const float dx = position.x - _position.x, dz = position.z - _position.z;
    // Sum of the radii less the distance between centres: radii of 0.5 and 0.5 at 0.8 m give 0.2.
    return std::max(0.0f, radius + _radius - std::sqrt(dx * dx + dz * dz));
  }
  AxisAlignedBox getBounds() const override {
    AxisAlignedBox b;
    b.xmin = _position.x - _radius;
    b.xmax = _position.x + _radius;
    b.ymin = 0.0f;
    b.ymax = 0.0f;
    b.zmin = _position.z - _radius;
    b.zmax = _position.z + _radius;
    return b;
  }

 private:
  float planarDistance(const GmVec& p) const {
    const float dx = p.x - _position.x, dz = p.z - _position.z;
    return std::sqrt(dx * dx + dz * dz);
  }

  GridDatabase2D* grid() const { return _engine ? _engine->getSpatialDatabase() : nullptr; }
  void enterGrid() {
    // An agent without a grid or with a non-finite position stays out, and _inGrid stays false so
    // that leaveGrid has nothing to undo.
    if (!grid() || !std::isfinite(_position.x) || !std::isfinite(_position.z)) return;
    // Kept for leaveGrid, which needs exactly these bounds to visit the same cells even if the
    // radius or position has changed since.
    _gridBounds = getBounds();
    grid()->addObject(this, _gridBounds);
    _inGrid = true;
  }
  void leaveGrid() {
    if (!_inGrid || !grid()) return;
    grid()->removeObject(this, _gridBounds);
    _inGrid = false;
  }

  // What avoidance tests against, worked out once per planning step: discs for agents and
  // grown boxes for the rest, leaving out what the agent already overlaps (it can only move
  // away) and the clearance of an item beside the goal itself (which could never be reached
  // otherwise).
  struct Blocker {
    bool disc;
    float cx, cz, r;
    AxisAlignedBox box;
    float grow;
  };

  void collectNearby(float reach, const GmVec& goal) {
    _nearby.clear();
    _blockers.clear();
    if (!grid()) return;
    // Covers the ray plus the widest growth a box gets, with a metre to spare: reach 3 and radius
    // 0.5 give 4.6 m to each side.
    const float range = reach + _radius + kClearance + 1.0f;
    grid()->getItemsInRange(_nearby, _position.x - range, _position.x + range,
                            _position.z - range, _position.z + range, this);
    for (const SpatialDatabaseItem* item : _nearby) {
      const AxisAlignedBox b = item->getBounds();
      Blocker blocker{};
      if (item->isAgent()) {
        blocker.disc = true;
        // The item interface exposes only bounds, so centre and radius are recovered from the
        // agent's square box. Adding this agent's radius lets the ray be tested as a line from a
        // point.
        blocker.cx = 0.5f * (b.xmin + b.xmax);
        blocker.cz = 0.5f * (b.zmin + b.zmax);
        blocker.r = 0.5f * (b.xmax - b.xmin) + _radius;
        const float dx = _position.x - blocker.cx, dz = _position.z - blocker.cz;
        if (dx * dx + dz * dz < blocker.r * blocker.r) continue;
      } else {
        blocker.disc = false;
        blocker.box = b;
        float grow = _radius + kClearance;
        // For radius 0.5 and a box face at z 2, a goal at z 1.45 lies inside the 0.6 growth, which
        // starts at 1.4. Growing by 0.5 moves that to 1.5, beyond the goal, so the way there is
        // free.
        if (insideBox(goal.x, goal.z, b, grow)) grow = _radius;
        if (insideBox(_position.x, _position.z, b, grow)) {
          // Real overlap drops the item; standing merely within the clearance band shrinks the
          // growth to the radius. Otherwise the start would count as inside and every direction
          // would be blocked.
          if (insideBox(_position.x, _position.z, b, _radius)) continue;
          grow = _radius;
        }
        blocker.grow = grow;
      }
      _blockers.push_back(blocker);
    }
  }

  // Whether the ray clears every blocker.
  bool isFree(float dx, float dz, float reach) const {
    for (const Blocker& b : _blockers) {
      // Both tests give a negative value for a miss, so 0 (starting inside) counts as blocked.
      const float t = b.disc ? rayEntersDisc(_position.x, _position.z, dx, dz, reach, b.cx, b.cz, b.r)
                             : rayEntersBox(_position.x, _position.z, dx, dz, reach, b.box, b.grow);
      if (t >= 0.0f) return false;
    }
    return true;
  }

  // Not owned. It has to outlive the agent, whose destructor reaches the grid through it.
  EngineInterface* _engine = nullptr;
  GmVec _position;
  GmVec _forward{0, 0, 1};
  float _radius = 0.5f;
  float _speed = 0.0f;
  std::vector<AgentGoalInfo> _goals;
  SteeringCommand _command;
  GmVec _localTarget;
  AxisAlignedBox _gridBounds;
  bool _inGrid = false;
  float _lastSide = 1.0f;
  // Scratch lists refilled by collectNearby; the item pointers are not to be used beyond the
  // planning step that fetched them.
  std::vector<SpatialDatabaseItem*> _nearby;
  std::vector<Blocker> _blockers;
};

class PPRAIModule : public ModuleInterface {
 public:
  explicit PPRAIModule(EngineInterface* engine) : _engine(engine) {}
  const std::string& getName() const override { return builtInModuleName(); }
  // The new agent knows no engine and stands in no grid until its reset is called.
  std::unique_ptr<AgentInterface> createAgent() override { return std::make_unique<PPRAgent>(); }
  EngineInterface* getEngineInterface() override { return _engine; }

 private:
  EngineInterface* _engine;
};

}  // namespace

const std::string& builtInModuleName() {
  static const std::string name = "pprAI";
  return name;
}

// The factory is shared by every engine in the process. Agents already created are unaffected.
void setAgentFactoryForTests(AgentFactory factory) { g_agentFactory = factory; }

// Each minimum must not exceed its maximum, because computePenetration passes the x and z pairs to
// std::clamp.
BoxObstacle::BoxObstacle(float xmin, float xmax, float ymin, float ymax, float zmin, float zmax) {
  _bounds.xmin = xmin;
  _bounds.xmax = xmax;
  _bounds.ymin = ymin;
  _bounds.ymax = ymax;
  _bounds.zmin = zmin;
  _bounds.zmax = zmax;
}

float BoxObstacle::computePenetration(const GmVec& position, float radius) const {
  // Distance from the disc's centre to the box in the plane; inside counts as overlap too.
  const float cx = std::clamp(position.x, _bounds.xmin, _bounds.xmax);
  const float cz = std::clamp(position.z, _bounds.zmin, _bounds.zmax);
  const float distance = std::hypot(position.x - cx, position.z - cz);
  if (distance == 0.0f) {
    // For a centre inside, the way out is the distance to the nearest face plus the radius. In a
    // box of -1..1 on both axes, a disc of radius 0.5 at (0.5, 0) gives 0.5 + 0.5 = 1; at (1.3, 0)
    // it is outside and gives 0.2 below.
    const float inside = std::min({position.x - _bounds.xmin, _bounds.xmax - position.x,
                                   position.z - _bounds.zmin, _bounds.zmax - position.z});
    return radius + inside;
  }
  return std::max(0.0f, radius - distance);
}

bool GridDatabase2D::isValid(float sizeX, float sizeZ, int cellsX, int cellsZ,
                             int maxItemsPerCell) {
  if (!(std::isfinite(sizeX) && std::isfinite(sizeZ) && sizeX > 0.0f && sizeZ > 0.0f))
    return false;
  if (cellsX <= 0 || cellsZ <= 0 || maxItemsPerCell <= 0) return false;
  if (cellsX > kMaxCellsPerSide || cellsZ > kMaxCellsPerSide) return false;
  // Widened before multiplying so that the product cannot overflow an int. 4096 x 4096 cells with
  // one item each just reach the limit; with two items they are refused.
  return (long long)cellsX * cellsZ * maxItemsPerCell <= kMaxSlots;
}

GridDatabase2D::GridDatabase2D(float sizeX, float sizeZ, int cellsX, int cellsZ,
                               int maxItemsPerCell)
    : _sizeX(sizeX), _sizeZ(sizeZ), _cellsX(cellsX), _cellsZ(cellsZ), _maxItems(maxItemsPerCell) {
  if (!isValid(sizeX, sizeZ, cellsX, cellsZ, maxItemsPerCell)) {
    // With zero cells every lookup, insertion and query finds nothing to do, so an invalid grid is
    // inert.
    _cellsX = _cellsZ = _maxItems = 0;
    return;
  }
  // One flat array: the slots of a cell start at cell * _maxItems, and _counts says how many of
  // them are in use.
  _slots.assign(size_t(_cellsX) * _cellsZ * _maxItems, nullptr);
  _counts.assign(size_t(_cellsX) * _cellsZ, 0);
}

int GridDatabase2D::getCellIndexFromLocation(float x, float z) const {
  if (_cellsX == 0 || !std::isfinite(x) || !std::isfinite(z)) return -1;
  // Shifts the origin to the grid's corner and scales to cells. With size 35 and 70 cells, x 0
  // gives u 35 and z -17.5 gives v 0, so the index is 35 * 70 + 0 = 2450. The upper edge, x 17.5,
  // gives 70 and lies outside.
  const float u = (x + 0.5f * _sizeX) / _sizeX * _cellsX;
  const float v = (z + 0.5f * _sizeZ) / _sizeZ * _cellsZ;
  if (u < 0.0f || v < 0.0f || u >= float(_cellsX) || v >= float(_cellsZ)) return -1;
  return int(u) * _cellsZ + int(v);
}

bool GridDatabase2D::cellRange(float xmin, float xmax, float zmin, float zmax, int& x0, int& x1,
                               int& z0, int& z1) const {
  if (_cellsX == 0) return false;
  if (!(std::isfinite(xmin) && std::isfinite(xmax) && std::isfinite(zmin) && std::isfinite(zmax)))
    return false;
  const float u0 = (xmin + 0.5f * _sizeX) / _sizeX * _cellsX;
  const float u1 = (xmax + 0.5f * _sizeX) / _sizeX * _cellsX;
  const float v0 = (zmin + 0.5f * _sizeZ) / _sizeZ * _cellsZ;
  const float v1 = (zmax + 0.5f * _sizeZ) / _sizeZ * _cellsZ;
  if (u1 < 0.0f || v1 < 0.0f || u0 >= float(_cellsX) || v0 >= float(_cellsZ)) return false;
  // Boxes that stick out are cut to the border cells. With size 35 and 70 cells, x from -18 to 0.2
  // gives -1 to 35.4, hence cells 0 to 35.
  x0 = std::max(0, int(u0));
  x1 = std::min(_cellsX - 1, int(u1));
  z0 = std::max(0, int(v0));
  z1 = std::min(_cellsZ - 1, int(v1));
  // A box whose minimum lies in a later cell than its maximum covers nothing.
  return x0 <= x1 && z0 <= z1;
}

// Does not check whether the item is already there: a second add takes second slots, and each add
// needs its own removeObject.
void GridDatabase2D::addObject(SpatialDatabaseItem* item, const AxisAlignedBox& bounds) {
  if (!item) return;
  forEachCell(bounds.xmin, bounds.xmax, bounds.zmin, bounds.zmax, [&](size_t cell) {
    if (_counts[cell] >= _maxItems) {
      if (!_fullLogged)
        LOG("Steering grid cell %d is full (%d items): an item stays out of it; raise "
            "\"gridDatabaseOptions.maxItemsPerGridCell\".",
            int(cell), _maxItems);
      _fullLogged = true;
      // Leaves only this cell; the item still enters the others that have room.
      return;
    }
    _slots[cell * _maxItems + _counts[cell]++] = item;
  });
}

// Needs the bounds given to addObject, as only the cells they cover are searched. Cells that had
// no room for the item are passed over without effect.
void GridDatabase2D::removeObject(SpatialDatabaseItem* item, const AxisAlignedBox& bounds) {
  if (!item) return;
  forEachCell(bounds.xmin, bounds.xmax, bounds.zmin, bounds.zmax, [&](size_t cell) {
    SpatialDatabaseItem** slots = &_slots[cell * _maxItems];
    for (int n = 0; n < _counts[cell]; ++n) {
      if (slots[n] != item) continue;
      // The last item fills the gap, so used slots stay contiguous but change order: A, B, C
      // without A becomes C, B.
      slots[n] = slots[--_counts[cell]];
      slots[_counts[cell]] = nullptr;
      return;
    }
  });
}

void GridDatabase2D::getItemsInRange(std::vector<SpatialDatabaseItem*>& items, float xmin,
                                     float xmax, float zmin, float zmax,
                                     const SpatialDatabaseItem* exclude) const {
  items.clear();
  forEachCell(xmin, xmax, zmin, zmax, [&](size_t cell) {
    SpatialDatabaseItem* const* slots = &_slots[cell * _maxItems];
    for (int n = 0; n < _counts[cell]; ++n) {
      SpatialDatabaseItem* item = slots[n];
      if (item == exclude) continue;
      // An item covering several cells turns up once in each of them. The search is by whole
      // cells, so the result can include items slightly outside the range asked for.
      if (std::find(items.begin(), items.end(), item) == items.end()) items.push_back(item);
    }
  });
}

SimulationEngine::SimulationEngine() = default;

SimulationEngine::~SimulationEngine() { finish(); }

// All checks come before anything is stored, so a throw for bad options leaves the engine
// uninitialised and init can be tried again. The module name is read from option "ai" of
// "testCasePlayer"; without it the name is empty and is refused.
void SimulationEngine::init(const SimulationOptions& options,
                            EngineControllerInterface* controller) {
  if (_initialized) throw Util::GenericException("SimulationEngine::init() called twice.");
  std::string module;
  auto player = options.moduleOptionsDatabase.find("testCasePlayer");
  if (player != options.moduleOptionsDatabase.end()) {
    auto ai = player->second.find("ai");
    if (ai != player->second.end()) module = ai->second;
  }
  if (module != builtInModuleName())
    throw Util::GenericException("Could not find agent module \"" + module +
                                 "\": the only one built in is \"" + builtInModuleName() + "\".");
  const SimulationOptions::GridDatabaseOptions& g = options.gridDatabaseOptions;
  if (!GridDatabase2D::isValid(g.gridSizeX, g.gridSizeZ, g.numGridCellsX, g.numGridCellsZ,
                               g.maxItemsPerGridCell))
    throw Util::GenericException(
        "Grid database options are out of range: sizes must be positive and finite, cell "
        "counts and items per cell positive, at most 4096 cells a side.");
  _grid = std::make_unique<GridDatabase2D>(g.gridSizeX, g.gridSizeZ, g.numGridCellsX,
                                           g.numGridCellsZ, g.maxItemsPerGridCell);
  _modules[module] = std::make_unique<PPRAIModule>(this);
  _controller = controller;
  _initialized = true;
}

// Steps no agent: whoever drives the engine calls updateAI on the agents and moves them.
bool SimulationEngine::update(bool /*synchronized*/, bool /*running*/, float /*time*/) {
  return true;
}

void SimulationEngine::cleanupSimulation() {
  // Agents leave the grid as they go; obstacles are their owners' to free.
  _agents.clear();
  if (_grid) {
    // Asks each obstacle for its bounds, so all listed ones must still be alive and have the
    // bounds they were added to the grid with.
    for (ObstacleInterface* obstacle : _obstacles) _grid->removeObject(obstacle, obstacle->getBounds());
  }
  _obstacles.clear();
}

// Agents go first, while their grid exists, and the grid last. Afterwards init may be called
// again; repeated calls do no harm.
void SimulationEngine::finish() {
  cleanupSimulation();
  _modules.clear();
  _grid.reset();
  _controller = nullptr;
  _initialized = false;
}

// Null for an unknown name, and for every name before init or after finish.
ModuleInterface* SimulationEngine::getModule(const std::string& name) {
  auto it = _modules.find(name);
  return it == _modules.end() ? nullptr : it->second.get();
}

AgentInterface* SimulationEngine::createAgent(const AgentInitialConditions& conditions,
                                              ModuleInterface* module) {
  std::unique_ptr<AgentInterface> agent;
  // The factory takes precedence over the module, even when the module is null.
  if (g_agentFactory) {
    agent = g_agentFactory();
  } else if (module) {
    agent = module->createAgent();
  }
  if (!agent) return nullptr;
  agent->reset(conditions, this);
  _agents.push_back(std::move(agent));
  // The engine keeps ownership. The pointer stays valid as the list grows, since only the owning
  // pointers move, and ends with destroyAgent, cleanupSimulation or finish.
  return _agents.back().get();
}

void SimulationEngine::destroyAgent(AgentInterface* agent) {
  for (auto it = _agents.begin(); it != _agents.end(); ++it) {
    if (it->get() != agent) continue;
    _agents.erase(it);
    return;
  }
}

// Only lists the obstacle, ignoring null and repeats. Agents steer round what is in the grid, so
// the caller also has to add it there.
void SimulationEngine::addObstacle(ObstacleInterface* obstacle) {
  if (obstacle && std::find(_obstacles.begin(), _obstacles.end(), obstacle) == _obstacles.end())
    _obstacles.push_back(obstacle);
}

// Leaves the grid entry alone; the caller takes that out separately before freeing the obstacle.
void SimulationEngine::removeObstacle(ObstacleInterface* obstacle) {
  auto it = std::find(_obstacles.begin(), _obstacles.end(), obstacle);
  if (it != _obstacles.end()) _obstacles.erase(it);
}

}  // namespace SteerLib
