/*
 * Runs the steering service: it owns one agent per steered character and a driver around the
 * SteerSuite engine, and feeds the engine the scene's characters, pawns and boundary walls.
 * setEnable leads to start, which builds the engine from the attributes and gives each existing
 * agent its engine counterpart, or to stop, which tears it down again. Between the two, update
 * evaluates the agents at a limited rate and then advances the engine. Agents survive a stop, but
 * their engine counterparts do not, so agents should exist before the service is enabled.
 */
#include "world/av_steer_manager.h"

#include <cmath>

#include "gm/av_attribute_script.h"
#include "gm/kcom_log.h"
#include "scene/av_character.h"
#include "scene/av_pawn.h"
#include "scene/av_scene.h"
#include "scene/av_simulation_manager.h"
#include "scene/av_steering_obstacle.h"
#include "world/av_geom_object.h"
#include "world/av_steer_agent.h"
#include "world/ppr_ai_steering_agent.h"
#include "world/steer_lib.h"
#include "world/steer_suite_engine_driver.h"

namespace {

// A pawn's obstacle: the bounds the pawn edits, and the engine's box, which holds the bounds
// the obstacle stands in the grid under.
class AvSteerPawnObstacle : public AvSteeringObstacle {
 public:
  // Both sets of bounds start equal. Afterwards the pawn may change the inherited ones, while the
  // box changes only in addToGrid.
  explicit AvSteerPawnObstacle(const float b[6])
      : AvSteeringObstacle(b[0], b[1], b[2], b[3], b[4], b[5]),
        box(b[0], b[1], b[2], b[3], b[4], b[5]) {}
  SteerLib::BoxObstacle box;
  // Set by addToGrid and cleared by removeFromGrid, so the box is not taken out of the grid twice.
  bool inGrid = false;
};

constexpr const char* kGroup = "Basic";
constexpr int kPriority = 60;

}  // namespace

// The driver object exists from construction on, so other methods can ask it isInitialized without
// a null check; the engine itself comes up only in start.
AvSteerManager::AvSteerManager() : _driver(std::make_unique<SteerSuiteEngineDriver>()) {
  setName("steering");
  createStringAttribute("aimodule", SteerLib::builtInModuleName(), true, kGroup, kPriority,
                        false, false, false, "Agent module library");
  createStringAttribute("engineOptions.testCaseSearchPath",
                        "../../../../core/avatera/steersuite-1.3/testcases/", true, kGroup,
                        kPriority, false, false, false, "Path to find test cases");
  createStringAttribute("engineOptions.moduleSearchPath", "../../../../core/avatera/avm/bin/",
                        true, kGroup, kPriority, false, false, false,
                        "Path to find agent shared libraries");
  createDoubleAttribute("gridDatabaseOptions.gridSizeX", 35, true, kGroup, kPriority, false,
                        false, false, "Size of grid in x dimension.");
  createDoubleAttribute("gridDatabaseOptions.gridSizeZ", 35, true, kGroup, kPriority, false,
                        false, false, "Size of grid in z dimension.");
  createIntAttribute("gridDatabaseOptions.numGridCellsX", 70, true, kGroup, kPriority, false,
                     false, false, "Number of grid cells in x dimension.");
  createIntAttribute("gridDatabaseOptions.numGridCellsZ", 70, true, kGroup, kPriority, false,
                     false, false, "Number of grid cells in z dimension.");
  createIntAttribute("gridDatabaseOptions.maxItemsPerGridCell", 7, true, kGroup, kPriority, false,
                     false, false,
                     "Max units per grid cell. If agent density is high, make sure increase "
                     "this value.");
  createDoubleAttribute("initialConditions.radius", 0.4, true, kGroup, kPriority, false, false,
                        false, "Initial radius of agents in meters.");
  createBoolAttribute("addBoundaryWalls", true, true, kGroup, kPriority, false, false, false,
                      "Adds boundaries around the perimeter of the grid to prevent agents from "
                      "leaving grid area.");
  createBoolAttribute("useEnvironmentCollisions", true, true, kGroup, kPriority, false, false,
                      false,
                      "Determines whether to include the environment (pawns) when determining "
                      "steering path. If set to false, objects in the environment will be "
                      "ignored.");
  createDoubleAttribute("maxUpdateFrequency", 60, true, kGroup, kPriority, false, false, false,
                        "Maximum frequency of steering updates.");
}

