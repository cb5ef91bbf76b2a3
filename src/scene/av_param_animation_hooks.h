#pragma once

#include "avatera_export.h"

// Gives parameterized-animation playback, a layer below, the scene's blend manager and its
// characters (avatera_layers.h installs it with the scene layer).
AVATERA_API void avInstallParamAnimationHooks();
