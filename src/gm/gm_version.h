#pragma once

#include "avatera_export.h"

// The engine's version text, "major.minor.patch", as the build was configured.
AVATERA_API const char* gm_version();
