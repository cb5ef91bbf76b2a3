#pragma once

#include "avatera_export.h"

class AvCommandManager;
class gmArgBuffer;

// The commands that act on motions, a character's motion player, the physics service, the
// terrain and the simulation clock.

// "mirror" <from> <to> <skeleton>: registers the left/right mirror of a motion as <to>.
AVATERA_API int mirror_func(gmArgBuffer& args, AvCommandManager* manager);
// "physics" enable | disable | gravity <g>
AVATERA_API int physics_func(gmArgBuffer& args, AvCommandManager* manager);
// "motionplayer" <character> on | off | <motion> <frame>
AVATERA_API int motionplayer_func(gmArgBuffer& args, AvCommandManager* manager);
// "terrain" help | load [<file>] | scale <x> <y> <z> | origin <x> <y> <z> | origin auto | delete
AVATERA_API int terrain_func(gmArgBuffer& args, AvCommandManager* manager);
// "time" <subcommand> [<value>]
AVATERA_API int time_func(gmArgBuffer& args, AvCommandManager* manager);

// Adds the commands above to the manager's top-level table.
AVATERA_API void registerMotionCommands(AvCommandManager& manager);
