#pragma once

#include <string>

#include "avatera_export.h"

class AvCommandManager;
class gmArgBuffer;

// Commands that mostly arrive as bus messages: scripts and camera moves for the streaming
// renderer, component roll calls and shutdown requests, and perception input.

// "uscriptexec" <word>...: the words, joined by single blanks, to the renderer as a script.
AVATERA_API int uscriptexecCommand(gmArgBuffer& args, AvCommandManager* manager);
// "CommAPI" setcameraposition <x> <y> <z> | setcamerarotation <pitch> <heading> <roll> (degrees).
AVATERA_API int commApiCommand(gmArgBuffer& args, AvCommandManager* manager);
// "vrKillComponent" av | avm | all: stops the simulation and answers "vrProcEnd <word>".
AVATERA_API int vrKillComponentCommand(gmArgBuffer& args, AvCommandManager* manager);
// "vrAllCall": announces this component and each of its characters.
AVATERA_API int vrAllCallCommand(gmArgBuffer& args, AvCommandManager* manager);
// "vrPerception" kinect ... [gavam <6 numbers>] | gavam ...: head poses, answered -1 once
// handled, as the senders expect. "vrPerception" pml-hesk rest: the rest to every character's
// nonverbal-behaviour hook; 0.
AVATERA_API int vrPerceptionCommand(gmArgBuffer& args, AvCommandManager* manager);
// "vrBCFeedback" <character> rest: listener feedback to that character's hook; -1 for an unknown
// character, one without a hook, or a hook that did not handle it.
AVATERA_API int vrBCFeedbackCommand(gmArgBuffer& args, AvCommandManager* manager);
// "vrSpeech" <a> <b> <c>: a speech notice to every character's hook; 0.
AVATERA_API int vrSpeechCommand(gmArgBuffer& args, AvCommandManager* manager);

// The character a head pose is meant for: the scene's "defaultCharacter", else its first
// character; empty when it has none.
AVATERA_API std::string perceptionReceiverName();

AVATERA_API void registerMessageCommands(AvCommandManager& manager);
