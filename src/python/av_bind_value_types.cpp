// The geometry value types: vector, matrix, quaternion and box, always copies owned by Python.
#include "gm/gm_box.h"
#include "gm/gm_mat.h"
#include "gm/gm_quat.h"
#include "gm/gm_vec.h"
#include "python/av_binding.h"
#include "python/av_python_module.h"

namespace py = pybind11;
using avpy::method;

namespace {

// Element indices never reach outside the value.
int checkedIndex(int index, int count) {
  // With count 3, index 2 passes, while 3 raises IndexError with "index 3 is outside 0..2".
  // Negative indices are refused too, so -1 does not mean the last element as it does for a Python
  // list.
  if (index < 0 || index >= count)
    throw py::index_error("index " + std::to_string(index) + " is outside 0.." +
                          std::to_string(count - 1));
  // The index comes back unchanged, so the check can wrap an argument in place and runs before the
  // element is touched.
  return index;
}

}  // namespace

// These classes name no base and are plain values: a result of one of these types reaches the
// script as a copy. The element accessors are lambdas because the index must be checked before the
// C++ call, which method would not do.
void bindValueTypes(py::module_& module) {
  // The normalize cast picks the overload that takes nothing and returns nothing, so scripts get
  // the form that changes the vector in place and get None back. Scripts call norm by the name
  // len.
  py::class_<GmVec>(module, "GmVec")
      .def(py::init<>())
      .def(py::init<float, float, float>(), py::arg("vx"), py::arg("vy"), py::arg("vz"))
      .def(
          "getData", [](const GmVec& v, int index) { return v.getData(checkedIndex(index, 3)); },
          py::arg("index"), "gets the x,y,z values")
      .def(
          "setData",
          [](GmVec& v, int index, float value) { v.setData(checkedIndex(index, 3), value); },
          py::arg("index"), py::arg("value"), "sets the x,y,z values")
      .def("len", method<GmVec>(&GmVec::norm), "gets the length of the vector")
      .def("normalize", method<GmVec>(static_cast<void (GmVec::*)()>(&GmVec::normalize)),
           "normalizes the vector")
      .def("isZero", method<GmVec>(&GmVec::iszero), "returns True if the vector is zero")
      .def("rotY", method<GmVec>(&GmVec::rotY), py::arg("angle"),
           "rotate vector around Y axis (radian)")
      .def("vecAngle", method<GmVec>(&GmVec::vecAngle), py::arg("a"), py::arg("b"),
           "Returns the angle between v1 and v2 (radian)")
      .def("vecYaw", method<GmVec>(&GmVec::vecYaw), py::arg("v"),
           "Returns Yaw angle on X-Z plane of given vec (radian)");

  py::class_<GmMat>(module, "GmMat")
      .def(py::init<>())
      .def(
          "getData",
          [](const GmMat& m, int row, int column) {
            // Each index is checked on its own, so row 0, column 4 raises instead of running on
            // into another row. If both are out of range, either may be the one reported, as C++
            // leaves the order of evaluating arguments open.
            return m.getData(checkedIndex(row, 4), checkedIndex(column, 4));
          },
          py::arg("row"), py::arg("column"), "gets the data in the matrix at r,c")
      .def(
          "setData",
          [](GmMat& m, int row, int column, float value) {
            // A refused index throws before setData is entered, so the matrix keeps its values.
            m.setData(checkedIndex(row, 4), checkedIndex(column, 4), value);
          },
          py::arg("row"), py::arg("column"), py::arg("value"), "sets the data in the matrix at r,c")
      .def("identity", method<GmMat>(&GmMat::identity),
           "sets the data in the matrix to an identity matrix")
      .def("transpose", method<GmMat>(&GmMat::transpose), "transposes the data in the matrix");

  // The constructors are told apart by their arguments: an axis with an angle, or four numbers
  // with w first. Element access takes 0 to 3, one more than for a vector.
  py::class_<GmQuat>(module, "GmQuat")
      .def(py::init<>())
      .def(py::init<const GmVec&, float>(), py::arg("axis"), py::arg("angle"))
      .def(py::init<float, float, float, float>(), py::arg("qw"), py::arg("qx"), py::arg("qy"),
           py::arg("qz"))
      .def("getAxis", method<GmQuat>(&GmQuat::axis), "Gets the axis of the quaternion.")
      .def("getAngle", method<GmQuat>(&GmQuat::angle), "Gets the angle of the quaternion.")
      .def(
          "getData", [](const GmQuat& q, int index) { return q.getData(checkedIndex(index, 4)); },
          py::arg("index"),
          "gets the data in the quaterion at location indicated by the index w,x,y,z")
      .def(
          "setData",
          [](GmQuat& q, int index, float value) { q.setData(checkedIndex(index, 4), value); },
          py::arg("index"), py::arg("value"),
          "sets the data in the quaterion at location indicated by the index w,x,y,z");

  using ConstCorner = const GmVec& (GmBox::*)() const;
  using Center = GmVec (GmBox::*)() const;
  // The casts choose among overloads. The const corner getters return references, which ResultOf
  // turns into copies, so box.getMinimum().setData(0, 5) changes a temporary vector and leaves the
  // box as it was; scripts must use setMinimum. Center also serves getSize, which has the same
  // signature.
  py::class_<GmBox>(module, "GmBox")
      .def(py::init<>())
      .def(py::init<const GmBox&>(), py::arg("p"))
      .def(py::init<const GmVec&, const GmVec&>(), py::arg("p1"), py::arg("p2"))
      .def("setMinimum", method<GmBox>(&GmBox::setMinimum), py::arg("v"),
           "sets the minimum values of the box")
      .def("setMaximum", method<GmBox>(&GmBox::setMaximum), py::arg("v"),
           "sets the maximum values of the box")
      .def("getMinimum", method<GmBox>(static_cast<ConstCorner>(&GmBox::getMinimum)),
           "gets the minimum values of the box")
      .def("getMaximum", method<GmBox>(static_cast<ConstCorner>(&GmBox::getMaximum)),
           "gets the maximum values of the box")
      .def("getCenter", method<GmBox>(static_cast<Center>(&GmBox::getCenter)),
           "gets center of the box")
      .def("getMinSize", method<GmBox>(&GmBox::min_size), "gets the minimum dimension of the box")
      .def("getMaxSize", method<GmBox>(&GmBox::max_size), "gets the maximum dimension of the box")
      .def("getSize", method<GmBox>(static_cast<Center>(&GmBox::getSize)),
           "returns the size of each dimension")
      .def("doesContain", method<GmBox>(&GmBox::contains), py::arg("p"))
      .def("doesIntersect", method<GmBox>(&GmBox::intersects), py::arg("box"))
      .def("getVolume", method<GmBox>(&GmBox::volume), "returns the volume of the box")
      .def("isEmpty", method<GmBox>(&GmBox::empty), "returns true if the box is empty");
}