// The engine is stopped while the agents and the driver still exist, since stop uses both.
AvSteerManager::~AvSteerManager() {
  stop();
  _agents.clear();
  _driver.reset();
}

// One object fills three roles in the scene: steering service, character steering and steering
// space. uninstallFromScene has to take back the last two before it deletes the object.
void AvSteerManager::installInScene(AvScene& scene) {
  auto* manager = new AvSteerManager;
  scene.setSteerManager(manager, manager);
  scene.setCharacterSteering(manager);
  scene.setSteeringSpace(manager);
}

void AvSteerManager::uninstallFromScene(AvScene& scene) {
  AvSteerManager* manager = scene.getSteerManager();
  // A role is cleared only if this manager still holds it, so a replacement set by someone else
  // stays in place.
  if (scene.getCharacterSteering() == manager) scene.setCharacterSteering(nullptr);
  if (scene.getSteeringSpace() == manager) scene.setSteeringSpace(nullptr);
  delete manager;
}

// Appends the lines that recreate one agent. The creating line comes first because the other two
// use its variable, and the character must exist when the script runs, or createAgent returns
// null. Without an agent the script is left as it was and the result is false.
bool AvSteerManager::writeScript(AvScene& scene, const std::string& character,
                                 std::string& script) {
  AvSteerManager* manager = scene.getSteerManager();
  AvSteerAgent* agent = manager ? manager->getSteerAgent(character) : nullptr;
  if (!agent) return false;
  script += "steeragent = scene.getSteerManager().createSteerAgent(" + avScriptString(character) +
            ")\n";
  script += "steeragent.setSteerStateNamePrefix(" +
            avScriptString(agent->getSteerStateNamePrefix()) + ")\n";
  script += "steeragent.setSteerType(" + avScriptString(agent->getSteerType()) + ")\n";
  return true;
}

// This line belongs after the lines that create the agents: start gives engine agents only to
// those that exist when it runs.
void AvSteerManager::writeEnableLine(AvScene& scene, std::string& script) {
  AvSteerManager* manager = scene.getSteerManager();
  if (manager && manager->getNumSteerAgents() > 0)
    script += "scene.getServiceManager().getService(\"steering\").setBoolAttribute(\"enable\", "
              "True)\n";
}

void AvSteerManager::setEnable(bool enable) {
  // Mirroring the flag into "enable" notifies this service again.
  if (_settingEnable) return;
  // Held across start and stop as well, so any nested setEnable call made from them returns at
  // once.
  _settingEnable = true;
  AvService::setEnable(enable);
  if (enable) {
    start();
  } else {
    stop();
  }
  if (getBoolAttribute("enable") != enable) setBoolAttribute("enable", enable);
  _settingEnable = false;
}

