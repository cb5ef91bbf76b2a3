#pragma once

#include <xercesc/util/XercesDefs.hpp>

#include "avatera_export.h"

class AvPawn;
class SkJoint;

namespace BML {

// What a behaviour's "target" names in the scene's pawns and characters:
// - "name": a character's "eyeball_left" (its "world_offset" when it has none), a pawn's
//   "world_offset";
// - "name:joint": that joint of the pawn or character named before the first ':'; a pawn whose
//   own name holds the ':' gives its "world_offset" when the text before it names no pawn.
// Three numbers ("x, y, z") are not supported; every failure is a warning and null. The tag is
// only named in the warnings. The joint belongs to the pawn's skeleton.
AVATERA_API SkJoint* parse_target(const XMLCh* tagName, const XMLCh* value);
// The pawn (or character) named by the first word of the value, or null; logs nothing.
AVATERA_API AvPawn* parse_target_pawn(const XMLCh* value);

}  // namespace BML
