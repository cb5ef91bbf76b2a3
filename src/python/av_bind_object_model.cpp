// Observers and subjects, attribute metadata, the seven attribute kinds and AvObject.
#include "gm/action_attribute.h"
#include "gm/av_attribute.h"
#include "gm/av_attribute_info.h"
#include "gm/av_object.h"
#include "gm/av_observer.h"
#include "gm/av_subject.h"
#include "gm/bool_attribute.h"
#include "gm/double_attribute.h"
#include "gm/int_attribute.h"
#include "gm/matrix_attribute.h"
#include "gm/string_attribute.h"
#include "gm/vec3_attribute.h"
#include "python/av_binding.h"
#include "python/av_python_module.h"

namespace py = pybind11;
using avpy::method;

namespace {

// The five operations every valued attribute kind has, with their help texts.
template <class Attribute>
void bindValueOperations(py::class_<Attribute, AvAttribute>& attribute, const char* kind,
                         const char* setKind, bool withDefaultHelp = true,
                         const char* setFastHelp = nullptr) {
  // Two words are taken because the getter and setter texts name the type differently. For
  // BoolAttribute, kind is "bool" and setKind is "boolean", giving "Returns the value of the bool
  // attribute." and "Sets the value of the boolean attribute." These strings are locals, which is
  // enough because pybind11 copies a docstring while def runs.
  const std::string get = std::string("Returns the value of the ") + kind + " attribute.";
  const std::string set = std::string("Sets the value of the ") + setKind + " attribute.";
  // When withDefaultHelp is false the text is empty and help() shows just the signature that
  // pybind11 writes. The method itself is bound either way; the flag affects only its help.
  const std::string getDefault =
      withDefaultHelp ? std::string("Returns the default value of the ") + kind + " attribute."
                      : std::string();
  const std::string setDefault =
      withDefaultHelp ? std::string("Sets the default value of the ") + setKind + " attribute."
                      : std::string();
  // The pointer is tested before a std::string is made from it, because constructing one from a
  // null pointer is undefined. The conditional covers the whole concatenation, so a caller's own
  // text is used as it stands, with no type word or ending added.
  const std::string setFast = setFastHelp ? std::string(setFastHelp)
                                          : std::string("Sets the value of the ") + setKind +
                                                " attribute without notifying observers.";
  // Every kind passed to this template must have all five members, or the instantiation does not
  // compile. That is why ActionAttribute, bound with setValue alone, does not go through here. The
  // class object comes in by reference, so the caller can go on adding methods of its own to it
  // afterwards.
  attribute.def("getValue", method<Attribute>(&Attribute::getValue), get.c_str())
      .def("setValue", method<Attribute>(&Attribute::setValue), py::arg("value"), set.c_str())
      .def("getDefaultValue", method<Attribute>(&Attribute::getDefaultValue), getDefault.c_str())
      .def("setDefaultValue", method<Attribute>(&Attribute::setDefaultValue), py::arg("value"),
           setDefault.c_str())
      .def("setValueFast", method<Attribute>(&Attribute::setValueFast), py::arg("value"),
           setFast.c_str());
}

}  // namespace

