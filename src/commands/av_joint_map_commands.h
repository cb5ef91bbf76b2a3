#pragma once

#include "avatera_export.h"

class AvCommandManager;
class gmArgBuffer;

// The commands that build joint maps and rename the joints of skeletons and motions with them.

// "setmap" <map> <from> <to>: adds or replaces one renaming, creating the map on first use.
AVATERA_API int setMapCommand(gmArgBuffer& args, AvCommandManager* manager);
// "skeletonmap" <skeleton> <map>: renames the registered skeleton's joints, so characters made
// from it afterwards carry the new names.
AVATERA_API int skeletonMapCommand(gmArgBuffer& args, AvCommandManager* manager);
// "motionmap" <motion> <map>
AVATERA_API int motionMapCommand(gmArgBuffer& args, AvCommandManager* manager);
// "motionmapdir" <directory> <map>: "motionmap" for every motion whose file lies at any depth
// below the directory (a relative one is taken below the media path).
AVATERA_API int motionMapDirCommand(gmArgBuffer& args, AvCommandManager* manager);

AVATERA_API void registerJointMapCommands(AvCommandManager& manager);
