/*
 * Asks GLX for the calling thread's current context, changing nothing.
 */
#include "render/gm_gl_context.h"

#include <GL/glx.h>

bool gmGlContextIsCurrent() { return glXGetCurrentContext() != nullptr; }
