#pragma once

#include "avatera_export.h"
#include "scene/gm_viewer.h"

// The viewer that shows nothing: what scripts may make when no host window is wanted. Every
// operation is the base's, which does nothing.
class AVATERA_API GenericViewer : public GmViewer {};
