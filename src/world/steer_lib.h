#pragma once

// The steering engine's contract: options, a 2D grid of items, box obstacles, agents with
// goals and a steering command, agent modules and the simulation engine with its controller
// interface. The engine behind it is our own (steer_lib_engine.cpp) with one agent module,
// "pprAI": agents seek their first goal, aim beside grid items in their way and drop a goal
// once within 0.1 m of it. Nothing is read from disk: search paths and the test-case name are
// kept as given.
//
// Who keeps what alive: the engine owns its agents (createAgent, destroyAgent) and its
// modules; obstacles belong to whoever made them and must leave the engine (removeObstacle)
// and the grid before they are freed. The grid holds pointers to items it does not own.

#include <exception>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "avatera_export.h"
#include "gm/gm_vec.h"

namespace Util {

// What the engine throws; its users catch it where they call the engine.
class AVATERA_API GenericException : public std::exception {
 public:
  explicit GenericException(std::string message) : _message(std::move(message)) {}
  const char* what() const noexcept override { return _message.c_str(); }

 private:
  std::string _message;
};

}  // namespace Util

namespace SteerLib {

struct AVATERA_API AxisAlignedBox {
  float xmin = 0, xmax = 0, ymin = 0, ymax = 0, zmin = 0, zmax = 0;
};

class AVATERA_API SimulationOptions {
 public:
  struct EngineOptions {
    std::string testCaseSearchPath;
    std::string moduleSearchPath;
    std::set<std::string> startupModules;
  };
  struct GridDatabaseOptions {
    float gridSizeX = 35.0f;
    float gridSizeZ = 35.0f;
    int numGridCellsX = 70;
    int numGridCellsZ = 70;
    int maxItemsPerGridCell = 7;
  };
  // Module name -> option name -> value.
  std::map<std::string, std::map<std::string, std::string>> moduleOptionsDatabase;
  EngineOptions engineOptions;
  GridDatabaseOptions gridDatabaseOptions;
};

// Anything the grid holds: obstacles and agents.
class AVATERA_API SpatialDatabaseItem {
 public:
  virtual ~SpatialDatabaseItem() = default;
  // How deep a disc of the radius at the position (y ignored) overlaps the item; 0 when not.
  virtual float computePenetration(const GmVec& position, float radius) const = 0;
  virtual bool isAgent() const { return false; }
  // The item's extent in the plane, for the grid and for avoidance.
  virtual AxisAlignedBox getBounds() const = 0;
};

class AVATERA_API ObstacleInterface : public SpatialDatabaseItem {};

class AVATERA_API BoxObstacle : public ObstacleInterface {
 public:
  BoxObstacle(float xmin, float xmax, float ymin, float ymax, float zmin, float zmax);
  float computePenetration(const GmVec& position, float radius) const override;
  AxisAlignedBox getBounds() const override { return _bounds; }
  void setBounds(const AxisAlignedBox& bounds) { _bounds = bounds; }

 private:
  AxisAlignedBox _bounds;
};

// A uniform grid over [-sizeX/2, sizeX/2] x [-sizeZ/2, sizeZ/2], each cell with room for a
// fixed number of items, all allocated at construction: adding, removing and range queries
// allocate nothing (a query fills the caller's vector, whose capacity it keeps).
class AVATERA_API GridDatabase2D {
 public:
  // The sizes must be positive and finite, the counts positive, at most kMaxCellsPerSide a
  // side, and cells x items at most kMaxSlots; isValid tells the caller.
  GridDatabase2D(float sizeX, float sizeZ, int cellsX, int cellsZ, int maxItemsPerCell);
  static constexpr int kMaxCellsPerSide = 4096;
  static constexpr long long kMaxSlots = 1LL << 24;
  static bool isValid(float sizeX, float sizeZ, int cellsX, int cellsZ, int maxItemsPerCell);

  // -1 outside the grid (and for a non-finite point).
  int getCellIndexFromLocation(float x, float z) const;
  // An item enters every cell its bounds cover that has room; a full cell leaves it out
  // (logged once per grid).
  void addObject(SpatialDatabaseItem* item, const AxisAlignedBox& bounds);
  void removeObject(SpatialDatabaseItem* item, const AxisAlignedBox& bounds);
  // Each item once, the excluded one left out; the vector is cleared first.
  void getItemsInRange(std::vector<SpatialDatabaseItem*>& items, float xmin, float xmax,
                       float zmin, float zmax, const SpatialDatabaseItem* exclude) const;
  int getNumCellsX() const { return _cellsX; }
  int getNumCellsZ() const { return _cellsZ; }
  float getSizeX() const { return _sizeX; }
  float getSizeZ() const { return _sizeZ; }
  int getMaxItemsPerCell() const { return _maxItems; }

 private:
  // The cell range a box covers, clipped to the grid; false when it misses the grid.
  bool cellRange(float xmin, float xmax, float zmin, float zmax, int& x0, int& x1, int& z0,
                 int& z1) const;
  // Calls visit with the index of every cell the box covers.
  template <typename Visit>
  void forEachCell(float xmin, float xmax, float zmin, float zmax, Visit visit) const {
    int x0, x1, z0, z1;
    if (!cellRange(xmin, xmax, zmin, zmax, x0, x1, z0, z1)) return;
    for (int i = x0; i <= x1; ++i)
      for (int k = z0; k <= z1; ++k) visit(size_t(i) * size_t(_cellsZ) + size_t(k));
  }

