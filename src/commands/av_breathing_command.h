#pragma once

#include <string>

#include "avatera_export.h"

class AvCommandManager;
class AvmCharacter;
class gmArgBuffer;

// "char <name> breathing <option> ...": configures a character's breathing controller (rate,
// volume bounds, motion, additive flag, the stack of breath cycles, printing and help). The
// arguments are those after the word "breathing". Returns 0 when done, -1 on a bad or unknown
// option, a bad number, an unknown motion or a character without a breathing controller.
AVATERA_API int character_breathing(AvmCharacter& character, gmArgBuffer& args, AvCommandManager* manager);

// The same for the scene's character of that name; -1 when there is none.
AVATERA_API int character_breathing(const std::string& characterName, gmArgBuffer& args,
                        AvCommandManager* manager);