// Brings the engine up in a fixed order: options, walls, driver, agents, pawn obstacles, then the
// simulation itself. Agents and obstacles need an initialised engine, so they follow init. A
// second call while initialised only logs; to apply changed attributes, stop first.
void AvSteerManager::start() {
  if (_driver->isInitialized()) {
    LOG("STEERSIM ALREADY STARTED");
    return;
  }
  auto options = std::make_unique<SteerLib::SimulationOptions>();
  options->moduleOptionsDatabase["testCasePlayer"]["testcase"] = "3-way-confusion-1.xml";
  const std::string module = getStringAttribute("aimodule");
  // Without a module name nothing has been initialised yet, and the options free themselves on
  // return.
  if (module.empty()) return;

  options->moduleOptionsDatabase["testCasePlayer"]["ai"] = module;
  options->engineOptions.startupModules.insert("testCasePlayer");
  options->engineOptions.testCaseSearchPath =
      getStringAttribute("engineOptions.testCaseSearchPath");
  options->engineOptions.moduleSearchPath = getStringAttribute("engineOptions.moduleSearchPath");
  const double sizeX = getDoubleAttribute("gridDatabaseOptions.gridSizeX");
  const double sizeZ = getDoubleAttribute("gridDatabaseOptions.gridSizeZ");
  options->gridDatabaseOptions.gridSizeX = float(sizeX);
  options->gridDatabaseOptions.gridSizeZ = float(sizeZ);
  // With the defaults, 35 units over 70 cells gives cells of 0.5 on each axis.
  options->gridDatabaseOptions.numGridCellsX = getIntAttribute("gridDatabaseOptions.numGridCellsX");
  options->gridDatabaseOptions.numGridCellsZ = getIntAttribute("gridDatabaseOptions.numGridCellsZ");
  const int maxItems = getIntAttribute("gridDatabaseOptions.maxItemsPerGridCell");
  options->gridDatabaseOptions.maxItemsPerGridCell = maxItems;
  LOG("max Items per grid cell = %d", maxItems);

  if (getBoolAttribute("addBoundaryWalls")) {
    // Walls can be left from a start that failed in init, because stop returns early when the
    // driver is not initialised. They are dropped before new ones are made.
    removeWalls();
    const float X = float(sizeX), Z = float(sizeZ);
    // The grid is centred on the origin and each wall is one unit thick, just inside an edge. For
    // a size of 35 this one covers z from -17.5 to -16.5 over the full width in x. The walls are
    // only built here; they join the engine further down, once it exists.
    _walls.push_back(std::make_unique<SteerLib::BoxObstacle>(-X / 2, X / 2, 0, 1, -Z / 2, 1 - Z / 2));
    _walls.push_back(std::make_unique<SteerLib::BoxObstacle>(-X / 2, X / 2, 0, 1, Z / 2 - 1, Z / 2));
    _walls.push_back(std::make_unique<SteerLib::BoxObstacle>(-X / 2, 1 - X / 2, 0, 1, -Z / 2, Z / 2));
    _walls.push_back(std::make_unique<SteerLib::BoxObstacle>(X / 2 - 1, X / 2, 0, 1, -Z / 2, Z / 2));
  }

  LOG("INIT STEERSIM");
  try {
    // release gives up ownership, so from here on the options are the driver's.
    _driver->init(options.release());
  } catch (const Util::GenericException& problem) {
    LOG("Problem starting steering engine: %s", problem.what());
    // A failed init ends here, before any agent or pawn is touched.
    _driver->finish();
    return;
  } catch (const std::exception& problem) {
    const char* message = problem.what();
    if (message && *message) {
      LOG("Problem starting steering engine: %s", message);
    } else {
      LOG("Unknown problem starting steering engine: %s", "");
    }
    _driver->finish();
    return;
  }

  LOG("LOADING STEERSIM");
  _driver->loadSimulation();
  SteerLib::SimulationEngine* engine = _driver->getEngine();
  // May be null, in which case reset below is given the engine itself as its interface.
  SteerLib::ModuleInterface* aiModule = engine->getModule(module);

  AvScene* scene = AvScene::getScene();
  const float scale = scene->getScale();
  // The comparison is written as a negation so that NaN, for which every ordering test is false,
  // also gets the fallback of 0.3.
  double radius = getDoubleAttribute("initialConditions.radius");
  // Goal relocation steps by the radius: one that is not positive would never end.
  if (!(radius > 0.0) || !std::isfinite(radius)) radius = 0.3;
  int setUp = 0;
  for (const std::string& name : scene->getCharacterNames()) {
    AvCharacter* character = scene->getCharacter(name);
    auto found = _agents.find(name);
    if (!character) continue;
    if (found == _agents.end()) {
      LOG("No steering agent for character %s", name.c_str());
      continue;
    }
    float x, y, z, h, p, r;
    character->get_world_offset(x, y, z, h, p, r);
    SteerLib::AgentInitialConditions conditions;
    conditions.name = name;
    // Positions are scaled from scene units and flattened to the ground plane: with a scale of
    // 0.01, x = 250 becomes 2.5, and y is always 0.
    conditions.position = GmVec(x * scale, 0.0f, z * scale);
    // The heading is in degrees, with 0 facing along +z and 90 along +x, hence sine for x and
    // cosine for z.
    const float heading = h * 3.14159f / 180.0f;
    conditions.direction = GmVec(std::sin(heading), 0.0f, std::cos(heading));
    conditions.radius = float(radius);
    conditions.speed = 0.0f;
    SteerLib::AgentInterface* engineAgent = engine->createAgent(conditions, aiModule);
    // Hands the engine agent to the steering agent even when it is null; only a real one is reset
    // to the starting conditions.
    found->second->setAgent(engineAgent);
    if (engineAgent)
      engineAgent->reset(conditions, aiModule ? aiModule->getEngineInterface() : engine);
    LOG("Setting up steering agent for character %s", name.c_str());
    ++setUp;
  }
  if (setUp == 0)
    LOG("No characters set up with steering. Steering will need to be restarted when new "
        "characters are available.");

  if (getBoolAttribute("useEnvironmentCollisions")) {
    for (const std::string& name : scene->getPawnNames()) {
      AvPawn* pawn = scene->getPawn(name);
      // Characters are left out because they take part as agents, not as obstacles.
      if (!pawn || scene->getCharacter(name)) continue;
      AvGeomObject* geometry = pawn->getGeomObject();
      if (!geometry || geometry->geomType() == "null") continue;
      // The engine must be initialised by now: createObstacle returns null and addToGrid does
      // nothing while isRunning is false.
      pawn->initSteeringSpaceObject();
    }
  }
  for (const auto& wall : _walls) {
    // Each wall is registered twice, with the engine and in the spatial database, and removeWalls
    // undoes both. The engine gets plain pointers; _walls keeps the ownership.
    engine->addObstacle(wall.get());
    engine->getSpatialDatabase()->addObject(wall.get(), wall->getBounds());
  }

  LOG("STARTING STEERSIM");
  _driver->startSimulation();
  // Zero marks a start time not yet set; the first update replaces it with the scene's clock.
  _driver->setStartTime(0.0);
  const double frequency = getDoubleAttribute("maxUpdateFrequency");
  // The default 60 gives about 0.0167 seconds between updates. A zero, negative or non-finite
  // frequency would give no usable interval, so 0.016 stands in.
  _interval = (frequency > 0.0 && std::isfinite(frequency)) ? 1.0 / frequency : 0.016;
}

