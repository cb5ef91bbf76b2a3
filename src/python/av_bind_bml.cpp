// The scene's BML front, as scripts reach it through getBmlProcessor (the start-up's "bml").
#include "bml/av_bml_processor.h"
#include "python/av_binding.h"
#include "python/av_python_module.h"

namespace py = pybind11;
using avpy::method;

// Puts the BML processor on the Python module as BmlProcessor and passes each script call straight
// to the AvBmlProcessor method of the same name. No constructor is bound, so calling
// BmlProcessor() from a script raises TypeError. Each py::arg list has to follow the parameter
// order of its C++ method, and its names are part of the script interface, because callers may
// pass them as keywords. No argument has a default, so an immediate interrupt still needs its
// zero. The delayed calls take the time first, as in execBMLAt(2.0, character, bml), while the
// interrupts take it last, as in interruptCharacter(character, 2.0).
void bindBml(py::module_& module) {
  // Made by the scene only.
  py::class_<AvBmlProcessor>(module, "BmlProcessor")
      .def("execBML", method<AvBmlProcessor>(&AvBmlProcessor::execBML), py::arg("character"), py::arg("bml"),
           "Execute a generic BML instruction to a given character. Adds the <?xml..> and "
           "<act><bml>...</bml></act> elements.")
      .def("execBMLFile", method<AvBmlProcessor>(&AvBmlProcessor::execBMLFile), py::arg("character"), py::arg("file"),
           "Execute the BML instructions contained in a file for a given character.")
      .def("execXML", method<AvBmlProcessor>(&AvBmlProcessor::execXML), py::arg("character"), py::arg("xml"),
           "Execute a generic XML instruction to a given character. Adds the <?xml..> header.")
      .def("execBMLAt", method<AvBmlProcessor>(&AvBmlProcessor::execBMLAt), py::arg("time"), py::arg("character"), py::arg("bml"),
           "Execute a generic BML instruction to a given character at a time in the future. Adds "
           "the <?xml..> and <act><bml>...</bml></act> elements.")
      .def("execBMLFileAt", method<AvBmlProcessor>(&AvBmlProcessor::execBMLFileAt), py::arg("time"), py::arg("character"), py::arg("file"),
           "Execute the BML instructions contained in a file for a given character at a time in "
           "the future..")
      .def("execXMLAt", method<AvBmlProcessor>(&AvBmlProcessor::execXMLAt), py::arg("time"), py::arg("character"), py::arg("xml"),
           "Execute a generic XML instruction to a given character at a time in the future.. "
           "Adds the <?xml..> header.")
      .def("interruptCharacter", method<AvBmlProcessor>(&AvBmlProcessor::interruptCharacter), py::arg("character"), py::arg("time"),
           "Interrupts all BML behaviors associated with a given character at a future time in "
           "seconds (zero seconds means immediately).")
      .def("interruptBML", method<AvBmlProcessor>(&AvBmlProcessor::interruptBML), py::arg("character"), py::arg("messageId"), py::arg("time"),
           "Interrupts a soecific BML block behaviors associated with a given character at a "
           "future time in seconds (zero seconds means immediately).");
}
