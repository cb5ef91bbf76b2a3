#pragma once

#include "avatera_export.h"

class AvCommandManager;
class gmArgBuffer;

// The commands that report or change scene-wide settings and list the scene's contents.

// "syncpolicy" ["delay" | "nodelay"]: whether BML behaviours that would start in the past are
// delayed (the scene's "delaySpeechIfNeeded").
AVATERA_API int syncPolicyCommand(gmArgBuffer& args, AvCommandManager* manager);
// "skscale" <value>, "skmscale" <value>: the scales of skeletons and motions loaded from now on.
AVATERA_API int skeletonScaleCommand(gmArgBuffer& args, AvCommandManager* manager);
AVATERA_API int motionScaleCommand(gmArgBuffer& args, AvCommandManager* manager);
// "characters", "pawns": the names to the log, in creation order; "pawns" leaves out characters.
AVATERA_API int charactersCommand(gmArgBuffer& args, AvCommandManager* manager);
AVATERA_API int pawnsCommand(gmArgBuffer& args, AvCommandManager* manager);

AVATERA_API void registerSceneSettingCommands(AvCommandManager& manager);
