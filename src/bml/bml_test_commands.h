#pragma once

#include "avatera_export.h"

class AvCommandManager;
class gmArgBuffer;

namespace BML {

// "test bml" and "bml": a developer's shorthand that builds a small BML document from a few
// words (or takes inline XML or a file) and sends it as "vrSpeak" to a character or to all, at
// once or from a named command sequence.
AVATERA_API int test_bml_func(gmArgBuffer& args, AvCommandManager* manager);
// "test fml": the same options; a function-markup document sent as "vrExpress".
AVATERA_API int test_fml_func(gmArgBuffer& args, AvCommandManager* manager);
// "test bone_pos <joint> <y> <x> <z>": pins the joint of the "defaultCharacter" to a position
// with a channel writer at the end of its posture scheduler.
AVATERA_API int test_bone_pos_func(gmArgBuffer& args, AvCommandManager* manager);

}  // namespace BML