// Goes by the scene's simulation clock, not by the argument. Calls that come sooner than _interval
// after the last accepted one do nothing; otherwise the agents run first and the engine after
// them.
void AvSteerManager::update(double /*time*/) {
  if (!_driver->isInitialized() || _driver->isDone()) return;
  AvScene* scene = AvScene::getScene();
  AvSimulationManager* clock = scene->getSimulationManager();
  const double now = clock ? clock->getTime() : 0.0;
  if (_driver->getStartTime() == 0.0) {
    _driver->setStartTime(now);
    // Puts the last update far enough back for this call to pass the rate limit: with an interval
    // of 0.0167, elapsed comes out near 0.0267.
    _driver->setLastUpdateTime(now - _interval - 0.01);
  }
  const double elapsed = now - _driver->getLastUpdateTime();
  if (elapsed < _interval) return;
  _driver->setLastUpdateTime(now);
  // By index: an event handler may remove characters while the agents run.
  const std::vector<std::string>& names = scene->getCharacterNames();
  for (size_t i = 0; i < names.size(); ++i) {
    auto found = _agents.find(names[i]);
    if (found == _agents.end()) continue;
    // Marks the agent whose code is running. If a handler removes it, freeAgent sees the match and
    // parks it in _removedWhileEvaluating instead of freeing it under its own call.
    _evaluating = found->second.get();
    // Agents get the real time since the last accepted update, which may be longer than _interval.
    _evaluating->evaluate(elapsed);
    _evaluating = nullptr;
    // The call has returned, so an agent parked during it can now be freed.
    _removedWhileEvaluating.reset();
    // A handler may also have stopped the engine.
    if (!_driver->isInitialized()) return;
  }
  // The engine gets the time since the start, not the elapsed step. When it returns false, the
  // driver is marked done and later updates return at once.
  if (!_driver->getEngine()->update(false, true, float(now - _driver->getStartTime())))
    _driver->setDone(true);
}

