#pragma once

#include "avatera_export.h"

class AvCommandManager;

// "parloconnect [server [port [scope]]]", "parlodisconnect" and "parlolog [on|off]": the
// scene's bus service from the command line.
AVATERA_API void avAddParloCommands(AvCommandManager& manager);
