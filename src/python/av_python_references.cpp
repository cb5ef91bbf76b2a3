#include "python/av_python_references.h"

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "gm/av_referable.h"

namespace py = pybind11;

namespace {

// The addresses Python objects of one engine object stand for: nearly always one, more only
// when it was handed out under two classes whose subobjects differ.
struct Addresses {
  void* first = nullptr;
  std::vector<void*> more;
};

using PinMap = std::map<std::string, py::object>;

// Made once and never freed: they must outlive every static engine object whose destruction
// reaches the hook.
std::unordered_map<const AvReferable*, Addresses>& references() {
  static auto* table = new std::unordered_map<const AvReferable*, Addresses>();
  return *table;
}

std::unordered_map<const AvReferable*, PinMap>& pins() {
  static auto* table = new std::unordered_map<const AvReferable*, PinMap>();
  return *table;
}

// What the Python objects of deleted engine objects point at instead: zeroed memory that
// nothing reads, large enough that a base-class offset added by pybind11's conversions stays
// inside it. Null would not do: pybind11 allocates a fresh value for an empty object when it
// converts it. It costs address space only, never touched.
constexpr size_t kStaleBlockSize = size_t(1) << 20;
alignas(64) unsigned char g_staleBlock[kStaleBlockSize];

// Empties the Python objects that stand for the engine object at address: pybind11 forgets
// them, so they are never handed out again, and their value becomes the stale block, which the
// argument conversions turn into RuntimeError. Python-owned objects are left alone: their
// engine object goes only with them.
void invalidateInstancesAt(void* address) {
  auto& registered = py::detail::get_internals().registered_instances;
  std::vector<py::detail::instance*> stale;
  auto range = registered.equal_range(address);
  for (auto it = range.first; it != range.second; ++it)
    if (!it->second->owned) stale.push_back(it->second);
  for (py::detail::instance* instance : stale) {
    for (auto valueAndHolder : py::detail::values_and_holders(instance)) {
      if (valueAndHolder.value_ptr() != address) continue;
      if (valueAndHolder.instance_registered()) {
        py::detail::deregister_instance(instance, address, valueAndHolder.type);
        valueAndHolder.set_instance_registered(false);
      }
      valueAndHolder.value_ptr() = g_staleBlock;
    }
  }
}

void engineObjectReleased(const AvReferable* object) {
  auto found = references().find(object);
  if (found != references().end()) {
    const Addresses addresses = std::move(found->second);
    references().erase(found);
    invalidateInstancesAt(addresses.first);
    for (void* address : addresses.more) invalidateInstancesAt(address);
  }
  auto pinned = pins().find(object);
  if (pinned != pins().end()) {
    // Taken out first: freeing a Python object may run code that reaches these tables.
    PinMap released = std::move(pinned->second);
    pins().erase(pinned);
  }
}

}  // namespace

namespace AVPY_NAMESPACE {

bool isStale(const void* value) {
  const auto offset = reinterpret_cast<uintptr_t>(value) - reinterpret_cast<uintptr_t>(g_staleBlock);
  return offset < kStaleBlockSize;
}

void trackReference(const AvReferable* object, py::handle instance) {
  if (!object || !instance) return;
  auto* pythonInstance = reinterpret_cast<py::detail::instance*>(instance.ptr());
  void* address = pythonInstance->get_value_and_holder().value_ptr();
  if (!address) return;
  if (!object->isReferenced()) {
    object->markReferenced();
    references()[object].first = address;
    return;
  }
  Addresses& addresses = references()[object];
  if (addresses.first == address) return;
  if (!addresses.first) {
    addresses.first = address;
    return;
  }
  for (void* known : addresses.more)
    if (known == address) return;
  addresses.more.push_back(address);
}

bool isPythonOwned(py::handle object) {
  if (!object || object.is_none()) return false;
  if (!py::detail::get_type_info(Py_TYPE(object.ptr()))) return false;
  return reinterpret_cast<py::detail::instance*>(object.ptr())->owned;
}

void pin(const AvReferable* owner, const std::string& key, py::handle object) {
  if (!owner) return;
  py::object previous;
  if (isPythonOwned(object)) {
    owner->markReferenced();
    py::object& slot = pins()[owner][key];
    previous = std::move(slot);
    slot = py::reinterpret_borrow<py::object>(object);
    return;
  }
  unpin(owner, key);
}

void unpin(const AvReferable* owner, const std::string& key) {
  auto found = pins().find(owner);
  if (found == pins().end()) return;
  auto entry = found->second.find(key);
  if (entry == found->second.end()) return;
  py::object released = std::move(entry->second);
  found->second.erase(entry);
  if (found->second.empty()) pins().erase(found);
}

void startTracking() { AvReferable::setReleaseHook(&engineObjectReleased); }

void stopTracking() {
  AvReferable::setReleaseHook(nullptr);
  references().clear();
  std::unordered_map<const AvReferable*, PinMap> released;
  released.swap(pins());
}

}  // namespace avpy
