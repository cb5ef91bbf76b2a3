// The attribute script writer: attributes of every type made from the input, their script text
// compiled and run by the Python interpreter against the stand-ins of the scripting classes
// (tests/data/gm/attribute_script_harness.py), and the calls it makes compared with the
// attributes: texts byte for byte, flags exactly, numbers to the six digits the text keeps.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "gm/action_attribute.h"
#include "gm/av_attribute_group.h"
#include "gm/av_attribute_info.h"
#include "gm/av_attribute_script.h"
#include "gm/av_object.h"
#include "gm/bool_attribute.h"
#include "gm/double_attribute.h"
#include "gm/gm_mat.h"
#include "gm/gm_vec.h"
#include "gm/int_attribute.h"
#include "gm/matrix_attribute.h"
#include "gm/string_attribute.h"
#include "gm/vec3_attribute.h"

namespace {

// Fields are taken from the input in a fixed order: kind, name and the shared settings first, then
// the value and default of that kind. Moving a read changes what existing inputs build. The kind
// byte is reduced modulo 7, so 13 gives 6, which falls to the action attribute in the default
// branch.
void makeAttribute(AvObject& owner, FuzzFieldReader& in) {
  const uint8_t kind = in.byte() % 7;
  const std::string name = in.text();
  const bool observed = in.flag();
  const std::string group = in.text();
  const int priority = in.bits<int>();
  const bool readOnly = in.flag(), locked = in.flag(), hidden = in.flag();
  const std::string description = in.text();
  switch (kind) {
    case 0:
      owner.createBoolAttribute(name, in.flag(), observed, group, priority, readOnly, locked,
                                hidden, description)
          ->setDefaultValue(in.flag());
      break;
    case 1:
      owner.createIntAttribute(name, in.bits<int>(), observed, group, priority, readOnly,
                               locked, hidden, description)
          ->setDefaultValue(in.bits<int>());
      break;
    case 2:
      owner.createDoubleAttribute(name, in.bits<double>(), observed, group, priority, readOnly,
                                  locked, hidden, description)
          ->setDefaultValue(in.bits<double>());
      break;
    case 3: {
      StringAttribute* s = owner.createStringAttribute(name, in.text(), observed, group,
                                                       priority, readOnly, locked, hidden,
                                                       description);
      s->setDefaultValue(in.text());
      // Zero to three valid values. The value and default read above are not forced to be among
      // them.
      std::vector<std::string> valid(in.byte() % 4);
      for (std::string& v : valid) v = in.text();
      s->setValidValues(valid);
      break;
    }
    case 4: {
      const float x = in.bits<float>(), y = in.bits<float>(), z = in.bits<float>();
      owner.createVec3Attribute(name, x, y, z, observed, group, priority, readOnly, locked,
                                hidden, description)
          ->setDefaultValue(GmVec(in.bits<float>(), in.bits<float>(), in.bits<float>()));
      break;
    }
    case 5: {
      GmMat value, defaultValue;
      // The sixteen numbers fill the matrix with the second index running fastest: i = 6 sets
      // element (1, 2). matrixValues() reads in the same order.
      for (int i = 0; i < 16; ++i) value.setData(i / 4, i % 4, in.bits<float>());
      for (int i = 0; i < 16; ++i) defaultValue.setData(i / 4, i % 4, in.bits<float>());
      owner.createMatrixAttribute(name, value, observed, group, priority, readOnly, locked,
                                  hidden, description)
          ->setDefaultValue(defaultValue);
      break;
    }
    default:
      owner.createActionAttribute(name, observed, group, priority, readOnly, locked, hidden,
                                  description);
      break;
  }
}

// The harness's argument notation (see its header), numbers kept as numbers.
std::string hexText(const std::string& text) {
  // Hex digits keep spaces, commas and line ends of the text out of the call line, so split() can
  // cut it safely at its separators. "Hi" becomes s:4869 and an empty text becomes s: alone.
  static const char digits[] = "0123456789abcdef";
  std::string out = "s:";
  for (unsigned char byte : text) {
    out += digits[byte >> 4];
    out += digits[byte & 15];
  }
  return out;
}
std::string flagText(bool value) { return value ? "b:True" : "b:False"; }
std::string numbersText(char kind, const std::vector<double>& values) {
  std::string out(1, kind);
  out += ':';
  for (size_t i = 0; i < values.size(); ++i) {
    char number[40];
    // Seventeen significant digits bring a double back exactly through strtod, so the expected
    // side adds no rounding of its own. The longest result, such as -1.7976931348623157e+308, has
    // 24 characters and fits the buffer.
    std::snprintf(number, sizeof number, "%.17g", values[i]);
    out += (i ? "," : "") + std::string(number);
  }
  return out;
}
// Integers and priorities take this way as well, so they too are compared with sameNumber()'s
// tolerance rather than digit by digit.
std::string numberText(double value) { return numbersText('n', {value}); }
std::vector<double> matrixValues(const GmMat& m) {
  std::vector<double> values;
  for (int i = 0; i < 16; ++i) values.push_back(m.getData(i / 4, i % 4));
  return values;
}

// The calls the attribute's script must make, one line each.
void expectedCalls(AvAttribute* attribute, std::vector<std::string>& calls) {
  const AvAttributeInfo* info = attribute->getAttributeInfo();
  const AvAttributeGroup* group = info->getGroup();
  // The arguments that end every create call, in the order the calls take them. An attribute
  // without a group counts as having an empty group name. Single spaces part the arguments,
  // because sameCall() splits there and an extra one would add an empty argument.
  const std::string tail = flagText(avScriptIsObserved(attribute)) + " " +
                           hexText(group ? group->getName() : "") + " " +
                           numberText(info->getPriority()) + " " +
                           flagText(info->getReadOnly()) + " " + flagText(info->getLocked()) +
                           " " + flagText(info->getHidden()) + " " +
                           hexText(info->getDescription());
  const std::string name = hexText(attribute->getName());
  // The first cast that succeeds decides the lines. Their order matters, since the calls are later
  // compared position by position. An attribute matching no type adds no line.
  if (auto* b = dynamic_cast<BoolAttribute*>(attribute)) {
    calls.push_back("createBoolAttribute " + name + " " + flagText(b->getValue()) + " " + tail);
    calls.push_back("setDefaultValue " + flagText(b->getDefaultValue()));
  } else if (auto* i = dynamic_cast<IntAttribute*>(attribute)) {
    calls.push_back("createIntAttribute " + name + " " + numberText(i->getValue()) + " " + tail);
    calls.push_back("setDefaultValue " + numberText(i->getDefaultValue()));
  } else if (auto* d = dynamic_cast<DoubleAttribute*>(attribute)) {
    calls.push_back("createDoubleAttribute " + name + " " + numberText(d->getValue()) + " " +
                    tail);
    calls.push_back("setDefaultValue " + numberText(d->getDefaultValue()));
  } else if (auto* s = dynamic_cast<StringAttribute*>(attribute)) {
    calls.push_back("createStringAttribute " + name + " " + hexText(s->getValue()) + " " + tail);
    calls.push_back("setDefaultValue " + hexText(s->getDefaultValue()));
    // The list travels as one argument, its items joined by commas: "a" and "b" give l:s:61,s:62,
    // and no valid values give l: alone.
    std::string list = "setValidValues l:";
    for (size_t k = 0; k < s->getValidValues().size(); ++k)
      list += (k ? "," : "") + hexText(s->getValidValues()[k]);
    calls.push_back(list);
  } else if (auto* v = dynamic_cast<Vec3Attribute*>(attribute)) {
    const GmVec& value = v->getValue();
    const GmVec& byDefault = v->getDefaultValue();
    calls.push_back("createVec3Attribute " + name + " " + numberText(value.x) + " " +
                    numberText(value.y) + " " + numberText(value.z) + " " + tail);
    calls.push_back("setDefaultValue " +
                    numbersText('v', {byDefault.x, byDefault.y, byDefault.z}));
  } else if (auto* m = dynamic_cast<MatrixAttribute*>(attribute)) {
    calls.push_back("createMatrixAttribute " + name + " " +
                    numbersText('m', matrixValues(m->getValue())) + " " + tail);
    // A matrix script has to set the value once more after creating the attribute, so the same
    // sixteen numbers are expected twice.
    calls.push_back("setValue " + numbersText('m', matrixValues(m->getValue())));
    calls.push_back("setDefaultValue " + numbersText('m', matrixValues(m->getDefaultValue())));
  } else if (dynamic_cast<ActionAttribute*>(attribute)) {
    calls.push_back("createActionAttribute " + name + " " + tail);
  }
}

// Empty parts are kept: n separators always give n + 1 parts, so "a,,b" gives three and an empty
// text gives one empty part. Callers may therefore read the first part without a check.
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t begin = 0;
  for (size_t end; (end = text.find(separator, begin)) != std::string::npos; begin = end + 1)
    parts.push_back(text.substr(begin, end - begin));
  parts.push_back(text.substr(begin));
  return parts;
}

