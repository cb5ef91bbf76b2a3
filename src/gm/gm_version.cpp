#include "gm/gm_version.h"

const char* gm_version() { return "0.1.0"; }
