// The module's containers: four lists with the standard list protocol, and three string-keyed
// maps with only length, clear and item access.
#include <pybind11/stl_bind.h>

#include "python/av_binding.h"
#include "python/av_python_module.h"

namespace py = pybind11;

namespace {

// Gives scripts the engine's list and map types as Python classes, the lists through pybind11's
// bind_vector and the maps through one template that derives the value type from the map.
// Assigning to a key inserts it or overwrites its old value. No membership test or iteration is
// bound for the maps, so a script learns that a key is absent by catching KeyError.
template <class Map>
void bindMap(py::module_& module, const char* name) {
  using Value = typename Map::mapped_type;
  py::class_<Map>(module, name)
      .def(py::init<>())
      .def("__len__", [](const Map& map) { return map.size(); })
      .def("clear", [](Map& map) { map.clear(); })
      .def(
          "__getitem__",
          [](const Map& map, const std::string& key) {
            // Uses find because operator[] would insert a default value for an absent key, and a
            // read must leave the map unchanged.
            auto found = map.find(key);
            if (found == map.end()) throw py::key_error("Key not found");
            // The lambda returns by value, so the script gets a copy. After changing a fetched
            // value it has to assign it back to the key for the map to see the change.
            return found->second;
          },
          py::arg("key"))
      .def(
          "__setitem__",
          [](Map& map, const std::string& key, const Value& value) { map[key] = value; },
          py::arg("key"), py::arg("value"))
      .def(
          "__delitem__",
          [](Map& map, const std::string& key) {
            // For this map erase returns how many entries it removed, 0 or 1, so a zero means the
            // key was absent and del fails as it does on a dict.
            if (map.erase(key) == 0) throw py::key_error("Key not found");
          },
          py::arg("key"));
}

}  // namespace

void bindContainers(py::module_& module) {
  // The bind_vector classes can also be built from a Python iterable, so StringVec(["a", "b"])
  // holds two strings.
  py::bind_vector<AvStringVec>(module, "StringVec");
  py::bind_vector<AvFloatVec>(module, "FloatVec");
  py::bind_vector<AvIntVec>(module, "IntVec");
  py::bind_vector<AvDoubleVec>(module, "DoubleVec");
  bindMap<AvQuatMap>(module, "QuatMap");
  bindMap<AvVecMap>(module, "VecMap");
  bindMap<AvStringMap>(module, "StringMap");
}
