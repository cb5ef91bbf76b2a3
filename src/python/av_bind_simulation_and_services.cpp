// The service base class and the service registry, the simulation clock and the profiler.
#include "python/av_binding.h"
#include "python/av_python_module.h"
#include "scene/av_profiler.h"
#include "scene/av_service.h"
#include "scene/av_service_manager.h"
#include "scene/av_simulation_manager.h"

namespace py = pybind11;
using avpy::method;

namespace {

// The clock's start and stop run the scripts' own.
template <void (AvSimulationManager::*Operation)()>
void runScripted(avpy::Self<AvSimulationManager> self) {
  // The bracket is a named local declared ahead of the operation, so it stays open until the
  // function returns or throws. A scene reset that a start or stop script asks for then waits
  // until the clock is done. Without a scene the bracket does nothing and the operation runs all
  // the same.
  avpy::HostCall call;
  (self.ptr->*Operation)();
}

}  // namespace

// AvService names AvObject as its base, and pybind11 refuses a class whose base is not registered
// yet. AvObject must therefore be bound before this runs, and this before any binding that derives
// from AvService.
void bindSimulationAndServices(py::module_& module) {
  py::class_<AvService, AvObject>(module, "AvService")
      .def(py::init<>())
      .def("setEnable", method<AvService>(&AvService::setEnable), py::arg("enable"),
           "Enables or disables the service.")
      .def("isEnable", method<AvService>(&AvService::isEnable), "Is the service enabled?");

  // Pins are filed on the manager under "service:" plus the service's name, so a service named
  // "steer" is pinned as "service:steer". Adding and removing must build the same key, or the pin
  // outlives the registration.
  py::class_<AvServiceManager>(module, "AvServiceManager")
      .def(py::init<>())
      .def(
          "addService",
          [](avpy::Self<AvServiceManager> self, avpy::Arg<AvService> service) {
            // None arrives as a null pointer and is ignored without an exception.
            if (!service.ptr) return;
            // The registry holds the service without owning it; one made in Python stays
            // alive while it is registered.
            const std::string name = service.ptr->getName();
            // No result of the registration is used here; the lookup below reads the outcome back
            // from the registry itself.
            self->addService(service.ptr);
            const auto& services = self->getServices();
            auto registered = services.find(name);
            // The pin is made only if the entry under this name is this very service. If the
            // registry holds another object there, a pin would keep alive a service that is not
            // registered, under a key that belongs to the other.
            if (registered != services.end() && registered->second == service.ptr)
              avpy::pin(self.ptr, "service:" + name, service.source);
          },
          py::arg("service"), "Adds a service to the service manager.")
      .def(
          "removeService",
          [](avpy::Self<AvServiceManager> self, const std::string& name) {
            // The registry lets go before the pin does. In the reverse order, dropping the pin
            // could free a service made in Python while the registry still pointed to it.
            self->removeService(name);
            avpy::unpin(self.ptr, "service:" + name);
          },
          py::arg("name"), "Removes a service to the service manager.")
      .def("getServiceNames", method<AvServiceManager>(&AvServiceManager::getServiceNames),
           "Returns a list of services available.")
      .def("getNumServices", method<AvServiceManager>(&AvServiceManager::getNumServices),
           "Returns the number of services present.")
      .def("getService", method<AvServiceManager>(&AvServiceManager::getService), py::arg("name"),
           "Return a service by name.");

  using Simulation = AvSimulationManager;
  // Only start and stop go through runScripted; the other operations are forwarded by method
  // without a bracket. An operation that comes to run scripts needs the same wrapper, which takes
  // a member function without parameters or result.
  py::class_<Simulation>(module, "AvSimulationManager")
      .def(py::init<>())
      .def("isRunning", method<Simulation>(&Simulation::isRunning),
           "Returns true if the simulation is currently running.")
      .def("isStarted", method<Simulation>(&Simulation::isStarted),
           "Returns true if the simulation has been started.")
      .def("printInfo", method<Simulation>(&Simulation::printInfo),
           "Print all the timing statistics. ")
      .def("printPerf", method<Simulation>(&Simulation::printPerf), py::arg("interval"),
           "Print performance statistics calculated real time given a time period as input.")
      .def("getTime", method<Simulation>(&Simulation::getTime),
           "Returns the current simulation time.")
      .def("setTime", method<Simulation>(&Simulation::setTime), py::arg("time"),
           "Sets the current simulation time.")
      .def("start", &runScripted<&Simulation::start>, "Start the simulation.")
      .def("stop", &runScripted<&Simulation::stop>, "Stop the simulation.")
      .def("reset", method<Simulation>(&Simulation::reset), "Set the clock time to 0. ")
      .def("pause", method<Simulation>(&Simulation::pause), "Pause the clock. ")
      .def("resume", method<Simulation>(&Simulation::resume), "Resume the clock. ")
      .def("setupTimer", method<Simulation>(&Simulation::setupTimer),
           "Sets up a real time clock that will be used to update the system.")
      .def("setSleepFps", method<Simulation>(&Simulation::setSleepFps), py::arg("fps"),
           "Set the sleep fps. Sleep fps defines the target loop rate. \n Input: sleep fps \n "
           "Output: NULL")
      .def("setEvalFps", method<Simulation>(&Simulation::setEvalFps), py::arg("fps"),
           "Set the eval fps. Define the minimum interval to evaluate the frame. \n Input: "
           "evaluation fps \n Output: NULL")
      .def("setSimFps", method<Simulation>(&Simulation::setSimFps), py::arg("fps"),
           "Set the simulation fps. Add a fixed increment to output time every update. \n "
           "Input: simulation fps \n Output: NULL")
      .def("setSleepDt", method<Simulation>(&Simulation::setSleepDt), py::arg("dt"),
           "Set the sleep dt. \n Input: sleep dt \n Output: NULL")
      .def("setEvalDt", method<Simulation>(&Simulation::setEvalDt), py::arg("dt"),
           "Set the eval dt. \n Input: evaluation dt \n Output: NULL")
      .def("setSimDt", method<Simulation>(&Simulation::setSimDt), py::arg("dt"),
           "Set the sim dt. \n Input: simulation dt \n Output: NULL")
      .def("setSpeed", method<Simulation>(&Simulation::setSpeed), py::arg("speed"),
           "Set the speed for real clock time. Actual time would be real time times speed.");

  // Scripts know this class as Profiler, without the prefix of the C++ name, so the string is part
  // of the script interface.
  py::class_<AvProfiler>(module, "Profiler")
      .def(py::init<>())
      .def("printLegend", method<AvProfiler>(&AvProfiler::printLegend),
           "Print time profiler legend. ")
      .def("printStats", method<AvProfiler>(&AvProfiler::printStats),
           "Print time profiler statistics. ");
}
