#pragma once

#include <string>

#include "avatera_export.h"

class AvCommandManager;
class gmArgBuffer;

// "PlaySound" <file> <name> and "StopSound" <file> <name>: the sound of a speech (or any sound
// file) played and stopped on the internal player when the scene's "internalAudio" is on, else
// by the streaming renderer at the named character. A quoted file may hold blanks; the name is
// then the rest of the line after the closing quote and a blank.
AVATERA_API int playSoundCommand(gmArgBuffer& args, AvCommandManager* manager);
AVATERA_API int stopSoundCommand(gmArgBuffer& args, AvCommandManager* manager);

// The file a sound command names, as the player opens it: absolute ("/...", "\\...", "C:...")
// as given; relative and present from the current folder as given; otherwise under the scene's
// "speechRelaySoundCacheDir" made absolute, when that folder exists. Play and stop resolve a
// name alike, so a stop finds what its play started.
AVATERA_API std::string resolveSoundFile(const std::string& file);

AVATERA_API void avAddSoundCommands(AvCommandManager& manager);