// The script keeps six significant digits; infinities and NaN exactly.
bool sameNumber(double expected, double actual) {
  // NaN is unequal even to itself, so it has to be settled before the comparisons below.
  if (std::isnan(expected) || std::isnan(actual)) return std::isnan(expected) && std::isnan(actual);
  // Without this, a finite number would match an infinity: both the difference and the allowed
  // error would be infinite.
  if (std::isinf(expected) || std::isinf(actual)) return expected == actual;
  const double scale = std::max(std::fabs(expected), std::fabs(actual));
  // Rounding to six digits shifts a number by at most 5e-6 of its size, half of what is allowed.
  // 1234567 written as 1.23457e+06 is off by 3 where about 12 is accepted. Two numbers both below
  // 1e-300 in size count as equal, whatever their signs.
  return std::fabs(expected - actual) <= 1e-5 * scale || scale < 1e-300;
}

bool sameArgument(const std::string& expected, const std::string& actual) {
  if (expected == actual) return true;
  // An expected argument without a kind letter and colon, such as the empty one after "globals",
  // can match only by the equality above.
  if (expected.size() < 2 || expected[1] != ':' || expected[0] != actual[0]) return false;
  // Only the kinds n, v and m hold numbers that may differ slightly. Texts, flags and lists must
  // be identical, and here they are already known to differ.
  if (std::strchr("nvm", expected[0]) == nullptr) return expected == actual;
  const std::vector<std::string> e = split(expected.substr(2), ',');
  const std::vector<std::string> a = split(actual.substr(2), ',');
  if (e.size() != a.size()) return false;
  // strtod also reads the "inf" and "nan" that printf writes, so those values reach sameNumber()
  // intact.
  for (size_t i = 0; i < e.size(); ++i)
    if (!sameNumber(std::strtod(e[i].c_str(), nullptr), std::strtod(a[i].c_str(), nullptr)))
      return false;
  return true;
}

