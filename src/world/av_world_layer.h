#pragma once

#include "avatera_export.h"

// Installs the world layer into the scene: the physics service.
AVATERA_API void avWorldInstallLayer();
