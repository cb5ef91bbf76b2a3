#pragma once

#include "avatera_export.h"

// What the speech layer installs below it, once: the speech manager in the scene's speech slot
// (and as its speech back-ends), the diphone manager in the diphone slot, and the writer of the
// saved scene's lip-syncing statements; the internal audio player and the sound commands.
AVATERA_API void avSpeechInstallLayer();
