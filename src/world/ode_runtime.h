#pragma once

#include "avatera_export.h"

// ODE is initialised once per process, under a use count that every simulation and collision
// space shares: the first user initialises it and routes its messages to the log, the last one
// closes it.
AVATERA_API void odeRuntimeAcquire();
AVATERA_API void odeRuntimeRelease();
