#pragma once

#include <string>

#include "avatera_export.h"

namespace parlo {

// The value of key in [section] of an initialisation file ("key=value" lines, "[name]" section
// headers, ';' and '#' comment lines; names without regard to case, blanks around them
// ignored), or fallback when the file, the section or the key is missing.
AVATERA_API std::string readIniValue(const std::string& file, const std::string& section,
                                     const std::string& key, const std::string& fallback);

// "version.ini" in the folder of the running program.
AVATERA_API std::string defaultVersionFile();

}  // namespace parlo
