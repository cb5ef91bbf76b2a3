#pragma once

#include <string>

#include "avatera_export.h"

// The scripting layer as the rest of the engine and hosts see it. This header includes no
// Python header, so that any layer and any host can use it.

// Installs the layer (avateraInstallLayers calls it once): the module "Avatera" is made
// importable in the interpreter that initPython starts, and every scene gets the interpreter as
// its script runner once the interpreter runs.
AVATERA_API void avPythonInstallLayer();

// Starts the embedded interpreter, once per process: pythonLibPath is the folder of the Python
// library, whose parent becomes the interpreter's home when it holds the standard library
// (otherwise a warning is logged and the interpreter keeps its own). The folder, its
// "site-packages" and its "../DLLs" join sys.path; the main namespace goes to the scene's
// script runner; then setupPython runs. Failures are logged; nothing is thrown. When the host
// started an interpreter itself, that one is used.
AVATERA_API void initPython(const std::string& pythonLibPath);
// The start-up script: the interpreter's output goes to the log, the module's names and the
// globals scene, bml, sim and assets are bound in the main namespace.
AVATERA_API void setupPython();
// True once initPython (or the import of the extension module) has given the engine an
// interpreter.
AVATERA_API bool isPythonRunning();

// The host's Python calls. Each runs the code in the main namespace; an error is logged.
// The last four then read the global "ret" (which each call removes first) and convert it:
// its truth, an int, a number or a text; a missing or unconvertible "ret" is logged and gives
// false, 0, 0 or "".
AVATERA_API bool avPythonCommandVoid(const std::string& code);
AVATERA_API bool avPythonCommandBool(const std::string& code);
AVATERA_API int avPythonCommandInt(const std::string& code);
AVATERA_API float avPythonCommandFloat(const std::string& code);
AVATERA_API std::string avPythonCommandString(const std::string& code);
