#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "world/steer_lib.h"

// An engine agent whose plan the test writes: the steering command, the radius, whether the
// next update reaches the first goal, and a text to throw. It records what the steering agent
// hands it. While installed (FakeSteerAgent::Install), every engine agent is one of these.
class FakeSteerAgent : public SteerLib::AgentInterface {
 public:
  struct Install {
    Install() { SteerLib::setAgentFactoryForTests(&FakeSteerAgent::make); }
    ~Install() { SteerLib::setAgentFactoryForTests(nullptr); }
  };
  // The fakes alive, in the order made.
  static std::vector<FakeSteerAgent*>& alive() {
    static std::vector<FakeSteerAgent*> list;
    return list;
  }
  static std::unique_ptr<SteerLib::AgentInterface> make() {
    return std::make_unique<FakeSteerAgent>();
  }

  FakeSteerAgent() { alive().push_back(this); }
  ~FakeSteerAgent() override {
    auto& list = alive();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }

  // Scripted.
  SteerLib::SteeringCommand command;
  float agentRadius = 0.4f;
  bool reachFirstGoal = false;
  std::string throwText;

  // Recorded.
  std::vector<float> dts;
  std::vector<SteerLib::AgentGoalInfo> goals;
  GmVec lastPosition, lastForward;
  float lastSpeed = -1.0f;
  int resets = 0;

  void reset(const SteerLib::AgentInitialConditions& conditions,
             SteerLib::EngineInterface* /*engine*/) override {
    ++resets;
    lastPosition = conditions.position;
    agentRadius = conditions.radius;
  }
  void updateAI(float /*time*/, float dt, unsigned int /*frame*/) override {
    dts.push_back(dt);
    if (!throwText.empty()) throw Util::GenericException(throwText);
    if (reachFirstGoal && !goals.empty()) {
      goals.erase(goals.begin());
      reachFirstGoal = false;
    }
  }
  void setPosition(const GmVec& p) override { lastPosition = p; }
  void setForward(const GmVec& f) override { lastForward = f; }
  void setCurrentSpeed(float s) override { lastSpeed = s; }
  GmVec position() const override { return lastPosition; }
  GmVec forward() const override { return lastForward; }
  float radius() const override { return agentRadius; }
  void addGoal(const SteerLib::AgentGoalInfo& goal) override { goals.push_back(goal); }
  void clearGoals() override { goals.clear(); }
  int getNumGoals() const override { return int(goals.size()); }
  const SteerLib::AgentGoalInfo& currentGoal() const override {
    static const SteerLib::AgentGoalInfo none;
    return goals.empty() ? none : goals.front();
  }
  GmVec localTarget() const override { return lastPosition; }
  const SteerLib::SteeringCommand& steeringCommand() const override { return command; }
  float computePenetration(const GmVec& /*p*/, float /*r*/) const override { return 0.0f; }
  SteerLib::AxisAlignedBox getBounds() const override { return SteerLib::AxisAlignedBox(); }
};