  float _sizeX, _sizeZ;
  int _cellsX, _cellsZ, _maxItems;
  std::vector<SpatialDatabaseItem*> _slots;
  std::vector<int> _counts;
  bool _fullLogged = false;
};

struct AVATERA_API AgentGoalInfo {
  // 0: go to the target location.
  int goalType = 0;
  bool targetIsRandom = false;
  float desiredSpeed = 1.0f;
  GmVec targetLocation;
};

struct AVATERA_API AgentInitialConditions {
  std::string name;
  GmVec position;
  GmVec direction{0, 0, 1};
  float radius = 0.5f;
  float speed = 0.0f;
  std::vector<AgentGoalInfo> goals;
};

// What the agent asks its locomotion for at each planning step.
struct AVATERA_API SteeringCommand {
  bool aimForTargetDirection = false;
  GmVec targetDirection{0, 0, 1};
  float turningAmount = 0.0f;
  bool aimForTargetSpeed = false;
  float targetSpeed = 0.0f;
  float acceleration = 0.0f;
  float scoot = 0.0f;
};

class EngineInterface;

// An agent of a module, in metres and metres per second. It stands in the grid from its reset
// until the engine destroys it.
class AVATERA_API AgentInterface : public SpatialDatabaseItem {
 public:
  bool isAgent() const override { return true; }
  virtual void reset(const AgentInitialConditions& conditions, EngineInterface* engine) = 0;
  virtual void updateAI(float timeStamp, float dt, unsigned int frameNumber) = 0;
  virtual void setPosition(const GmVec& position) = 0;
  virtual void setForward(const GmVec& forward) = 0;
  virtual void setCurrentSpeed(float speed) = 0;
  virtual GmVec position() const = 0;
  virtual GmVec forward() const = 0;
  virtual float radius() const = 0;
  virtual void addGoal(const AgentGoalInfo& goal) = 0;
  virtual void clearGoals() = 0;
  // The planner's view: goals still queued, the first one, the point steered for now and the
  // last steering command.
  virtual int getNumGoals() const = 0;
  virtual const AgentGoalInfo& currentGoal() const = 0;
  virtual GmVec localTarget() const = 0;
  virtual const SteeringCommand& steeringCommand() const = 0;
};

// What agents see of their engine.
class AVATERA_API EngineInterface {
 public:
  virtual ~EngineInterface() = default;
  virtual GridDatabase2D* getSpatialDatabase() = 0;
};

// A kind of agent; the engine keeps its modules by name.
class AVATERA_API ModuleInterface {
 public:
  virtual ~ModuleInterface() = default;
  virtual const std::string& getName() const = 0;
  virtual std::unique_ptr<AgentInterface> createAgent() = 0;
  virtual EngineInterface* getEngineInterface() = 0;
};

// How the engine calls its driver.
class AVATERA_API EngineControllerInterface {
 public:
  virtual ~EngineControllerInterface() = default;
  virtual bool isStartupControllerSupported() = 0;
  virtual bool isStartupControllerAvailable() = 0;
  virtual bool isPausedStateKnown() = 0;
  virtual bool isSimulationDone() = 0;
  virtual void loadSimulation() = 0;
  virtual void unloadSimulation() = 0;
  virtual void startSimulation() = 0;
  virtual void stopSimulation() = 0;
  virtual void pauseSimulation() = 0;
  virtual void unpauseSimulation() = 0;
  virtual void togglePausedState() = 0;
  virtual void pauseAndStepOneFrame() = 0;
  virtual void* getEngineControllerWindow() = 0;
  virtual void* getEngineControllerCamera() = 0;
};

class AVATERA_API SimulationEngine : public EngineInterface {
 public:
  SimulationEngine();
  ~SimulationEngine() override;
  SimulationEngine(const SimulationEngine&) = delete;
  SimulationEngine& operator=(const SimulationEngine&) = delete;

  // Throws GenericException for an agent module it does not have, bad grid options or a
  // second init.
  void init(const SimulationOptions& options, EngineControllerInterface* controller);
  void initializeSimulation() {}
  void preprocessSimulation() {}
  // False once the simulation is over; the built-in one never ends.
  bool update(bool synchronized, bool running, float time);
  void postprocessSimulation() {}
  void cleanupSimulation();
  void finish();

  GridDatabase2D* getSpatialDatabase() override { return _grid.get(); }
  ModuleInterface* getModule(const std::string& name);
  AgentInterface* createAgent(const AgentInitialConditions& conditions, ModuleInterface* module);
  // Takes the agent out of the grid and frees it; unknown agents are ignored.
  void destroyAgent(AgentInterface* agent);
  void addObstacle(ObstacleInterface* obstacle);
  void removeObstacle(ObstacleInterface* obstacle);
  const std::vector<ObstacleInterface*>& getObstacles() const { return _obstacles; }
  const std::vector<std::unique_ptr<AgentInterface>>& getAgents() const { return _agents; }

 private:
  bool _initialized = false;
  EngineControllerInterface* _controller = nullptr;
  std::unique_ptr<GridDatabase2D> _grid;
  std::map<std::string, std::unique_ptr<ModuleInterface>> _modules;
  std::vector<std::unique_ptr<AgentInterface>> _agents;
  std::vector<ObstacleInterface*> _obstacles;
};

// The name of the built-in agent module.
AVATERA_API const std::string& builtInModuleName();
// Lets tests put their own agents into an engine in place of the module's: the engine's
// createAgent uses the factory while it is set. Null restores the module's agents.
using AgentFactory = std::unique_ptr<AgentInterface> (*)();
AVATERA_API void setAgentFactoryForTests(AgentFactory factory);

}  // namespace SteerLib
