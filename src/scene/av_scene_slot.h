#pragma once

// The scene's managers in the order the scene creates them. The scene's own managers and those
// of the skeleton layer are marked; every other slot holds the manager of one subsystem, listed
// with its class in AV_SCENE_MANAGER_SLOTS below.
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

// The slots that hold one subsystem's manager, as SLOT(slot, manager class). Each gives the
// scene a typed pair getX() / setX(manager, service), where service is the manager's AvService
// face when it is also a service (the scene registers it by name) and null otherwise.
// The command manager and the message-bus manager are not listed: each comes with the interface
// the scene calls, and has a setter of its own (setCommandManager, setParloManager).
#define AV_SCENE_MANAGER_SLOTS(SLOT)                \
  SLOT(BmlProcessor, AvBmlProcessor)                \
  SLOT(BlendManager, AvAnimationBlendManager)       \
  SLOT(ReachManager, AvReachManager)                \
  SLOT(SteerManager, AvSteerManager)                \
  SLOT(PhysicsManager, AvPhysicsManager)            \
  SLOT(GestureMapManager, AvGestureMapManager)      \
  SLOT(RigcastManager, AvRigcastManager)            \
  SLOT(CollisionManager, AvCollisionManager)        \
  SLOT(DiphoneManager, AvDiphoneManager)            \
  SLOT(BehaviorSetManager, AvBehaviorSetManager)    \
  SLOT(SpeechManager, AvSpeechManager)              \
  SLOT(DVXManager, AvDVXManager)                    \
  SLOT(Parser, AvParser)                            \
  SLOT(DebuggerServer, AvDebuggerServer)            \
  SLOT(DebuggerClient, AvDebuggerClient)            \
  SLOT(DebuggerUtility, AvDebuggerUtility)          \
  SLOT(RootGroup, GmSnGroup)                        \
  SLOT(KinectProcessor, KinectProcessor)

#define AV_SCENE_DECLARE_MANAGER_CLASS(slot, Manager) class Manager;
AV_SCENE_MANAGER_SLOTS(AV_SCENE_DECLARE_MANAGER_CLASS)
#undef AV_SCENE_DECLARE_MANAGER_CLASS
class AvCommandManager;
class AvParloManager;
