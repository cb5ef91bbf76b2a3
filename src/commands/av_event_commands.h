#pragma once

#include "avatera_export.h"

class AvCommandManager;
class gmArgBuffer;

// The commands over the scene's event system: raising events, attaching command-running
// handlers to event types, and editing the events stored on motions. Every argument is one
// word; parameters or actions holding blanks are written in double quotes.

// "triggerevent" <type> <parameters>: the handler of the type runs now.
AVATERA_API int triggerEventCommand(gmArgBuffer& args, AvCommandManager* manager);
// "registerevent" <type> <action>: events of the type run the action ("$1" becomes their
// parameters); replaces an earlier handler of the type. "unregisterevent" <type>.
AVATERA_API int registerEventCommand(gmArgBuffer& args, AvCommandManager* manager);
AVATERA_API int unregisterEventCommand(gmArgBuffer& args, AvCommandManager* manager);
// "addevent" <motion> <time> <type> <parameters> ["once"]
AVATERA_API int addEventCommand(gmArgBuffer& args, AvCommandManager* manager);
// "removeevent", "enableevents", "disableevents" <motion | *>
AVATERA_API int removeEventsCommand(gmArgBuffer& args, AvCommandManager* manager);
AVATERA_API int enableEventsCommand(gmArgBuffer& args, AvCommandManager* manager);
AVATERA_API int disableEventsCommand(gmArgBuffer& args, AvCommandManager* manager);

AVATERA_API void registerEventCommands(AvCommandManager& manager);
