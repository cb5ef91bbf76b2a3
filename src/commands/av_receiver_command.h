#pragma once

#include "avatera_export.h"

class AvCommandManager;
class gmArgBuffer;

// "receiver" "echo" <text>: logs the text.
// "receiver" "skeleton" <receiver name> <source> <kind> <data...>: joint data from an outside
// source for every character whose "receiverName" is the receiver name. Kinds: "position"
// <joint> <x> <y> <z>, "rotation" <joint> <w> <x> <y> <z>, "noposition" <joint>, "norotation"
// <joint>, "positions" (ignored) and, for the source "kinect" (joints by sensor index, positions
// in metres), "rotations" <20 quaternions> and "initsk" <20 quaternions, each followed by a
// position>. A line with a wrong count of values or a value that is not a number is refused
// (-1) and changes nothing.
AVATERA_API int receiverCommand(gmArgBuffer& args, AvCommandManager* manager);
