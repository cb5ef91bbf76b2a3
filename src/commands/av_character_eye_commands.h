#pragma once

#include "avatera_export.h"

class AvCharacter;
class AvCommandManager;
class gmArgBuffer;

// "char <name> gazefade in|out|print [<interval>]": fades every gaze of the gaze scheduler that
// has begun (a gaze whose blend starts later is left alone), or lists them.
AVATERA_API int characterGazeFade(AvCharacter& character, gmArgBuffer& args,
                                  AvCommandManager* manager, bool all);
// "char <name> blink": the eyelid regulator blinks at its next evaluation.
AVATERA_API int characterBlink(AvCharacter& character, gmArgBuffer& args, AvCommandManager* manager,
                               bool all);
// "char <name> eyelid pitch|range|close|tight|delay|print ...": tunes the eyelid regulator;
// alone it lists the forms.
AVATERA_API int characterEyelid(AvCharacter& character, gmArgBuffer& args,
                                AvCommandManager* manager, bool all);
// "char <name> softeyes [on|off|weight|upperlid|lowerlid|eyepitch ...]": the soft-eyes flag with
// the eyelid controller's switch, and the controller's lid weights and transfer ranges; alone it
// reports them.
AVATERA_API int characterSoftEyes(AvCharacter& character, gmArgBuffer& args,
                                  AvCommandManager* manager, bool all);
