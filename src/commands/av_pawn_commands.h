#pragma once

#include <string>

#include "avatera_export.h"

class AvCommandManager;
class AvPawn;
class gmArgBuffer;

// The commands that create, shape, move and remove pawns (characters are pawns too, so the
// world-offset and mass forms reach them as well).

// "pawn" <name> "init" [<option> <value> ...]: a pawn of class "pawn" with its own skeleton.
// Options: "loc" <x> <y> <z>, "geom" <type>, "size" <s>, "rec" <x> <y> <z>, "type" "steering",
// "color" and "file" (accepted, no effect). A shape option makes a physics object; a box with a
// collision object gets steering half-extents (rec, else size), and "type steering" a box
// obstacle in the steering grid.
// "pawn" <name> "remove" | "prune" | "setshape" [options] | "physics" on|off |
// "collision" on|off: the pawn of that name (a name "*" does nothing).
AVATERA_API int pawn_cmd_func(gmArgBuffer& args, AvCommandManager* manager);
// One sub-command of "pawn" on an existing pawn: 0 done, -1 refused or unknown.
AVATERA_API int parse_pawn_command(AvPawn& pawn, const std::string& subcommand, gmArgBuffer& args);

// "create_remote_pawn" <name> [<number>]: a bare pawn, announced to nobody but the listener's
// change notice; the number is accepted and has no effect.
AVATERA_API int create_remote_pawn_func(gmArgBuffer& args, AvCommandManager* manager);

// "set pawn" <name> <attribute> ...: see set_pawn_attribute.
AVATERA_API int set_pawn_cmd_func(gmArgBuffer& args, AvCommandManager* manager);
// The attributes pawns and characters share: "world_offset" (also "world-offset") with the
// keywords of set_world_offset_command, and "mass" [<joint> <mass>] (alone: every joint's mass
// to the log). Any other word is refused.
AVATERA_API int set_pawn_attribute(AvPawn& pawn, const std::string& attribute, gmArgBuffer& args);
// Keywords x, y, z, p|pitch, r|roll, h|heading|yaw (one value each), xyz|pos|position and hpr
// (three values): the components named change, the others keep their values. A bad value or an
// unknown keyword fails the whole line and leaves the pawn where it was.
AVATERA_API int set_world_offset_command(AvPawn& pawn, gmArgBuffer& args);
// One float from the whole text; false, with "ERROR: Invalid value for <component>: <text>"
// logged and value unchanged, for anything else.
AVATERA_API bool parse_float_value(const char* component, const char* text, float& value);

AVATERA_API void registerPawnCommands(AvCommandManager& manager);
