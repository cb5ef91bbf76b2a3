#pragma once

#include <string>

#include "avatera_export.h"

class AvCommandManager;
class gmArgBuffer;

// Switching characters' controllers, creating characters for "char <name> init", and the
// skeleton-streaming switches.

// "ctrl" <controller name or *> "enable"|"passthrough" [true | false | status]: sets (or, with
// no value, toggles) the enabled flag of every top-level controller of that name in every
// character; "passthrough" inverts the value. "status" lists every controller of every
// character. 0 when a controller was switched (or listed), else -1.
AVATERA_API int ctrl_func(gmArgBuffer& args, AvCommandManager* manager);

// A character of the class from the skeleton registered under the file name, or loaded from
// that file, with the scene's face definition of its name when there is one. -1 (and no
// character) for the name "*", a name in use, one that no command word can carry, a skeleton
// that cannot be found, or a failed initialisation; else 0.
AVATERA_API int init_character(const std::string& name, const std::string& skeletonFile,
                   const std::string& classType);

// "net_reset": reconnects skeleton streaming and announces every character again.
AVATERA_API int net_reset_func(gmArgBuffer& args, AvCommandManager* manager);
// "net_check": "net_reset" when the streaming connection is not open.
AVATERA_API int net_check_func(gmArgBuffer& args, AvCommandManager* manager);
// "net" boneupdates|worldoffsetupdates <0 or 1> (keywords in any case): streaming off or on;
// 1 for another keyword.
AVATERA_API int net_func(gmArgBuffer& args, AvCommandManager* manager);

AVATERA_API void registerControllerCommands(AvCommandManager& manager);
