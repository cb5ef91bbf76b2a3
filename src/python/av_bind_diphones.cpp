// The scene's diphone sets and their diphones.
#include "python/av_binding.h"
#include "python/av_python_module.h"
#include "speech/av_diphone.h"
#include "speech/av_diphone_manager.h"

namespace py = pybind11;
using avpy::method;
using avpy::Ref;
using avpy::Self;

// Lets scripts create, look up and edit diphones held in named sets. The manager hands out a
// diphone for a pair of phonemes and a set name, and the script then works on that diphone by
// viseme, adding keys or fetching a key list. Neither class has a constructor bound, so scripts
// reach both only through objects the engine gives them.
void bindDiphones(py::module_& module) {
  // A diphone is addressed by three strings in a fixed order: from phoneme, to phoneme, set.
  // Swapping the first two asks for the opposite transition.
  py::class_<AvDiphoneManager>(module, "AvDiphoneManager")
      .def("createDiphone", method<AvDiphoneManager>(&AvDiphoneManager::createDiphone),
           py::arg("fromPhoneme"), py::arg("toPhoneme"), py::arg("diphoneSet"),
           "Create a diphone.")
      // A new list each call, of the set's own diphones.
      .def(
          "getDiphones",
          [](Self<AvDiphoneManager> self, const std::string& set) {
            // The Python list is separate from the engine's container, so a script can sort or
            // shorten it without touching the set.
            py::list diphones;
            // Entries keep the order in which the set yields them, and a set without diphones
            // gives an empty list rather than None.
            for (AvDiphone* diphone : self->getDiphones(set))
              diphones.append(py::cast(Ref<AvDiphone>{diphone}));
            return diphones;
          },
          py::arg("diphoneSet"), "Get diphones given diphone set name.")
      .def("getDiphone", method<AvDiphoneManager>(&AvDiphoneManager::getDiphone),
           py::arg("fromPhoneme"), py::arg("toPhoneme"), py::arg("diphoneSet"),
           "Get diphone given from phoneme, to phoneme and diphone set name.")
      .def("getNumDiphoneMap", method<AvDiphoneManager>(&AvDiphoneManager::getNumDiphoneMap),
           "Return number of diphone set.")
      .def("getNumDiphones", method<AvDiphoneManager>(&AvDiphoneManager::getNumDiphones),
           py::arg("diphoneSet"), "Return number of diphones given the diphone set name.")
      .def("getDiphoneMapNames",
           method<AvDiphoneManager>(&AvDiphoneManager::getDiphoneMapNames),
           "Returns the names of all the diphone sets.");

  py::class_<AvDiphone>(module, "AvDiphone")
      .def("addKey", method<AvDiphone>(&AvDiphone::addKey), py::arg("viseme"), py::arg("time"),
           py::arg("weight"), "add key to the diphone.")
      // The diphone's own list, so scripts edit the keys in place; it goes stale with the
      // diphone (tracked as another address of it).
      .def(
          "getKeys",
          [](Self<AvDiphone> self, const std::string& viseme) {
            // Taking the address works only because getKeys returns a reference; a change to
            // return by value would stop this compiling. The reference policy makes Python neither
            // copy nor own the list, and by itself it ties the list's lifetime to nothing.
            py::object keys = py::cast(&self->getKeys(viseme), py::return_value_policy::reference);
            // Has to follow the cast, since it needs the finished Python object to link with the
            // diphone's address.
            avpy::trackReference(self.ptr, keys);
            return keys;
          },
          py::arg("viseme"), "Return the keys given viseme name.")
      .def("getVisemeNames", method<AvDiphone>(&AvDiphone::getVisemeNames),
           "Return the viseme names.")
      .def("getNumVisemes", method<AvDiphone>(&AvDiphone::getNumVisemes),
           "Return the number of viseme.")
      .def("getFromPhonemeName", method<AvDiphone>(&AvDiphone::getFromPhonemeName),
           "Return FROM phoneme name.")
      .def("getToPhonemeName", method<AvDiphone>(&AvDiphone::getToPhonemeName),
           "Return TO phoneme name.");
}
