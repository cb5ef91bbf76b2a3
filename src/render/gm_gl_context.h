#pragma once

#include "avatera_export.h"

// Whether the calling thread has a current OpenGL context (the one thing the drawing code asks
// of the window system).
AVATERA_API bool gmGlContextIsCurrent();
