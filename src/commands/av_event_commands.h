#pragma once

class AvCommandManager;
class gmArgBuffer;

// The commands over the scene's event system: raising events, attaching command-running
// handlers to event types, and editing the events stored on motions. Every argument is one
// word; parameters or actions holding blanks are written in double quotes.

// "triggerevent" <type> <parameters>: the handler of the type runs now.
int triggerEventCommand(gmArgBuffer& args, AvCommandManager* manager);
// "registerevent" <type> <action>: events of the type run the action ("$1" becomes their
// parameters); replaces an earlier handler of the type. "unregisterevent" <type>.
int registerEventCommand(gmArgBuffer& args, AvCommandManager* manager);
int unregisterEventCommand(gmArgBuffer& args, AvCommandManager* manager);
// "addevent" <motion> <time> <type> <parameters> ["once"]
int addEventCommand(gmArgBuffer& args, AvCommandManager* manager);
// "removeevent", "enableevents", "disableevents" <motion | *>
int removeEventsCommand(gmArgBuffer& args, AvCommandManager* manager);
int enableEventsCommand(gmArgBuffer& args, AvCommandManager* manager);
int disableEventsCommand(gmArgBuffer& args, AvCommandManager* manager);

void registerEventCommands(AvCommandManager& manager);
