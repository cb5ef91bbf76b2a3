#pragma once

#include "avatera_export.h"

class AvCommandManager;
class gmArgBuffer;

// The commands that inspect and repair the registered motions. Motions are shared by every
// character, so an edit changes the motion for all of them.

// "check" <"motion" | "skeleton"> <character> <motion> [<frame>]: which channels of the motion
// and of the character's skeleton match, and the non-zero values of one frame. Always -1, so
// that through "avm" the failure notice follows the report.
AVATERA_API int checkCommand(gmArgBuffer& args, AvCommandManager* manager);
// "syncpoint" <motion> [<start> <ready> <strokestart> <stroke> <strokeend> <relax> <end>]
AVATERA_API int syncPointCommand(gmArgBuffer& args, AvCommandManager* manager);
// "adjustmotion" <motion> <character>: the motion's frames rewritten for the character's
// skeleton by the COLLADA import.
AVATERA_API int adjustMotionCommand(gmArgBuffer& args, AvCommandManager* manager);
// "resetanimation" <motion> <output file>: moves the motion so that its "base" joint ends at
// the origin, and saves it as .skm.
AVATERA_API int resetAnimationCommand(gmArgBuffer& args, AvCommandManager* manager);
// "animation" <motion> [save <file> | frame <n> | scale <factor> | retime <factor> |
// translate <x> <y> <z> | rotate <x> <y> <z>]
AVATERA_API int animationCommand(gmArgBuffer& args, AvCommandManager* manager);

AVATERA_API void registerMotionInfoCommands(AvCommandManager& manager);
