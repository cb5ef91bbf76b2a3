#pragma once

#include "avatera_export.h"

// Installs the world layer into the scene: the physics service and the terrain.
AVATERA_API void avWorldInstallLayer();
