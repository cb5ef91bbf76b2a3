#pragma once

class AvCommandManager;
class gmArgBuffer;

// The commands that inspect and repair the registered motions. Motions are shared by every
// character, so an edit changes the motion for all of them.

// "check" <"motion" | "skeleton"> <character> <motion> [<frame>]: which channels of the motion
// and of the character's skeleton match, and the non-zero values of one frame. Always -1, so
// that through "avm" the failure notice follows the report.
int checkCommand(gmArgBuffer& args, AvCommandManager* manager);
// "syncpoint" <motion> [<start> <ready> <strokestart> <stroke> <strokeend> <relax> <end>]
int syncPointCommand(gmArgBuffer& args, AvCommandManager* manager);
// "adjustmotion" <motion> <character>: the motion's frames rewritten for the character's
// skeleton by the COLLADA import.
int adjustMotionCommand(gmArgBuffer& args, AvCommandManager* manager);
// "resetanimation" <motion> <output file>: moves the motion so that its "base" joint ends at
// the origin, and saves it as .skm.
int resetAnimationCommand(gmArgBuffer& args, AvCommandManager* manager);
// "animation" <motion> [save <file> | frame <n> | scale <factor> | retime <factor> |
// translate <x> <y> <z> | rotate <x> <y> <z>]
int animationCommand(gmArgBuffer& args, AvCommandManager* manager);

void registerMotionInspectionCommands(AvCommandManager& manager);
