#pragma once

// The scene's managers in the order the scene creates them. A manager of a layer above the
// scene fills its slot through a scene extension; the scene's own managers are marked.
enum class AvSceneSlot : int {
  SimulationManager,  // scene's own
  Profiler,           // scene's own
  BmlProcessor,
  BlendManager,
  ReachManager,
  SteerManager,
  ServiceManager,  // scene's own
  PhysicsManager,
  GestureMapManager,
  JointMapManager,  // skeleton layer
  RigcastManager,
  CollisionManager,
  DiphoneManager,
  BehaviorSetManager,
  RetargetManager,  // skeleton layer
  EventManager,     // scene's own
  AssetManager,     // skeleton layer
  SpeechManager,
  ParloManager,
  CommandManager,
  DVXManager,
  // Made after the managers; they live until the scene is destroyed, across resets.
  Parser,
  DebuggerServer,
  DebuggerClient,
  DebuggerUtility,
  // Made after the scene attributes and the log forwarder.
  RootGroup,
  KinectProcessor,
  Count
};

constexpr int kAvSceneSlotCount = static_cast<int>(AvSceneSlot::Count);
