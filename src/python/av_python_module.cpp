#include "python/av_python_module.h"

// The module's names in registration order. The order is part of the module's definition: a
// class comes after its Python bases, and the classes keep the sequence below, including the
// ones still to come. To add classes:
// - put them in the file of their group (av_bind_<group>.cpp), or a new one with its own
//   bind<Group> function declared in av_python_module.h;
// - call that function below at the place of its first class; a class of a group that is
//   already bound (a GenericViewer after the Viewer) is registered inside that group's
//   function at its place;
// - bind every engine operation through avpy::method and the pieces of av_binding.h, so that
//   stale references, pointer arguments and results follow the module's rules;
// - give the classes whose objects the engine hands out by reference AvReferable as a base
//   (most have it through AvSubject); an operation whose result class is not bound yet is
//   bound with avpy::unboundResult until it is.
void defineAvateraModule(pybind11::module_& module) {
  bindPrintlog(module);
  // StringVec, FloatVec, IntVec, DoubleVec, QuatMap, VecMap, StringMap.
  bindContainers(module);
  // createController, getCamera, getViewer, pythonexit, reset, quit, getScene.
  bindModuleFunctions(module);
  // AvSubject, AvObserver, AvAttributeInfo, AvAttribute, ActionAttribute, BoolAttribute,
  // StringAttribute, IntAttribute, DoubleAttribute, Vec3Attribute, MatrixAttribute, AvObject.
  bindObjectModel(module);
  // AvService, AvServiceManager, AvSimulationManager, Profiler.
  bindSimulationAndServices(module);
  // Viewer, GenericViewer.
  bindViewers(module);
  // BmlProcessor.
  bindBml(module);
  // AvAnimationBlend, AvAnimationBlend0D to 3D, AvMotionBlendBase, AvAnimationTransition,
  // AvAnimationBlendManager.
  bindBlends(module);
  // AvSteerManager.
  bindSteering(module);
  // AvCollisionManager, AvPhysicsManager.
  bindPhysics(module);
  // AvRigcastManager.
  bindRigcast(module);
  // AvSteerAgent.
  bindSteerAgents(module);
  // AvDiphoneManager, AvDiphone.
  bindDiphones(module);
  // AvBehaviorSetManager, AvBehaviorSet.
  bindBehaviorSets(module);
  // AvRetargetManager, AvRetarget.
  bindRetargeting(module);
  // AvFaceDefinition.
  bindFaceDefinitions(module);
  // AvMotion.
  bindMotions(module);
  // AvController, SchedulerController, MotionController, EyelidController, GazeController,
  // CurveWriterController.
  bindControllers(module);
  // AvSkeleton, AvJoint.
  bindSkeletons(module);
  // AvBehavior, GazeBehavior, LocomotionBehavior, PostureBehavior, SpeechBehavior.
  bindBehaviors(module);
  // AvPawn, Camera, AvCharacter.
  bindPawns(module);
  // AvReach, AvReachManager.
  bindReach(module);
  // GestureInfo, AvGestureMap, AvGestureMapManager.
  bindGestureMaps(module);
  // AvJointMap, AvJointMapManager.
  bindJointMaps(module);
  // AvEvent, AvEventManager.
  bindEvents(module);
  // AvParseNode, AvParser.
  bindParser(module);
  // GmVec, GmMat, GmQuat, GmBox.
  bindValueTypes(module);
  // Hesk.
  bindHesk(module);
  // AvScript, AvEventHandler.
  bindScriptsAndHandlers(module);
  // PythonController, TransitionRule.
  bindOverridable(module);
  bindCharacterListener(module);
  bindAssetManager(module);
  // Last: AvScene.
  bindScene(module);
}
