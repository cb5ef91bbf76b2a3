/*
 * Declares the entry point that fills the Python module and the functions it is built from, each
 * adding its share of classes or functions to the same pybind11 module object. Control runs one
 * way: defineAvateraModule receives the module and hands it to the bind functions in turn.
 * pybind11 needs a base class registered before a class that names it as its base, so the order of
 * the calls matters, while the order of these declarations has no effect.
 */
#pragma once

#include "avatera_export.h"
#include "python/av_pybind.h"

// Fills the module "Avatera": its functions and classes in their fixed order
// (av_python_module.cpp says how to add more).
AVATERA_API void defineAvateraModule(pybind11::module_& module);

// One function per group of classes or functions, each in a file av_bind_<group>.cpp; the
// module definition calls them in registration order.
AVATERA_API void bindPrintlog(pybind11::module_& module);
// Like its neighbours, it takes the module by reference and returns nothing, so its effect is what
// it registers there. A new group needs a declaration here as well as its call in the module
// definition, placed after the groups whose classes it derives from.
AVATERA_API void bindContainers(pybind11::module_& module);
AVATERA_API void bindModuleFunctions(pybind11::module_& module);
AVATERA_API void bindObjectModel(pybind11::module_& module);
AVATERA_API void bindSimulationAndServices(pybind11::module_& module);
AVATERA_API void bindViewers(pybind11::module_& module);
AVATERA_API void bindBml(pybind11::module_& module);
AVATERA_API void bindBlends(pybind11::module_& module);
AVATERA_API void bindPhysics(pybind11::module_& module);
AVATERA_API void bindBehaviorSets(pybind11::module_& module);
AVATERA_API void bindSteering(pybind11::module_& module);
AVATERA_API void bindSteerAgents(pybind11::module_& module);
AVATERA_API void bindDiphones(pybind11::module_& module);
AVATERA_API void bindRigcast(pybind11::module_& module);
AVATERA_API void bindRetargeting(pybind11::module_& module);
AVATERA_API void bindFaceDefinitions(pybind11::module_& module);
AVATERA_API void bindMotions(pybind11::module_& module);
AVATERA_API void bindControllers(pybind11::module_& module);
AVATERA_API void bindSkeletons(pybind11::module_& module);
AVATERA_API void bindBehaviors(pybind11::module_& module);
AVATERA_API void bindPawns(pybind11::module_& module);
AVATERA_API void bindGestureMaps(pybind11::module_& module);
AVATERA_API void bindJointMaps(pybind11::module_& module);
AVATERA_API void bindEvents(pybind11::module_& module);
AVATERA_API void bindParser(pybind11::module_& module);
AVATERA_API void bindValueTypes(pybind11::module_& module);
AVATERA_API void bindHesk(pybind11::module_& module);
AVATERA_API void bindReach(pybind11::module_& module);
AVATERA_API void bindScriptsAndHandlers(pybind11::module_& module);
AVATERA_API void bindOverridable(pybind11::module_& module);
AVATERA_API void bindCharacterListener(pybind11::module_& module);
AVATERA_API void bindAssetManager(pybind11::module_& module);
AVATERA_API void bindScene(pybind11::module_& module);
