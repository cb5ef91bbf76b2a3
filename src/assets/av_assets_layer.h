#pragma once

#include "avatera_export.h"

// Plugs the COLLADA and Ogre XML readers and the COLLADA motion fitting into the skeleton
// layer's import hooks (skeleton/av_import_hook.h). Called once from avateraInstallLayers.
AVATERA_API void avInstallAssetsLayer();
