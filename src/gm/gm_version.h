#pragma once

// The engine's version text, "major.minor.patch", as the build was configured.
const char* gm_version();
