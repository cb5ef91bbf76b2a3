#pragma once

class AvCommandManager;
class gmArgBuffer;

// The commands that report or change scene-wide settings and list the scene's contents.

// "syncpolicy" ["delay" | "nodelay"]: whether BML behaviours that would start in the past are
// delayed (the scene's "delaySpeechIfNeeded").
int syncPolicyCommand(gmArgBuffer& args, AvCommandManager* manager);
// "skscale" <value>, "skmscale" <value>: the scales of skeletons and motions loaded from now on.
int skeletonScaleCommand(gmArgBuffer& args, AvCommandManager* manager);
int motionScaleCommand(gmArgBuffer& args, AvCommandManager* manager);
// "characters", "pawns": the names to the log, in creation order; "pawns" leaves out characters.
int charactersCommand(gmArgBuffer& args, AvCommandManager* manager);
int pawnsCommand(gmArgBuffer& args, AvCommandManager* manager);

void registerSceneSettingCommands(AvCommandManager& manager);
