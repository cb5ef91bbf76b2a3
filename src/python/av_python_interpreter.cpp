#include "python/av_python_interpreter.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

#include "gm/gm_byte_order_mark.h"
#include "gm/gm_number_text.h"
#include "gm/kcom_log.h"
#include "python/av_python.h"
#include "python/av_python_module.h"
#include "python/av_python_references.h"
#include "scene/av_scene.h"

namespace py = pybind11;

namespace {

// The main module's namespace, one strong reference for the life of the interpreter; null
// until the engine has an interpreter.
PyObject* g_mainDict = nullptr;
AvPythonRunner g_runner;

// The start-up script, one statement block at a time; a failing one is printed and the next
// still runs. The log writer keeps a line until its line end arrives, so that everything
// printed (an error report comes in pieces: type, ": ", message, line end) reaches the log as
// whole lines.
const char* const kLogWriterClass =
    "class WritableObject:\n"
    "    def __init__(self):\n"
    "        import Avatera\n"
    "        self._printlog = Avatera.printlog\n"
    "        self.content = ''\n"
    "    def write(self, string):\n"
    "        lines = (self.content + string).split('\\n')\n"
    "        self.content = lines.pop()\n"
    "        for line in lines:\n"
    "            self._printlog(line)\n"
    "        return len(string)\n"
    "    def flush(self):\n"
    "        if self.content:\n"
    "            line, self.content = self.content, ''\n"
    "            self._printlog(line)\n";

// The start-up script's names for the scene and its managers.
const char* const kSceneGlobals[] = {"scene = getScene()", "bml = scene.getBmlProcessor()",
                                     "sim = scene.getSimulationManager()",
                                     "assets = scene.getAssetManager()"};
// Set when a scene is made after the start-up script ran (a reset, a host's new instance):
// the names still refer to the scene that went, so every script using them, saved scenes
// first of all, would fail. They are bound anew before the next code runs, not while the new
// scene is still being built. Only where the start-up script bound them: a program that
// imported the module keeps its own names.
bool g_sceneGlobalsBound = false;
bool g_sceneGlobalsStale = false;

bool runCode(const std::string& code);

void rebindSceneGlobalsIfStale() {
  if (!g_sceneGlobalsStale) return;
  g_sceneGlobalsStale = false;
  for (const char* statement : kSceneGlobals) runCode(statement);
}

bool runInMain(const std::string& code) {
  if (!g_mainDict) {
    LOG("ERROR: No Python interpreter is running; code not run: %s", code.c_str());
    return false;
  }
  rebindSceneGlobalsIfStale();
  return runCode(code);
}

bool runCode(const std::string& code) {
  if (code.find('\0') != std::string::npos) {
    LOG("ERROR: Python code holds a NUL character; not run.");
    return false;
  }
  PyObject* result = PyRun_StringFlags(code.c_str(), Py_file_input, g_mainDict, g_mainDict,
                                       nullptr);
  if (!result) {
    avPythonPrintError();
    return false;
  }
  Py_DECREF(result);
  return true;
}

// The interpreter's home for a library folder: its parent, when that holds the standard
// library of this interpreter's version (a POSIX prefix, or a Windows-style installation).
// A home without one makes Python 3 abort at start-up, so anything else is refused.
std::string pythonHomeFor(const std::string& libraryPath) {
  if (libraryPath.empty()) return std::string();
  const std::string home = libraryPath + "/..";
  const std::string version =
      "python" + std::to_string(PY_MAJOR_VERSION) + "." + std::to_string(PY_MINOR_VERSION);
  std::error_code ignored;
  namespace fs = std::filesystem;
  if (fs::exists(fs::path(home) / "lib" / version / "os.py", ignored) ||
      fs::exists(fs::path(home) / "Lib" / "os.py", ignored))
    return home;
  LOG("WARNING: '%s' holds no Python %d.%d standard library; the interpreter keeps its own "
      "home.",
      home.c_str(), PY_MAJOR_VERSION, PY_MINOR_VERSION);
  return std::string();
}

bool startInterpreter(const std::string& libraryPath) {
#if defined(__SANITIZE_ADDRESS__)
  // Python's own allocator takes its memory from mmap, where the leak checker neither sees
  // Python's objects nor the engine memory only they refer to; with malloc it sees both.
  PyPreConfig preconfig;
  PyPreConfig_InitPythonConfig(&preconfig);
  preconfig.allocator = PYMEM_ALLOCATOR_MALLOC;
  preconfig.use_environment = 0;
  PyStatus preinitialized = Py_PreInitialize(&preconfig);
  if (PyStatus_Exception(preinitialized)) {
    LOG("ERROR: The Python interpreter did not start: %s",
        preinitialized.err_msg ? preinitialized.err_msg : "no reason given");
    return false;
  }
#endif
  PyConfig config;
  PyConfig_InitPythonConfig(&config);
  config.parse_argv = 0;
  // The host owns its signals; and the environment's PYTHON* variables may describe another
  // Python installation (a PYTHONHOME meant for another version aborts the start).
  config.install_signal_handlers = 0;
  config.use_environment = 0;
  PyStatus status = PyStatus_Ok();
#ifdef AVATERA_PYTHON_EXECUTABLE
  // The interpreter finds its prefix from the program name; the host's own executable says
  // nothing about where Python lives.
  status = PyConfig_SetBytesString(&config, &config.program_name, AVATERA_PYTHON_EXECUTABLE);
#endif
  const std::string home = pythonHomeFor(libraryPath);
  if (!PyStatus_Exception(status) && !home.empty())
    status = PyConfig_SetBytesString(&config, &config.home, home.c_str());
  if (!PyStatus_Exception(status)) status = Py_InitializeFromConfig(&config);
  PyConfig_Clear(&config);
  if (PyStatus_Exception(status)) {
    LOG("ERROR: The Python interpreter did not start: %s",
        status.err_msg ? status.err_msg : "no reason given");
    return false;
  }
  return true;
}

void appendToPath(const std::string& folder) {
  PyObject* path = PySys_GetObject("path");
  py::object entry = py::reinterpret_steal<py::object>(
      PyUnicode_DecodeFSDefaultAndSize(folder.data(), static_cast<Py_ssize_t>(folder.size())));
  if (!path || !PyList_Check(path) || !entry || PyList_Append(path, entry.ptr()) != 0)
    avPythonPrintError();
}

// At the interpreter's exit (an extension module's host ending, or a host that finalises
// Python): the scene goes while Python still runs, since it calls the scripts it holds, and
// then the references and pins are let go.
void interpreterExiting() {
  AvScene::destroyScene();
  avpy::stopTracking();
  PyObject* dict = g_mainDict;
  g_mainDict = nullptr;
  Py_XDECREF(dict);
}

// Gives the engine the interpreter's main namespace: the script runner of every scene from
// now on, and the tracking of what scripts refer to.
void attachEngine() {
  PyObject* main = PyImport_AddModule("__main__");  // borrowed
  if (!main) {
    avPythonPrintError();
    return;
  }
  g_mainDict = PyModule_GetDict(main);
  Py_INCREF(g_mainDict);
  avpy::startTracking();
  try {
    py::module_::import("atexit").attr("register")(py::cpp_function(&interpreterExiting));
  } catch (py::error_already_set& error) {
    avPythonPrintError(error);
  }
  if (AvScene* scene = AvScene::peekScene()) scene->setScriptRunner(&g_runner);
}

extern "C" PyObject* avateraInittabEntry() { return avateraCreateModule(); }

template <class T, class Convert>
T commandResult(const std::string& code, T fallback, Convert convert) {
  if (!g_mainDict) {
    LOG("ERROR: No Python interpreter is running; code not run: %s", code.c_str());
    return fallback;
  }
  // Each call answers for itself: a "ret" left by an earlier call is not this code's result.
  if (PyDict_DelItemString(g_mainDict, "ret") != 0) PyErr_Clear();
  T result = fallback;
  if (runInMain(code)) {
    PyObject* ret = PyDict_GetItemString(g_mainDict, "ret");  // borrowed
    if (!ret) {
      PyErr_SetString(PyExc_KeyError, "ret");
      avPythonPrintError();
    } else if (!convert(ret, result)) {
      result = fallback;
      avPythonPrintError();
    }
  }
  avPythonFlushOutput();
  return result;
}

}  // namespace