// Takes the engine down and then drops what referred to it. The agents themselves stay in _agents,
// ready for the next start.
void AvSteerManager::stop() {
  if (!_driver->isInitialized()) return;
  _driver->stopSimulation();
  _driver->unloadSimulation();
  _driver->finish();
  // The engine agents went with the engine, so each steering agent must let go of its pointer.
  for (auto& entry : _agents) entry.second->setAgent(nullptr);
  if (_removedWhileEvaluating) _removedWhileEvaluating->setAgent(nullptr);
  // Uses peekScene and checks for null, since stop also runs from the destructor, when there may
  // be no scene.
  if (AvScene* scene = AvScene::peekScene()) {
    for (const std::string& name : scene->getPawnNames()) {
      if (AvPawn* pawn = scene->getPawn(name)) pawn->removeSteeringSpaceObject();
    }
  }
  // Freed last, because the engine held plain pointers to these boxes until it was finished.
  _walls.clear();
}

void AvSteerManager::removeWalls() {
  SteerLib::SimulationEngine* engine = _driver->getEngine();
  for (const auto& wall : _walls) {
    // Without an engine there is nothing to unregister from, and the walls are simply freed below.
    if (!engine) break;
    engine->removeObstacle(wall.get());
    engine->getSpatialDatabase()->removeObject(wall.get(), wall->getBounds());
  }
  _walls.clear();
}

void AvSteerManager::onCharacterDelete(AvCharacter* character) {
  if (character) removeSteerAgent(character->getName());
}

// Asking again for the same name returns the agent that exists, while an unknown character gives
// null. An agent made while the engine runs has no engine agent until the next start, which is
// where they are handed out.
AvSteerAgent* AvSteerManager::createAgent(const std::string& name) {
  auto found = _agents.find(name);
  if (found != _agents.end()) {
    LOG("Steer agent with name %s already exists.", name.c_str());
    return found->second.get();
  }
  AvScene* scene = AvScene::peekScene();
  AvCharacter* character = scene ? scene->getCharacter(name) : nullptr;
  if (!character) {
    LOG("Character named '%s' does not exist, steering agent cannot be constructed.",
        name.c_str());
    return nullptr;
  }
  auto agent = std::make_unique<PPRAISteeringAgent>(character);
  PPRAISteeringAgent* raw = agent.get();
  _agents[name] = std::move(agent);
  return raw;
}

void AvSteerManager::removeSteerAgent(const std::string& name) {
  auto found = _agents.find(name);
  if (found == _agents.end()) {
    LOG("Steer agent with name %s does not exist.", name.c_str());
    return;
  }
  std::unique_ptr<PPRAISteeringAgent> agent = std::move(found->second);
  // Erased before freeAgent runs, so its loop over _agents meets only the remaining agents and a
  // lookup by name no longer finds this one.
  _agents.erase(found);
  freeAgent(std::move(agent));
}

// Cuts every tie to the agent before it goes. Normally it is destroyed when this function returns,
// as the parameter owns it; only an agent in the middle of evaluate is kept a little longer.
void AvSteerManager::freeAgent(std::unique_ptr<PPRAISteeringAgent> agent) {
  // Followers read their target's world offset at every step.
  AvCharacter* character = agent->getCharacter();
  for (auto& entry : _agents) {
    if (entry.second->getTargetAgent() == character) entry.second->setTargetAgent(nullptr);
  }
  // Its engine agent leaves the grid, so that nobody steers round a character that is gone.
  SteerLib::SimulationEngine* engine = _driver->isInitialized() ? _driver->getEngine() : nullptr;
  // The engine agent is destroyed first, while the pointer is still known, and the pointer is
  // cleared right after.
  if (engine && agent->getAgent()) engine->destroyAgent(agent->getAgent());
  agent->setAgent(nullptr);
  if (agent.get() == _evaluating) {
    // The agent's evaluate is still on the call stack, so it is told of its removal and kept alive
    // until update resets the holder.
    agent->markRemoved();
    _removedWhileEvaluating = std::move(agent);
  }
}

// This and getLocomotionAgent return the same object as getSteeringAgent, seen through different
// base classes; null means the character has no agent.
AvSteerAgent* AvSteerManager::getSteerAgent(const std::string& name) {
  return getSteeringAgent(name);
}

AvLocomotionAgent* AvSteerManager::getLocomotionAgent(const std::string& character) {
  return getSteeringAgent(character);
}

PPRAISteeringAgent* AvSteerManager::getSteeringAgent(const std::string& name) {
  auto found = _agents.find(name);
  return found == _agents.end() ? nullptr : found->second.get();
}

std::vector<std::string> AvSteerManager::getSteerAgentNames() const {
  std::vector<std::string> names;
  for (const auto& entry : _agents) names.push_back(entry.first);
  return names;
}

