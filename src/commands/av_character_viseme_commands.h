#pragma once

#include "avatera_export.h"

class AvCharacter;
class AvCommandManager;
class gmArgBuffer;

// "char <name> viseme <first> [<second>] ...": the lip-sync settings words ("curveon",
// "curveoff", "timedelay", "sounddelay", "magnitude", "plateau", "diphone", any case;
// "minvisemetime" as written), "clear" (every head-scheduler track) and "reset" (the viseme
// weight tracks only); any other first word names a viseme or action unit, which gets a weight
// (<weight> [<blend time>]), a trapezoid ("trap" <weight> <duration> [<ramp-in> [<ramp-out>]])
// or a key curve ("curve" <key count> <values>, two or more values per key) from now on.
AVATERA_API int characterViseme(AvCharacter& character, gmArgBuffer& args,
                                AvCommandManager* manager, bool all);

// "char <name> visemeweight [<viseme> [<weight>]]": lists or sets the weight factors of the
// character's face definition; "*" sets every viseme's.
AVATERA_API int characterVisemeWeight(AvCharacter& character, gmArgBuffer& args,
                                      AvCommandManager* manager, bool all);
