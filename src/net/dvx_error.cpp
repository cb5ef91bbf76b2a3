/*
 * Converts protocol failure codes to wire names and back through one table indexed by code, so the
 * table order must follow the enum.
 */
#include "net/dvx_error.h"

namespace DVX {

namespace {
const char* const kNames[] = {"NO_ERRORS", "NOT_FOUND", "MISMATCH_ID",
                              "MISMATCH_ATTRIBUTE", "TIMEOUT", "UNKNOWN"};
}

const char* errorName(int code) {
  if (code >= 0 && code <= UNKNOWN) return kNames[code];
  return "UNKOWN";
}

int errorCodeFromName(const std::string& name) {
  for (int code = 0; code <= UNKNOWN; ++code) {
    if (name == kNames[code]) return code;
  }
  return UNRECOGNISED;
}

}  // namespace DVX
