#pragma once

#include <string>

#include "avatera_export.h"

// The embedded interpreter as the scene uses it. The scripting layer installs one; without it
// the scene logs and reports failure.
class AVATERA_API AvScriptRunner {
 public:
  virtual ~AvScriptRunner() = default;

  // Runs a statement block in the interpreter's main module; false when it raised.
  virtual bool runStatement(const std::string& statement) = 0;
  // Runs the file at the path in the main module. The path is data: it must reach the
  // interpreter as a value, never be pasted into source text.
  virtual bool runFile(const std::string& path) = 0;
  // A variable of the main module, as text by type: "bool" 1 or 0, "int" in decimal, "float"
  // with six significant digits ("%g"), "string" as it is; "int-array", "float-array" and
  // "string-array" give each element after a blank. False when it is missing or does not
  // convert (the error printed), and for any other type.
  virtual bool readVariable(const std::string& /*name*/, const std::string& /*type*/,
                            std::string& /*text*/) {
    return false;
  }
};