bool sameCall(const std::string& expected, const std::string& actual) {
  const std::vector<std::string> e = split(expected, ' ');
  const std::vector<std::string> a = split(actual, ' ');
  // The method name must match exactly, and the equal counts keep the loop below within both
  // vectors.
  if (e.size() != a.size() || e[0] != a[0]) return false;
  for (size_t i = 1; i < e.size(); ++i)
    if (!sameArgument(e[i], a[i])) return false;
  return true;
}

PyObject* g_run = nullptr;

// The harness's run(source); false with the interpreter's error text when it raised.
bool runScript(const std::string& script, std::vector<std::string>& lines, std::string& error) {
  // A bytes object with an explicit length takes any byte, so a zero or invalid UTF-8 in the
  // script reaches the harness unchanged.
  PyObject* source = PyBytes_FromStringAndSize(script.data(), Py_ssize_t(script.size()));
  PyObject* result = PyObject_CallOneArg(g_run, source);
  Py_DECREF(source);
  if (!result) {
    PyObject *type, *value, *traceback;
    // Fetching clears the interpreter's error state, so the next input starts without it, and
    // hands over references that may be null, hence the Py_XDECREF calls.
    PyErr_Fetch(&type, &value, &traceback);
    PyObject* text = value ? PyObject_Str(value) : nullptr;
    // The characters belong to the text object, so they are copied into error before it is
    // released.
    error = text ? PyUnicode_AsUTF8(text) : "unknown error";
    Py_XDECREF(text);
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(traceback);
    return false;
  }
  // The list keeps ownership of its items, so they are not released one by one. Their text is
  // copied before the list goes.
  for (Py_ssize_t i = 0; i < PyList_Size(result); ++i)
    lines.push_back(PyUnicode_AsUTF8(PyList_GetItem(result, i)));
  Py_DECREF(result);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Zero leaves Python's signal handlers uninstalled, so the fuzzing engine's own stay in force.
  Py_InitializeEx(0);
  FILE* file = std::fopen(AVATERA_ATTRIBUTE_SCRIPT_HARNESS, "r");
  // The start-up relies on fuzzFail() not returning: the lines after each check use the pointer
  // just tested.
  if (!file) fuzzFail("cannot read the harness", AVATERA_ATTRIBUTE_SCRIPT_HARNESS);
  PyObject* scope = PyDict_New();
  PyDict_SetItemString(scope, "__builtins__", PyEval_GetBuiltins());
  PyDict_SetItemString(scope, "__name__", PyUnicode_FromString("harness"));
  // One dictionary serves as globals and locals, so functions defined at the harness's top level
  // can find one another when run() is called later.
  PyObject* done = PyRun_File(file, AVATERA_ATTRIBUTE_SCRIPT_HARNESS, Py_file_input, scope, scope);
  std::fclose(file);
  if (!done) {
    PyErr_Print();
    fuzzFail("the harness does not load");
  }
  Py_DECREF(done);
  g_run = PyDict_GetItemString(scope, "run");
  // The dictionary lookup only lends its result, so g_run takes a reference of its own, held for
  // the life of the process.
  Py_XINCREF(g_run);
  if (!g_run) fuzzFail("the harness has no run()");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzFieldReader in(data, size, 23);
  AvObject owner;
  for (int count = 0; count < 8 && in.more(); ++count) makeAttribute(owner, in);

  std::string script;
  std::vector<std::string> expected;
  // Expectations are read back from the owner rather than from the input, so they follow what it
  // actually stored. Building script and expected calls in one loop keeps both in the same order.
  for (const std::string& name : owner.getAttributeNames()) {
    AvAttribute* attribute = owner.getAttribute(name);
    script += attribute->write();
    expectedCalls(attribute, expected);
  }
  // The closing line expected from the harness. The trailing space makes an empty argument, so any
  // text after it in the actual line fails. Without attributes this is the only line.
  expected.push_back("globals ");

  std::vector<std::string> actual;
  std::string error;
  if (!runScript(script, actual, error)) fuzzFail("the script does not run", error + "\n" + script);
  // The counts are compared first, so actual[i] stays in range in the loop, which stops at the
  // first difference.
  bool same = actual.size() == expected.size();
  for (size_t i = 0; same && i < expected.size(); ++i) same = sameCall(expected[i], actual[i]);
  if (!same) {
    std::string detail = script + "\nexpected:\n";
    for (const std::string& line : expected) detail += line + "\n";
    detail += "got:\n";
    for (const std::string& line : actual) detail += line + "\n";
    fuzzFail("the script does not recreate the attributes", detail);
  }
  return 0;
}
