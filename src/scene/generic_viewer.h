#pragma once

#include "scene/gm_viewer.h"

// The viewer that shows nothing: what scripts may make when no host window is wanted. Every
// operation is the base's, which does nothing.
class GenericViewer : public GmViewer {};
