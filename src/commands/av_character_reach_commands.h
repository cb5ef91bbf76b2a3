#pragma once

#include "avatera_export.h"

class AvCharacter;
class AvCommandManager;
class gmArgBuffer;

// "char <name> handmotion grabhand|reachhand|releasehand <motion> [<reach type>]": adds the
// motion to that hand-motion set of the character. Reach types are "Right", "Left",
// "RightJump" and "LeftJump" in any case; none given is "Right".
AVATERA_API int characterHandMotion(AvCharacter& character, gmArgBuffer& args,
                                    AvCommandManager* manager, bool all);
// "char <name> reachmotion add <motion> [<reach type>] | list | build | play <index>": the
// character's reach example motions; "build" trains every reach engine on them; "play" puts
// the character into the index-th example as its body posture through a BML request.
AVATERA_API int characterReachMotion(AvCharacter& character, gmArgBuffer& args,
                                     AvCommandManager* manager, bool all);
