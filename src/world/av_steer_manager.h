#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "avatera_export.h"
#include "scene/av_character_steering.h"
#include "scene/av_service.h"
#include "scene/av_steering_space.h"

class AvScene;
class AvSteerAgent;
class PPRAISteeringAgent;
class SteerSuiteEngineDriver;
namespace SteerLib {
class BoxObstacle;
}

// The scene service "steering": one steering agent per character, the steering engine started
// and stopped with the service, four walls round the engine's grid, the pawns' box obstacles,
// and the agents evaluated at most "maxUpdateFrequency" times a second.
//
// Who keeps what alive: the service owns the agents (freed with their character or with the
// service), the walls and the driver, which owns the engine and through it the engine agents.
// Pawns own their obstacles; the service frees them at stop.
//
// What other layers call (BML locomotion among them): getSteerAgent(name) gives the
// character's PPRAISteeringAgent or null; its goal list (x, y, z in scene units per goal),
// getSteerPath, sendLocomotionEvent and its "steer" values; "steer move" is the text form of
// the same. isRunning() tells whether the engine is ready.
class AVATERA_API AvSteerManager : public AvService,
                                   public AvCharacterSteering,
                                   public AvSteeringSpace {
 public:
  AvSteerManager();
  ~AvSteerManager() override;

  static void installInScene(AvScene& scene);
  static void uninstallFromScene(AvScene& scene);
  // The scene writer's steering block of a character (false without an agent), and, after the
  // last character, the line that enables the service when it holds agents.
  static bool writeScript(AvScene& scene, const std::string& character, std::string& script);
  static void writeEnableLine(AvScene& scene, std::string& script);

  void setEnable(bool enable) override;
  void start();
  void update(double time) override;
  void stop();
  void onCharacterDelete(AvCharacter* character) override;

  AvSteerAgent* createAgent(const std::string& name);
  void removeSteerAgent(const std::string& name);
  AvSteerAgent* getSteerAgent(const std::string& name);
  // The agent as its full type; null when there is none.
  PPRAISteeringAgent* getSteeringAgent(const std::string& name);
  std::vector<std::string> getSteerAgentNames() const;
  int getNumSteerAgents() const { return int(_agents.size()); }

  SteerSuiteEngineDriver* getEngineDriver() const { return _driver.get(); }
  const std::vector<std::unique_ptr<SteerLib::BoxObstacle>>& getBoundaryWalls() const {
    return _walls;
  }
  double getUpdateInterval() const { return _interval; }

  // AvCharacterSteering
  void createSteerAgent(const std::string& character) override { createAgent(character); }
  bool hasSteerAgent(const std::string& character) override;
  void reloadSteerParameters(const std::string& character) override;
  void updateSteerStateNames(const std::string& character) override;
  void setSteerConfiguration(const std::string& character, int configuration) override;
  bool getLocomotionGoal(const std::string& character, GmVec& target,
                         bool& toReachTarget) override;
  bool isSteeringRunning() override { return isRunning(); }
  AvLocomotionAgent* getLocomotionAgent(const std::string& character) override;

  // AvSteeringSpace
  bool isRunning() override;
  AvSteeringObstacle* createObstacle(const float bounds[6]) override;
  void addToGrid(AvSteeringObstacle* obstacle) override;
  void removeFromGrid(AvSteeringObstacle* obstacle) override;
  void removeObstacle(AvSteeringObstacle* obstacle) override;

 private:
  void removeWalls();
  void freeAgent(std::unique_ptr<PPRAISteeringAgent> agent);

  std::map<std::string, std::unique_ptr<PPRAISteeringAgent>> _agents;
  std::vector<std::unique_ptr<SteerLib::BoxObstacle>> _walls;
  std::unique_ptr<SteerSuiteEngineDriver> _driver;
  double _interval = 0.016;
  bool _settingEnable = false;
  // The agent being evaluated: removing it then only marks it, and update frees it after.
  PPRAISteeringAgent* _evaluating = nullptr;
  std::unique_ptr<PPRAISteeringAgent> _removedWhileEvaluating;
};
