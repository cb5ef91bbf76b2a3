#pragma once

#include "avatera_export.h"
#include "python/av_pybind.h"
#include "scene/av_script_runner.h"

// The interpreter as the engine runs code in it: the main namespace, errors into the log and
// the module's creation. Internal to the layer; hosts use av_python.h.

// Runs statements and script files in the main namespace.
class AVATERA_API AvPythonRunner : public AvScriptRunner {
 public:
  bool runStatement(const std::string& statement) override;
  bool runFile(const std::string& path) override;
  bool readVariable(const std::string& name, const std::string& type,
                    std::string& text) override;
};

// The module "Avatera", filled with its functions and classes; a new reference, or null with
// the Python error set.
AVATERA_API PyObject* avateraCreateModule();
// The body of the extension module's entry: the module, and the engine attached to the
// interpreter that imports it.
AVATERA_API PyObject* avateraExtensionModuleInit();

// Prints the pending Python error, if any, through the interpreter's error printer (into the
// log once the start-up script ran) and clears it. A SystemExit is logged instead: scripts do
// not end the host's process.
AVATERA_API void avPythonPrintError();
AVATERA_API void avPythonPrintError(pybind11::error_already_set& error);
// Hands text that the log writer holds back (a line without its line end yet) to the log.
AVATERA_API void avPythonFlushOutput();
