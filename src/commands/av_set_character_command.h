#pragma once

#include "avatera_export.h"

class AvCharacter;
class AvCommandManager;
class gmArgBuffer;

// "set character" <name> <attribute> ... (also "set char"): "voice" (also "voice_code",
// "voice-code") and "voicebackup" choose a speech back-end and its code, <kind> <code> with the
// kinds "remote", "local", "audiofile" and "text" in any case; no kind clears the voice. Any
// other attribute is one that pawns have (set_pawn_attribute). A failed line leaves the voice as
// it was.
AVATERA_API int set_character_cmd_func(gmArgBuffer& args, AvCommandManager* manager);
AVATERA_API int set_voice(AvCharacter& character, gmArgBuffer& args);
AVATERA_API int set_voice_backup(AvCharacter& character, gmArgBuffer& args);

AVATERA_API void registerSetCharacterCommand(AvCommandManager& manager);
