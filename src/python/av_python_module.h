#pragma once

#include "avatera_export.h"
#include "python/av_pybind.h"

// Fills the module "Avatera": its functions and classes in their fixed order
// (av_python_module.cpp says how to add more).
AVATERA_API void defineAvateraModule(pybind11::module_& module);

// One function per group of classes or functions, each in a file av_bind_<group>.cpp; the
// module definition calls them in registration order.
void bindPrintlog(pybind11::module_& module);
void bindContainers(pybind11::module_& module);
void bindModuleFunctions(pybind11::module_& module);
void bindObjectModel(pybind11::module_& module);
void bindSimulationAndServices(pybind11::module_& module);
void bindViewers(pybind11::module_& module);
void bindBlends(pybind11::module_& module);
void bindRetargeting(pybind11::module_& module);
void bindFaceDefinitions(pybind11::module_& module);
void bindMotions(pybind11::module_& module);
void bindControllers(pybind11::module_& module);
void bindSkeletons(pybind11::module_& module);
void bindPawns(pybind11::module_& module);
void bindJointMaps(pybind11::module_& module);
void bindEvents(pybind11::module_& module);
void bindValueTypes(pybind11::module_& module);
void bindScriptsAndHandlers(pybind11::module_& module);
void bindOverridable(pybind11::module_& module);
void bindCharacterListener(pybind11::module_& module);
void bindAssetManager(pybind11::module_& module);
void bindScene(pybind11::module_& module);