// Registers the classes that the rest of the bindings build on: the observer pair, attribute
// metadata, the attribute kinds and AvObject. The order matters, since pybind11 needs a base
// registered before its derived class: AvSubject comes before AvAttribute, and AvAttribute before
// each kind. AvObject is what scripts mostly start from; it creates attributes, finds them by name
// and sets them, and each attribute found can be observed or read through its own class. Other
// bind functions, such as those for motions and pawns, name AvObject as a base and so must run
// after this one.
void bindObjectModel(py::module_& module) {
  // Subject and observer offer the link from both ends: registerObserver here takes an observer,
  // and addDependency on AvObserver takes a subject. Because AvAttribute derives from this class,
  // these methods can be called on an attribute of each kind.
  py::class_<AvSubject>(module, "AvSubject")
      .def(py::init<>())
      .def("notifyObservers", method<AvSubject>(&AvSubject::notifyObservers),
           "Notifies all observers of this subject.")
      .def("registerObserver", method<AvSubject>(&AvSubject::registerObserver), py::arg("observer"),
           "Registers an observer to this subject.")
      .def("unregisterObserver", method<AvSubject>(&AvSubject::unregisterObserver),
           py::arg("observer"), "Unregisters an observer from this subject.");

  // No trampoline class is given here, unlike for TransitionRule in bindOverridable. pybind11
  // forwards virtual calls to Python only through one, so a notify method written in a Python
  // subclass answers calls from Python, not those the engine makes.
  py::class_<AvObserver>(module, "AvObserver")
      .def(py::init<>())
      .def("addDependency", method<AvObserver>(&AvObserver::addDependency), py::arg("subject"),
           "Adds a dependency on a subject.")
      .def("removeDependency", method<AvObserver>(&AvObserver::removeDependency),
           py::arg("subject"), "Removes a dependency on a subject.")
      .def("hasDependency", method<AvObserver>(&AvObserver::hasDependency), py::arg("subject"),
           "Returns True if there is a dependency on the given subject.")
      .def("notify", method<AvObserver>(&AvObserver::notify), py::arg("subject"),
           "Notifies the observer of the subject.");

  // These are the display and access settings that the create calls on AvObject take as priority,
  // readOnly, hidden and description. The create calls also take locked, which has no getter or
  // setter on this class. Scripts reach the settings of an existing attribute through
  // getAttributeInfo.
  py::class_<AvAttributeInfo>(module, "AvAttributeInfo")
      .def(py::init<>())
      .def("getPriority", method<AvAttributeInfo>(&AvAttributeInfo::getPriority),
           "Returns the priority of the attribute. Used for display purposes.")
      .def("setPriority", method<AvAttributeInfo>(&AvAttributeInfo::setPriority),
           py::arg("priority"), "Sets the priority of the attribute. Used for display purposes.")
      .def("getReadOnly", method<AvAttributeInfo>(&AvAttributeInfo::getReadOnly),
           "Determines if the attribute is read-only and cannot be changed.")
      .def("setReadOnly", method<AvAttributeInfo>(&AvAttributeInfo::setReadOnly),
           py::arg("readOnly"),
           "Sets the read-only status of the attribute. Attributes marked read-only cannot have "
           "their value's changed.")
      .def("getHidden", method<AvAttributeInfo>(&AvAttributeInfo::getHidden),
           "Determines if the attribute is hidden from view.")
      .def("setHidden", method<AvAttributeInfo>(&AvAttributeInfo::setHidden), py::arg("hidden"),
           "Sets the hidden status of the attribute. Hidden attributes typically aren't visible "
           "to the user.")
      .def("setDescription", method<AvAttributeInfo>(&AvAttributeInfo::setDescription),
           py::arg("description"),
           "Sets the description or help text associated with this attribute.")
      .def("getDescription", method<AvAttributeInfo>(&AvAttributeInfo::getDescription),
           "Gets the description or help text associated with this attribute.");

  // The common base of the attribute kinds, carrying only what does not depend on the value's
  // type: the name and the metadata. Reading or writing a value needs the derived class, where
  // getValue and setValue have the right type.
  py::class_<AvAttribute, AvSubject>(module, "AvAttribute")
      .def(py::init<>())
      .def("getName", method<AvAttribute>(&AvAttribute::getName))
      .def("getAttributeInfo", method<AvAttribute>(&AvAttribute::getAttributeInfo),
           "Returns the information associated with this attribute.");

  // An action has nothing to read back or to default, so setValue is bound by hand, with no value
  // argument named. On AvObject the matching calls, createActionAttribute and setActionAttribute,
  // likewise take no value.
  py::class_<ActionAttribute, AvAttribute>(module, "ActionAttribute")
      .def(py::init<>())
      .def("setValue", method<ActionAttribute>(&ActionAttribute::setValue),
           "Activates action attribute.");

  // The class object is kept in a variable, here and for the kinds below, because
  // bindValueOperations takes it by reference and adds the shared methods to it.
  py::class_<BoolAttribute, AvAttribute> boolAttribute(module, "BoolAttribute");
  boolAttribute.def(py::init<>());
  bindValueOperations<BoolAttribute>(boolAttribute, "bool", "boolean");

  py::class_<StringAttribute, AvAttribute> stringAttribute(module, "StringAttribute");
  stringAttribute.def(py::init<>());
  bindValueOperations<StringAttribute>(stringAttribute, "string", "string");
  // Strings are the one kind with extra methods: a list of valid values can be set and read back
  // beside the five shared operations.
  stringAttribute
      .def("setValidValues", method<StringAttribute>(&StringAttribute::setValidValues),
           py::arg("values"), "Sets the valid values of the string attribute.")
      .def("getValidValues", method<StringAttribute>(&StringAttribute::getValidValues),
           "Returns the valid values of the string attribute.");

  py::class_<IntAttribute, AvAttribute> intAttribute(module, "IntAttribute");
  intAttribute.def(py::init<>());
  // The false leaves getDefaultValue and setDefaultValue of integers without descriptive text.
  // Both methods are still bound and work as for the other kinds.
  bindValueOperations<IntAttribute>(intAttribute, "int", "integer", false);

  py::class_<DoubleAttribute, AvAttribute> doubleAttribute(module, "DoubleAttribute");
  doubleAttribute.def(py::init<>());
  bindValueOperations<DoubleAttribute>(doubleAttribute, "double", "double");

  py::class_<Vec3Attribute, AvAttribute> vec3Attribute(module, "Vec3Attribute");
  vec3Attribute.def(py::init<>());
  bindValueOperations<Vec3Attribute>(vec3Attribute, "vec3", "vec3");

  py::class_<MatrixAttribute, AvAttribute> matrixAttribute(module, "MatrixAttribute");
  matrixAttribute.def(py::init<>());
  // C++ default arguments can be left out only from the end, so the true, which equals the
  // default, has to be written to reach setFastHelp after it. The text given there replaces the
  // generated help of setValueFast.
  bindValueOperations<MatrixAttribute>(matrixAttribute, "matrix", "matrix", true,
                                       "Sets the value of the matrix attribute.");

  // Registered without a base, so in Python an AvObject is neither an AvSubject nor an AvObserver.
  // The variable is kept because the loop further down adds the setters to the same class.
  py::class_<AvObject> object(module, "AvObject");
  // The create calls share one tail of arguments: notifySelf, groupName, priority, readOnly,
  // locked, hidden, description. What comes between the name and that tail varies: one value for
  // most, x, y and z for a vec3, nothing for an action. None of them has a default, so a script
  // must pass them all, and changing their order would break positional calls.
  object.def(py::init<>())
      .def("getName", method<AvObject>(&AvObject::getName), "Returns the name of the object.")
      .def("getNumAttributes", method<AvObject>(&AvObject::getNumAttributes),
           "Returns the number of attributes associated with this object.")
      .def("getAttributeNames", method<AvObject>(&AvObject::getAttributeNames),
           "Returns the attributes names associated with this object.")
      .def("getAttribute", method<AvObject>(&AvObject::getAttribute), py::arg("name"),
           "Returns an attribute of a given name")
      .def("clearAttributes", method<AvObject>(&AvObject::clearAttributes),
           "Clear all the attributes associated with this object.")
      .def("createBoolAttribute", method<AvObject>(&AvObject::createBoolAttribute), py::arg("name"),
           py::arg("value"), py::arg("notifySelf"), py::arg("groupName"), py::arg("priority"),
           py::arg("readOnly"), py::arg("locked"), py::arg("hidden"), py::arg("description"),
           "Creates a boolean attribute.")
      .def("createVec3Attribute", method<AvObject>(&AvObject::createVec3Attribute), py::arg("name"),
           py::arg("x"), py::arg("y"), py::arg("z"), py::arg("notifySelf"), py::arg("groupName"),
           py::arg("priority"), py::arg("readOnly"), py::arg("locked"), py::arg("hidden"),
           py::arg("description"), "Creates a vec3 attribute.")
      .def("createIntAttribute", method<AvObject>(&AvObject::createIntAttribute), py::arg("name"),
           py::arg("value"), py::arg("notifySelf"), py::arg("groupName"), py::arg("priority"),
           py::arg("readOnly"), py::arg("locked"), py::arg("hidden"), py::arg("description"),
           "Creates an integer attribute.")
      .def("createDoubleAttribute", method<AvObject>(&AvObject::createDoubleAttribute),
           py::arg("name"), py::arg("value"), py::arg("notifySelf"), py::arg("groupName"),
           py::arg("priority"), py::arg("readOnly"), py::arg("locked"), py::arg("hidden"),
           py::arg("description"), "Creates a double attribute.")
      .def("createStringAttribute", method<AvObject>(&AvObject::createStringAttribute),
           py::arg("name"), py::arg("value"), py::arg("notifySelf"), py::arg("groupName"),
           py::arg("priority"), py::arg("readOnly"), py::arg("locked"), py::arg("hidden"),
           py::arg("description"), "Creates a string attribute.")
      .def("createActionAttribute", method<AvObject>(&AvObject::createActionAttribute),
           py::arg("name"), py::arg("notifySelf"), py::arg("groupName"), py::arg("priority"),
           py::arg("readOnly"), py::arg("locked"), py::arg("hidden"), py::arg("description"),
           "Creates a action attribute.");
  // Each setter under its full name, then all of them again under the short name.
  for (const char* suffix : {"Attribute", ""}) {
    // The suffix is joined to each stem, so "setBool" becomes "setBoolAttribute" in the first pass
    // and stays "setBool" in the second. With seven stems, the two passes bind fourteen methods.
    // Both names lead to the same C++ member, so the spellings cannot drift apart in behavior.
    const auto name = [suffix](const char* stem) { return std::string(stem) + suffix; };
    // Each name(...) makes a temporary string that lives until the end of this whole chained
    // statement, and pybind11 copies the name during def, so no pointer to it is left behind. A
    // setter added to this chain gets both spellings without more work.
    object
        .def(name("setBool").c_str(), method<AvObject>(&AvObject::setBoolAttribute),
             py::arg("name"), py::arg("value"),
             "Sets a boolean attribute of a given name to the given value.")
        .def(name("setInt").c_str(), method<AvObject>(&AvObject::setIntAttribute), py::arg("name"),
             py::arg("value"), "Sets an integer attribute of a given name to the given value.")
        .def(name("setDouble").c_str(), method<AvObject>(&AvObject::setDoubleAttribute),
             py::arg("name"), py::arg("value"),
             "Sets a floating point attribute of a given name to the given value.")
        .def(name("setString").c_str(), method<AvObject>(&AvObject::setStringAttribute),
             py::arg("name"), py::arg("value"),
             "Sets a string attribute of a given name to the given value.")
        .def(name("setVec3").c_str(), method<AvObject>(&AvObject::setVec3Attribute),
             py::arg("name"), py::arg("x"), py::arg("y"), py::arg("z"),
             "Sets a vector attribute of a given name to the given value.")
        .def(name("setMatrix").c_str(), method<AvObject>(&AvObject::setMatrixAttribute),
             py::arg("name"), py::arg("value"),
             "Sets a matrix attribute of a given name to the given value.")
        .def(name("setAction").c_str(), method<AvObject>(&AvObject::setActionAttribute),
             py::arg("name"), "Sets a action attribute of a given name.");
  }
}
