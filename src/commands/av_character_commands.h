#pragma once

#include <memory>
#include <string>
#include <vector>

#include "avatera_export.h"

class AvCharacter;
class AvMiniBrain;
class AvCommandManager;
class gmArgBuffer;

// "char" <name> <sub-command> [arguments]: one character by name, or every character for the
// name "*". Alone it logs the help list. "init" <skeleton> [<class>] creates a character on a
// copy of the skeleton registered under that file name ("01_01.bvh", "wave.sk"); the class is
// the host's own label for the kind of character ("human", "robot"), which the engine passes on
// with the character's creation (OnCharacterCreate, the skeleton stream) and does not interpret.
// "param" <parameter> <size> registers a streamed parameter; every other sub-command goes to
// parse_character_command.
AVATERA_API int character_cmd_func(gmArgBuffer& args, AvCommandManager* manager);

// One sub-command on one character; all is true for each of the calls "char * ..." makes.
// 1 for a sub-command nobody answers (the "char" command then reports it NOT FOUND).
AVATERA_API int parse_character_command(AvCharacter& character, const std::string& subcommand,
                            gmArgBuffer& args, AvCommandManager* manager, bool all);

// The handler of one "char" sub-command: the arguments after the sub-command word. The
// character may be removed by the handler, which then must not touch it again.
using CharacterSubCommandFunc = int (*)(AvCharacter& character, gmArgBuffer& args,
                                        AvCommandManager* manager, bool all);

// The character sub-commands in dispatch order (the table is in av_character_commands.cpp,
// one row per sub-command); a row without a handler answers 1 until its subsystem's file
// supplies one.
struct AVATERA_API CharacterSubCommand {
  const char* name;
  CharacterSubCommandFunc handler;
};
AVATERA_API const std::vector<CharacterSubCommand>& characterSubCommands();

// Makes the mini brain that "char <name> minibrain on" gives a character. The behaviour layer
// installs it with its layer (avatera_layers.h); without one "minibrain on" fails.
using MiniBrainFactory = std::unique_ptr<AvMiniBrain> (*)();
AVATERA_API void setMiniBrainFactory(MiniBrainFactory factory);

AVATERA_API void registerCharacterCommands(AvCommandManager& manager);
