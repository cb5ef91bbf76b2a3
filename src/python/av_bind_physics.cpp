// The physics service: bodies for pawns, physics characters, forces on them, and its simulation's settings as an
// object whose attributes scripts set; the collision service, started and stopped.
#include "python/av_binding.h"
#include "python/av_python_module.h"
#include "world/av_collision_manager.h"
#include "world/av_physics_character.h"
#include "world/av_physics_manager.h"
#include "world/av_physics_sim.h"

namespace py = pybind11;
using avpy::method;

// Registers two world services with the Python module: the collision manager with its two
// switches, and the physics manager with operations that create bodies, find them again and push
// them. Scripts name pawns, characters and joints by string, so a typical path is
// createPhysicsPawn, then applyForceToPawn with the same pawnName. Both classes derive from
// AvService, which must be registered before this runs, because pybind11 refuses a class whose
// base it does not know.
void bindPhysics(py::module_& module) {
  // The collision service comes first: the module's classes keep their fixed order.
  py::class_<AvCollisionManager, AvService>(module, "AvCollisionManager")
      .def("start", method<AvCollisionManager>(&AvCollisionManager::start), "Starts the collision manager.")
      .def("stop", method<AvCollisionManager>(&AvCollisionManager::stop), "Stops the collision manager.");

  // No constructor is bound, so calling AvPhysicsManager() in Python raises a TypeError; scripts
  // get the manager from the scene's getPhysicsManager. createPhysicsCharacter and
  // createPhysicsPawn run C++ members whose names end in Object, so search for those when tracing
  // a call.
  py::class_<AvPhysicsManager, AvService>(module, "AvPhysicsManager")
      .def("createPhysicsCharacter",
           method<AvPhysicsManager>(&AvPhysicsManager::createPhysicsCharacterObject),
           py::arg("characterName"), "Create a physics character.")
      .def("createPhysicsPawn",
           method<AvPhysicsManager>(&AvPhysicsManager::createPhysicsPawnObject),
           py::arg("pawnName"), py::arg("geomType"), py::arg("size"),
           "Create a physics rigid body and attach it to the pawn.")
      .def("getPhysicsEngine",
           [](avpy::Self<AvPhysicsManager> self) {
             // Handed over as an AvObject, so no class for the engine's own type is registered
             // here; scripts work with it through what AvObject offers.
             return avpy::ref<AvObject>(self->getPhysicsEngine());
           },
           "Return the current physics engine")
      .def("getPhysicsCharacter",
           method<AvPhysicsManager>(&AvPhysicsManager::getPhysicsCharacter),
           py::arg("characterName"), "Return a physics-based character")
      .def("getPhysicsJoint",
           [](avpy::Self<AvPhysicsManager> self, const std::string& characterName,
              const std::string& jointName) {
             // Handed over as an AvObject, like the engine above. Both names are strings, so
             // swapping character and joint raises no type error.
             return avpy::ref<AvObject>(self->getPhysicsJoint(characterName, jointName));
           },
           py::arg("characterName"), py::arg("jointName"), "Return a physics-based joint")
      .def("getJointObj", method<AvPhysicsManager>(&AvPhysicsManager::getJointObj),
           py::arg("characterName"), py::arg("jointName"), "Return a physics-based body link")
      .def("getPhysicsPawn", method<AvPhysicsManager>(&AvPhysicsManager::getPhysicsPawn),
           py::arg("pawnName"), "Return a rigid body pawn")
      .def("applyForceToPawn", method<AvPhysicsManager>(&AvPhysicsManager::applyForceToPawn),
           py::arg("pawnName"), py::arg("force"), "Apply force to a physics pawn")
      .def("applyForceToCharacter",
           method<AvPhysicsManager>(&AvPhysicsManager::applyForceToCharacter),
           py::arg("characterName"), py::arg("jointName"), py::arg("force"),
           "Apply force to a joint of the physics character")
      .def("start", method<AvPhysicsManager>(&AvPhysicsManager::start),
           "Start the physics simulation.(not implemented yet)")
      .def("stop", method<AvPhysicsManager>(&AvPhysicsManager::stop),
           "Stop the physics simulation.(not implemented yet)");

}
