#pragma once

#include "avatera_export.h"

class AvCommandManager;
class gmArgBuffer;

// "steer" <help|unit|start|stop|move|proximity|fastinitial|speed|stateprefix|type|facing|
// braking|test> ...: the text interface of the steering service.
AVATERA_API int steer_func(gmArgBuffer& args, AvCommandManager* manager);
AVATERA_API void avAddSteeringCommands(AvCommandManager& manager);
