#pragma once

#include <string>
#include <utility>

#include "avatera_export.h"

namespace DVX {

// Codes of the world-state protocol's failures, as they travel by name.
enum ErrorCode : int {
  NO_ERRORS = 0,
  NOT_FOUND = 1,
  MISMATCH_ID = 2,
  MISMATCH_ATTRIBUTE = 3,
  TIMEOUT = 4,
  UNKNOWN = 5,
  // What a name outside the table reads as.
  UNRECOGNISED = 6
};

// What a provider returns when it cannot give a value.
struct AVATERA_API Error {
  int code = NO_ERRORS;
  std::string text;

  Error() = default;
  Error(int code_, std::string text_) : code(code_), text(std::move(text_)) {}
};

// The wire name of a code. Codes outside 0..5 are "UNKOWN" (sic): peers read that spelling.
AVATERA_API const char* errorName(int code);
// The code of a wire name; any other text, the empty one included, is 6.
AVATERA_API int errorCodeFromName(const std::string& name);

}  // namespace DVX
