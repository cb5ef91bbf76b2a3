#pragma once

#include <xercesc/util/XercesDefs.hpp>

#include "avatera_export.h"

class AvPawn;
class SkJoint;

namespace BML {

// The joint a behaviour's "target" names: a character (its left eyeball), a pawn (its
// "world_offset"), or "<name>:<joint>". Null, with a log line saying why, when nothing fits. The
// tag name only appears in the messages. The joint belongs to the pawn's skeleton and lives as
// long as that skeleton.
AVATERA_API SkJoint* parse_target(const XMLCh* tagName, const XMLCh* value);

// The pawn (or character) named by the first word of the value; null, without a message, when
// none has that name.
AVATERA_API AvPawn* parse_target_pawn(const XMLCh* value);

}  // namespace BML
