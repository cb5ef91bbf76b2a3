#pragma once

// The one way this layer includes pybind11: every file of the layer includes this header before
// anything converts a value, so that all of them agree on the rules below (a file that saw
// pybind11's own string rule would break the one-definition rule).

#include <pybind11/pybind11.h>

#include <map>
#include <string>
#include <vector>

#include "avatera_export.h"
#include "gm/gm_quat.h"
#include "gm/gm_vec.h"

// Text crosses the boundary as UTF-8. Bytes that are not valid UTF-8 (a file name or a joint
// name from a file in another encoding) reach Python as lone surrogates (U+DC80..U+DCFF, the
// "surrogateescape" rule Python uses for file names) and turn back into the same bytes on the
// way in, so no text is lost or refused on either side. Python bytes objects pass unchanged.
namespace pybind11 {
namespace detail {

template <>
struct type_caster<std::string> {
  PYBIND11_TYPE_CASTER(std::string, const_name("str"));

  bool load(handle source, bool /*convert*/) {
    if (!source) return false;
    if (PyUnicode_Check(source.ptr())) {
      object bytes = reinterpret_steal<object>(
          PyUnicode_AsEncodedString(source.ptr(), "utf-8", "surrogateescape"));
      if (!bytes) {
        PyErr_Clear();
        return false;
      }
      value.assign(PyBytes_AS_STRING(bytes.ptr()),
                   static_cast<size_t>(PyBytes_GET_SIZE(bytes.ptr())));
      return true;
    }
    if (PyBytes_Check(source.ptr())) {
      value.assign(PyBytes_AS_STRING(source.ptr()),
                   static_cast<size_t>(PyBytes_GET_SIZE(source.ptr())));
      return true;
    }
    return false;
  }

  static handle cast(const std::string& text, return_value_policy /*policy*/, handle /*parent*/) {
    handle result = PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()),
                                         "surrogateescape");
    if (!result) throw error_already_set();
    return result;
  }
};

}  // namespace detail
}  // namespace pybind11

// The layer's own helpers hold pybind11 objects, whose namespace is hidden; theirs is too.
#define AVPY_NAMESPACE avpy __attribute__((visibility("hidden")))

// The module's containers are classes of their own: plain lists and dictionaries are not
// converted to them, and a list handed out is a copy of the engine's.
using AvStringVec = std::vector<std::string>;
using AvFloatVec = std::vector<float>;
using AvIntVec = std::vector<int>;
using AvDoubleVec = std::vector<double>;
using AvQuatMap = std::map<std::string, GmQuat>;
using AvVecMap = std::map<std::string, GmVec>;
using AvStringMap = std::map<std::string, std::string>;

PYBIND11_MAKE_OPAQUE(AvStringVec)
// A FloatVec may be an engine object's own list (a diphone's keys): once that object is gone,
// the Python object raises RuntimeError instead of reaching freed memory.
namespace AVPY_NAMESPACE {
AVATERA_API bool isStale(const void* value);
[[noreturn]] AVATERA_API void throwStale(pybind11::handle object);
}  // namespace AVPY_NAMESPACE

namespace pybind11 {
namespace detail {
template <>
class type_caster<AvFloatVec> : public type_caster_base<AvFloatVec> {
 public:
  bool load(handle source, bool convert) {
    if (!type_caster_base<AvFloatVec>::load(source, convert)) return false;
    if (value && avpy::isStale(value)) avpy::throwStale(source);
    return true;
  }
};
}  // namespace detail
}  // namespace pybind11
PYBIND11_MAKE_OPAQUE(AvIntVec)
PYBIND11_MAKE_OPAQUE(AvDoubleVec)
PYBIND11_MAKE_OPAQUE(AvQuatMap)
PYBIND11_MAKE_OPAQUE(AvVecMap)
PYBIND11_MAKE_OPAQUE(AvStringMap)