bool AvPythonRunner::runStatement(const std::string& statement) {
  const bool ran = runInMain(statement);
  avPythonFlushOutput();
  return ran;
}

namespace {

// One value as the debugger's answers write it; false with the Python error set.
bool appendPythonValue(PyObject* value, const std::string& type, std::string& text) {
  char buffer[64];
  if (type == "bool") {
    const int truth = PyObject_IsTrue(value);
    if (truth < 0) return false;
    text += truth ? '1' : '0';
  } else if (type == "int") {
    const long long v = PyLong_AsLongLong(value);
    if (v == -1 && PyErr_Occurred()) return false;
    gm_snprintf(buffer, sizeof buffer, "%lld", v);
    text += buffer;
  } else if (type == "float") {
    const double v = PyFloat_AsDouble(value);
    if (v == -1.0 && PyErr_Occurred()) return false;
    gm_snprintf(buffer, sizeof buffer, "%g", v);
    text += buffer;
  } else if (type == "string") {
    if (!PyUnicode_Check(value)) {
      PyErr_SetString(PyExc_TypeError, "the value is not a string");
      return false;
    }
    Py_ssize_t size = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(value, &size);
    if (!utf8) return false;
    text.append(utf8, static_cast<size_t>(size));
  } else {
    PyErr_SetString(PyExc_TypeError, "unknown type");
    return false;
  }
  return true;
}

}  // namespace

