// Face definitions: which motions make the visemes, the action units and the neutral face.
#include "controllers/av_face_definition.h"
#include "python/av_binding.h"
#include "python/av_python_module.h"
#include "skeleton/av_motion.h"

namespace py = pybind11;
using avpy::method;

// Lets scripts assemble a face definition and read it back. Motions go in by name, through
// setViseme, setAU and setFaceNeutral, but come out as motion objects from getVisemeMotion and
// getAUMotion. Visemes are addressed by name, and Action Units by number together with a side, so
// the left and right halves of one unit can be set by separate calls.
void bindFaceDefinitions(py::module_& module) {
  using Face = AvFaceDefinition;
  // Scripts may create their own definition, which starts out as the default constructor leaves
  // it. save goes through a lambda that returns nothing, so a script gets None whatever the C++
  // method reports. The getters for counts, names and numbers let a script walk the definition
  // without knowing its contents beforehand.
  py::class_<Face>(module, "AvFaceDefinition")
      .def(py::init<>())
      .def("getName", method<Face>(&Face::getName), "Returns name of the face definition.")
      .def("getNumVisemes", method<Face>(&Face::getNumVisemes), "Returns the number of visemes.")
      .def("getVisemeNames", method<Face>(&Face::getVisemeNames),
           "Returns the names of the visemes.")
      .def("setViseme", method<Face>(&Face::setViseme), py::arg("name"), py::arg("motionName"),
           "Sets a viseme to a particular motion name.")
      // Given as its dynamic class; a motion of a class without a script class raises TypeError.
      .def("getVisemeMotion", method<Face>(&Face::getVisemeMotion), py::arg("name"),
           "Returns a motion associated with a particular viseme.")
      .def("getNumAUs", method<Face>(&Face::getNumAUs), "Returns the number of Action Units.")
      .def("getAUNumbers", method<Face>(&Face::getAUNumbers),
           "Returns the numbers of the Action Units.")
      .def("getAUSide", method<Face>(&Face::getAUSide), py::arg("num"),
           "Returns LEFT, RIGHT, or BOTH, depending on which side is used for the Action Unit.")
      .def("getAUMotion", method<Face>(&Face::getAUMotion), py::arg("num"), py::arg("side"),
           "Returns the motion associated with a given Action Unit side: LEFT, RIGHT, or BOTH.")
      .def("setAU", method<Face>(&Face::setAU), py::arg("num"), py::arg("side"),
           py::arg("motionName"), "Sets an Action Unit of a given number to a side and a motion.")
      .def("setFaceNeutral", method<Face>(&Face::setFaceNeutral), py::arg("motionName"),
           "Sets the neutral face to a particular motion name.")
      .def(
          "save", [](avpy::Self<Face> self, const std::string& file) { self->save(file); },
          py::arg("file"), "Save face definition to a file.");
}
