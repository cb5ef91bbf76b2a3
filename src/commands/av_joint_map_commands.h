#pragma once

class AvCommandManager;
class gmArgBuffer;

// The commands that build joint maps and rename the joints of skeletons and motions with them.

// "setmap" <map> <from> <to>: adds or replaces one renaming, creating the map on first use.
int setMapCommand(gmArgBuffer& args, AvCommandManager* manager);
// "skeletonmap" <skeleton> <map>: renames the registered skeleton's joints, so characters made
// from it afterwards carry the new names.
int skeletonMapCommand(gmArgBuffer& args, AvCommandManager* manager);
// "motionmap" <motion> <map>
int motionMapCommand(gmArgBuffer& args, AvCommandManager* manager);
// "motionmapdir" <directory> <map>: "motionmap" for every motion whose file lies at any depth
// below the directory (a relative one is taken below the media path).
int motionMapDirCommand(gmArgBuffer& args, AvCommandManager* manager);

void registerJointMapCommands(AvCommandManager& manager);