bool AvSteerManager::hasSteerAgent(const std::string& character) {
  return _agents.count(character) != 0;
}

void AvSteerManager::reloadSteerParameters(const std::string& character) {
  if (PPRAISteeringAgent* agent = getSteeringAgent(character)) agent->setParametersStale();
}

void AvSteerManager::updateSteerStateNames(const std::string& character) {
  if (PPRAISteeringAgent* agent = getSteeringAgent(character)) agent->updateSteerStateNames();
}

void AvSteerManager::setSteerConfiguration(const std::string& character, int configuration) {
  if (PPRAISteeringAgent* agent = getSteeringAgent(character))
    agent->setSteeringConfiguration(configuration);
}

// False means there is no agent, and leaves both outputs untouched. True does not promise a goal:
// with no engine agent or an empty goal list the target is a default GmVec. toReachTarget is
// always set to false.
bool AvSteerManager::getLocomotionGoal(const std::string& character, GmVec& target,
                                       bool& toReachTarget) {
  PPRAISteeringAgent* agent = getSteeringAgent(character);
  if (!agent) return false;
  SteerLib::AgentInterface* engineAgent = agent->getAgent();
  target = (engineAgent && engineAgent->getNumGoals() > 0)
               ? engineAgent->currentGoal().targetLocation
               : GmVec();
  toReachTarget = false;
  return true;
}

bool AvSteerManager::isRunning() {
  return _driver->isInitialized() && _driver->getEngine() != nullptr;
}

// Registers the box with the engine but not yet in the grid; addToGrid does that. The caller
// receives the object and has to free it, since removeObstacle only unregisters it.
AvSteeringObstacle* AvSteerManager::createObstacle(const float bounds[6]) {
  if (!isRunning()) return nullptr;
  auto* obstacle = new AvSteerPawnObstacle(bounds);
  _driver->getEngine()->addObstacle(&obstacle->box);
  return obstacle;
}

// Also serves to move an obstacle. Bounds are ordered xmin, xmax, ymin, ymax, zmin, zmax.
void AvSteerManager::addToGrid(AvSteeringObstacle* obstacle) {
  auto* pawnObstacle = dynamic_cast<AvSteerPawnObstacle*>(obstacle);
  if (!pawnObstacle || !isRunning()) return;
  const float* b = obstacle->bounds;
  SteerLib::AxisAlignedBox box;
  box.xmin = b[0];
  box.xmax = b[1];
  box.ymin = b[2];
  box.ymax = b[3];
  box.zmin = b[4];
  box.zmax = b[5];
  // The old entry must be removed under the bounds it was added with. If a pawn moved from x 0..1
  // to 5..6, the box still says 0..1 here, and only then takes the new bounds.
  if (pawnObstacle->inGrid)
    _driver->getEngine()->getSpatialDatabase()->removeObject(&pawnObstacle->box,
                                                             pawnObstacle->box.getBounds());
  pawnObstacle->box.setBounds(box);
  _driver->getEngine()->getSpatialDatabase()->addObject(&pawnObstacle->box, box);
  pawnObstacle->inGrid = true;
}

void AvSteerManager::removeFromGrid(AvSteeringObstacle* obstacle) {
  auto* pawnObstacle = dynamic_cast<AvSteerPawnObstacle*>(obstacle);
  if (!pawnObstacle || !pawnObstacle->inGrid || !isRunning()) return;
  // Uses the box's bounds, not the pawn's, which may have been edited since the obstacle was
  // added.
  _driver->getEngine()->getSpatialDatabase()->removeObject(&pawnObstacle->box,
                                                           pawnObstacle->box.getBounds());
  pawnObstacle->inGrid = false;
}

void AvSteerManager::removeObstacle(AvSteeringObstacle* obstacle) {
  auto* pawnObstacle = dynamic_cast<AvSteerPawnObstacle*>(obstacle);
  if (!pawnObstacle || !isRunning()) return;
  // Leaves the grid before the engine forgets the box, so no grid entry outlasts the registration.
  // An obstacle that is not in the grid passes through this unchanged.
  removeFromGrid(obstacle);
  _driver->getEngine()->removeObstacle(&pawnObstacle->box);
}
