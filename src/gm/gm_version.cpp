#include "gm/gm_version.h"

// AVATERA_VERSION is the project version declared to CMake.
const char* gm_version() { return AVATERA_VERSION; }
