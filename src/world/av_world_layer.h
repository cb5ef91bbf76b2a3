#pragma once

#include "avatera_export.h"

// Installs the world layer into the scene: the physics, collision and steering services, the
// terrain, the "steer" command and the basic locomotion and physics controllers of every character.
AVATERA_API void avWorldInstallLayer();
