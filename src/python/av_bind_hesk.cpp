// The nonverbal-behaviour generator hook that Python subclasses override.
#include "gm/gm_mat.h"
#include "gm/gm_vec.h"
#include "python/av_binding.h"
#include "python/av_python_module.h"
#include "python/av_python_overrides.h"
#include "scene/hesk.h"

namespace py = pybind11;
using avpy::Self;

namespace {

// On an object made in Python (a subclass calling its base) the engine's own operation runs
// without a new override lookup; on one the engine made the call dispatches.
bool madeInPython(Hesk* hesk) { return dynamic_cast<HeskWrap*>(hesk) != nullptr; }

using Strings = std::vector<std::string>;
using Floats = std::vector<float>;

}  // namespace

// Exposes the Hesk hook so that a Python subclass can override its operations and still call the
// base versions. HeskWrap is the C++ class behind objects made in Python, and the dynamic_cast in
// madeInPython uses that to tell them from the engine's own. The event and execute bindings pick
// their call by that test: a qualified Hesk:: call for Python-made objects, a virtual one for the
// rest. The arguments are passed on unchanged either way.
void bindHesk(py::module_& module) {
  // init_alias builds a HeskWrap even for a plain Hesk() with no subclass, whereas py::init could
  // build a bare Hesk, which madeInPython would take for an engine object. AvObject has to be
  // registered before this line.
  py::class_<Hesk, AvObject, HeskWrap>(module, "Hesk")
      .def(py::init_alias<>())
      .def(
          "objectEvent",
          [](Self<Hesk> self, const std::string& a, const std::string& b, bool flag, GmVec v1,
             GmVec v2, GmVec v3, GmVec v4, GmVec v5, GmVec v6) {
            // The qualified call skips virtual dispatch. When an override calls
            // super().objectEvent, a plain virtual call would start again from the object's
            // dynamic class instead of running the base version. The six vectors are copies,
            // ordered as position and velocity pairs: the first pair, then the object, then the
            // relative values.
            if (madeInPython(self.ptr))
              self->Hesk::objectEvent(a, b, flag, v1, v2, v3, v4, v5, v6);
            else
              self->objectEvent(a, b, flag, v1, v2, v3, v4, v5, v6);
          },
          py::arg("name1"), py::arg("name2"), py::arg("flag"), py::arg("position"),
          py::arg("velocity"), py::arg("objectPosition"), py::arg("objectVelocity"),
          py::arg("relativePosition"), py::arg("relativeVelocity"),
          "An event indicating that an object of interest is present.")
      .def(
          "execute",
          [](Self<Hesk> self, const std::string& c, const std::string& r, const std::string& m,
             const std::string& x) {
            // Whichever branch runs, its result goes back to the script. For example, a Python
            // subclass that calls super().execute gets the value of Hesk::execute, while the same
            // call on an engine object of a derived C++ class gets that class's own result.
            return madeInPython(self.ptr) ? self->Hesk::execute(c, r, m, x)
                                          : self->execute(c, r, m, x);
          },
          py::arg("character"), py::arg("recipient"), py::arg("messageId"), py::arg("xml"),
          "Execute the xml vrX message.")
      .def(
          "executeEvent",
          [](Self<Hesk> self, const std::string& c, const std::string& m, const std::string& s) {
            // The order is character, message id, status; all three are strings, so a swapped pair
            // would pass without a type error.
            return madeInPython(self.ptr) ? self->Hesk::executeEvent(c, m, s)
                                          : self->executeEvent(c, m, s);
          },
          py::arg("character"), py::arg("messageId"), py::arg("status"),
          "Execute the vrAgent message.")
      .def(
          "executeSpeech",
          [](Self<Hesk> self, const std::string& a, const std::string& b, const std::string& c,
             const std::string& d) {
            // The four strings have only positional names, s1 to s4, and reach executeSpeech in
            // that order.
            return madeInPython(self.ptr) ? self->Hesk::executeSpeech(a, b, c, d)
                                          : self->executeSpeech(a, b, c, d);
          },
          py::arg("s1"), py::arg("s2"), py::arg("s3"), py::arg("s4"),
          "Execute the vrSpeech message.")
      .def(
          "executeSpeechRequest",
          [](Self<Hesk> self, const Strings& l1, const Strings& l2, const Floats& l3,
             const Strings& l4, const Strings& l5) {
            // Five parallel arguments, of which only the third, the times, holds floats; the
            // others are lists of strings. Their lengths are not compared here, so the lists
            // arrive just as the script gave them.
            return madeInPython(self.ptr) ? self->Hesk::executeSpeechRequest(l1, l2, l3, l4, l5)
                                          : self->executeSpeechRequest(l1, l2, l3, l4, l5);
          },
          py::arg("names"), py::arg("types"), py::arg("times"), py::arg("targets"),
          py::arg("values"),
          "Execute the listening feedback from virtual agents.")
      // The notify family's defaults only hand the name on to notifyLocal.
      .def(
          "notifyAction", [](Self<Hesk> self, const std::string& n) { self->Hesk::notifyAction(n); },
          py::arg("name"))
      .def(
          "notifyBool", [](Self<Hesk> self, const std::string& n, bool v) { self->Hesk::notifyBool(n, v); },
          py::arg("name"), py::arg("value"), "Notifies HESK processor of a bool attribute")
      .def(
          "notifyInt", [](Self<Hesk> self, const std::string& n, int v) { self->Hesk::notifyInt(n, v); },
          py::arg("name"), py::arg("value"), "Notifies HESK processor of an int attribute")
      .def(
          "notifyDouble",
          [](Self<Hesk> self, const std::string& n, double v) { self->Hesk::notifyDouble(n, v); },
          py::arg("name"), py::arg("value"), "Notifies HESK processor of a double attribute")
      .def(
          "notifyString",
          [](Self<Hesk> self, const std::string& n, const std::string& v) {
            // The notify bindings make the qualified call without testing madeInPython, so the
            // version in Hesk runs on engine objects too. The value type is chosen by the method
            // name rather than by overloads, which keeps a Python int sent to notifyDouble a
            // double.
            self->Hesk::notifyString(n, v);
          },
          py::arg("name"), py::arg("value"), "Notifies HESK processor of a string attribute")
      .def(
          "notifyVec3",
          [](Self<Hesk> self, const std::string& n, GmVec v) { self->Hesk::notifyVec3(n, v); },
          py::arg("name"), py::arg("value"), "Notifies HESK processor of a vec3 attribute.")
      .def(
          "notifyMatrix",
          [](Self<Hesk> self, const std::string& n, GmMat v) { self->Hesk::notifyMatrix(n, v); },
          py::arg("name"), py::arg("value"), "Notifies HESK processor of a matrix attribute.");
}
