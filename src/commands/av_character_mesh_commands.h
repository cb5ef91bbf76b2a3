#pragma once

#include "avatera_export.h"

class AvCharacter;
class AvCommandManager;
class gmArgBuffer;

// The skinned-mesh sub-commands of "char", through the scene's mesh loader and the character's
// visual. Each but "viewer" needs the character's deformable mesh: without one, a log line and -1.

// "char <name> mesh <directory> [-prefix <prefix>] [-m] [-scale <factor>]": the registered mesh
// of that name, else the directory's files below the "mesh" search paths; the last -m or -scale
// holds.
AVATERA_API int characterMesh(AvCharacter& character, gmArgBuffer& args, AvCommandManager* manager, bool all);
// "char <name> smoothbindmesh <file> [<options>]": the rest of the line is the option text.
AVATERA_API int characterSmoothBindMesh(AvCharacter& character, gmArgBuffer& args, AvCommandManager* manager,
                                        bool all);
// "char <name> smoothbindweight <file> [-prefix <prefix>] [-m] [-scale <factor>]".
AVATERA_API int characterSmoothBindWeight(AvCharacter& character, gmArgBuffer& args, AvCommandManager* manager,
                                          bool all);
// "char <name> meshstatus": the bindings' meshes and each skinned model's sizes.
AVATERA_API int characterMeshStatus(AvCharacter& character, gmArgBuffer& args, AvCommandManager* manager, bool all);
// "char <name> viewer <bones|visgeo|colgeo|axis|deformable|deformableGPU>" or 0 to 5.
AVATERA_API int characterViewer(AvCharacter& character, gmArgBuffer& args, AvCommandManager* manager, bool all);