bool AvPythonRunner::readVariable(const std::string& name, const std::string& type,
                                  std::string& text) {
  if (!g_mainDict) return false;
  text.clear();
  PyObject* value = PyDict_GetItemString(g_mainDict, name.c_str());  // borrowed
  bool ok = value != nullptr;
  if (!value) {
    PyErr_Format(PyExc_NameError, "name '%s' is not defined", name.c_str());
  } else if (type.size() > 6 && type.compare(type.size() - 6, 6, "-array") == 0) {
    const std::string element = type.substr(0, type.size() - 6);
    const Py_ssize_t size = PySequence_Size(value);
    ok = size >= 0;
    for (Py_ssize_t i = 0; ok && i < size; ++i) {
      PyObject* item = PySequence_GetItem(value, i);
      text += ' ';
      ok = item && appendPythonValue(item, element, text);
      Py_XDECREF(item);
    }
  } else {
    ok = appendPythonValue(value, type, text);
  }
  if (!ok) {
    avPythonPrintError();
    text.clear();
  }
  return ok;
}

bool AvPythonRunner::runFile(const std::string& path) {
  if (!g_mainDict) {
    LOG("ERROR: No Python interpreter is running; script '%s' not run.", path.c_str());
    return false;
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    LOG("ERROR: Could not read Python script '%s'.", path.c_str());
    return false;
  }
  // A saved scene or script edited on another system may start with a byte-order mark.
  gmSkipByteOrderMark(file);
  const std::string source((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
  if (source.find('\0') != std::string::npos) {
    LOG("ERROR: Python script '%s' holds a NUL character; not run.", path.c_str());
    return false;
  }
  rebindSceneGlobalsIfStale();
  // The path reaches Python as the code's file name, never as source text.
  PyObject* code = Py_CompileStringExFlags(source.c_str(), path.c_str(), Py_file_input, nullptr, -1);
  bool ran = false;
  if (code) {
    PyObject* result = PyEval_EvalCode(code, g_mainDict, g_mainDict);
    Py_DECREF(code);
    ran = result != nullptr;
    Py_XDECREF(result);
  }
  if (!ran) avPythonPrintError();
  avPythonFlushOutput();
  return ran;
}

void avPythonPrintError() {
  if (!PyErr_Occurred()) return;
  if (PyErr_ExceptionMatches(PyExc_SystemExit)) {
    PyErr_Clear();
    LOG("WARNING: A Python script raised SystemExit; the engine does not exit for scripts.");
    return;
  }
  PyErr_PrintEx(0);
}

void avPythonPrintError(py::error_already_set& error) {
  error.restore();
  avPythonPrintError();
}

void avPythonFlushOutput() {
  for (const char* name : {"stdout", "stderr"}) {
    PyObject* stream = PySys_GetObject(name);  // borrowed
    if (!stream || stream == Py_None) continue;
    PyObject* result = PyObject_CallMethod(stream, "flush", nullptr);
    if (result)
      Py_DECREF(result);
    else
      PyErr_Clear();
  }
}

PyObject* avateraCreateModule() {
  // The module's definition record must outlive the module.
  static PyModuleDef definition;
  try {
    py::detail::get_internals();
    py::module_ module = py::module_::create_extension_module(
        "Avatera", "The Avatera character-animation engine.", &definition);
    defineAvateraModule(module);
    return module.release().ptr();
  } catch (py::error_already_set& error) {
    error.restore();
  } catch (const std::exception& error) {
    PyErr_SetString(PyExc_ImportError, error.what());
  }
  return nullptr;
}

PyObject* avateraExtensionModuleInit() {
  PyObject* module = avateraCreateModule();
  if (module && !g_mainDict) attachEngine();
  return module;
}

void avPythonInstallLayer() {
  // Before the interpreter starts; an interpreter already running (the extension module's
  // importer) finds the module through its own import.
  if (!Py_IsInitialized()) PyImport_AppendInittab("Avatera", &avateraInittabEntry);
  AvScene::registerExtension(
      "python", AvSceneSlot::CommandManager,
      [](AvScene& scene) {
        if (!g_mainDict) return;
        scene.setScriptRunner(&g_runner);
        g_sceneGlobalsStale = g_sceneGlobalsBound;
      },
      [](AvScene& scene) { scene.setScriptRunner(nullptr); });
}

void initPython(const std::string& pythonLibPath) {
  if (g_mainDict) {
    LOG("NOTICE: The Python interpreter is already running.");
    return;
  }
  const bool hostStartedPython = Py_IsInitialized();
  if (!hostStartedPython && !startInterpreter(pythonLibPath)) return;

  try {
    AvScene::getScene();
    if (hostStartedPython) {
      // Its inittab was fixed before the engine was loaded.
      py::object module = py::reinterpret_steal<py::object>(avateraCreateModule());
      if (!module) throw py::error_already_set();
      py::module_::import("sys").attr("modules")["Avatera"] = module;
    }
    attachEngine();
    if (!g_mainDict) return;
    runInMain("import sys");
    for (const std::string& folder :
         {pythonLibPath, pythonLibPath + "/site-packages", pythonLibPath + "/../DLLs"})
      appendToPath(folder);
    avPythonPrintError();
    setupPython();
  } catch (py::error_already_set& error) {
    avPythonPrintError(error);
  } catch (const std::exception& error) {
    LOG("ERROR: The Python start-up failed: %s", error.what());
  }
}

void setupPython() {
  if (!g_mainDict) {
    LOG("ERROR: No Python interpreter is running; the start-up script is not run.");
    return;
  }
  for (const char* statement :
       {kLogWriterClass, "logwriter = WritableObject()", "sys.stdout = logwriter",
        "sys.stderr = logwriter"})
    runInMain(statement);
  avPythonPrintError();
  for (const char* statement : {"from os import *", "from Avatera import *", "from pydoc import *"})
    runInMain(statement);
  g_sceneGlobalsBound = true;
  g_sceneGlobalsStale = false;
  for (const char* statement : kSceneGlobals) runInMain(statement);
  avPythonPrintError();
  avPythonFlushOutput();
}

bool isPythonRunning() { return g_mainDict != nullptr; }

bool avPythonCommandVoid(const std::string& code) {
  AvScene* scene = AvScene::getScene();
  return scene->run(code);
}

bool avPythonCommandBool(const std::string& code) {
  return commandResult<bool>(code, false, [](PyObject* ret, bool& result) {
    const int truth = PyObject_IsTrue(ret);
    if (truth < 0) return false;
    result = truth == 1;
    return true;
  });
}

int avPythonCommandInt(const std::string& code) {
  return commandResult<int>(code, 0, [](PyObject* ret, int& result) {
    if (!PyLong_Check(ret)) {
      PyErr_Format(PyExc_TypeError, "ret must be an int, not %s", Py_TYPE(ret)->tp_name);
      return false;
    }
    int overflow = 0;
    const long long value = PyLong_AsLongLongAndOverflow(ret, &overflow);
    if (overflow != 0 || value < INT_MIN || value > INT_MAX) {
      PyErr_SetString(PyExc_OverflowError, "ret does not fit an int");
      return false;
    }
    result = static_cast<int>(value);
    return true;
  });
}

float avPythonCommandFloat(const std::string& code) {
  return commandResult<float>(code, 0.0f, [](PyObject* ret, float& result) {
    if (!PyFloat_Check(ret) && !PyLong_Check(ret)) {
      PyErr_Format(PyExc_TypeError, "ret must be a number, not %s", Py_TYPE(ret)->tp_name);
      return false;
    }
    const double value = PyFloat_AsDouble(ret);
    if (value == -1.0 && PyErr_Occurred()) return false;
    // Beyond the float range the conversion itself is undefined; IEEE rounding gives infinity.
    if (std::isfinite(value) && std::fabs(value) > FLT_MAX)
      result = value > 0 ? std::numeric_limits<float>::infinity()
                         : -std::numeric_limits<float>::infinity();
    else
      result = static_cast<float>(value);
    return true;
  });
}

std::string avPythonCommandString(const std::string& code) {
  return commandResult<std::string>(code, std::string(), [](PyObject* ret, std::string& result) {
    if (!PyUnicode_Check(ret) && !PyBytes_Check(ret)) {
      PyErr_Format(PyExc_TypeError, "ret must be a str, not %s", Py_TYPE(ret)->tp_name);
      return false;
    }
    py::detail::make_caster<std::string> text;
    if (!text.load(ret, true)) {
      PyErr_SetString(PyExc_UnicodeError, "ret holds characters that UTF-8 cannot carry");
      return false;
    }
    result = py::detail::cast_op<std::string&&>(std::move(text));
    return true;
  });
}
