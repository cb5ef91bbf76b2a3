#pragma once

#include <string>

#include "avatera_export.h"

class ActionUnit;
class AvCommandManager;
class SkMotion;
class gmArgBuffer;

// "set face [char <name>] au <unit-number> [left|right] <motion>", "... viseme <symbol>
// <motion>" and "... neutral <motion>": fills the scene's face definition "_default_", or the
// one named after a character (which "char <name> init" gives that character), creating it
// first when missing. 1 for an unknown word, which the set dispatcher then reports too.
AVATERA_API int set_face_func(gmArgBuffer& args, AvCommandManager* manager);
AVATERA_API int set_face_au(const std::string& definition, gmArgBuffer& args);
AVATERA_API int set_face_viseme(const std::string& definition, gmArgBuffer& args);

// "print face [char <name>] au (*|<unit-number>)" and "... viseme (*|<symbol>)": logs the
// entries of a face definition, which it never creates.
AVATERA_API int print_face_func(gmArgBuffer& args, AvCommandManager* manager);
AVATERA_API int print_face_au(const std::string& definition, gmArgBuffer& args);
AVATERA_API int print_face_viseme(const std::string& definition, gmArgBuffer& args);

// One action unit: a line per side it has, "Action Unit #<n>: Left SkMotion \"<motion>\"." or
// "... is NULL."; a one-sided unit gives one line with ": SkMotion ".
AVATERA_API void print_action_unit(const ActionUnit* unit, int number);
// "Viseme \"<symbol>\" pose: \"<motion>\"", or NULL for none.
AVATERA_API void print_viseme_pose(const SkMotion* motion, const std::string& symbol);

AVATERA_API void registerFaceCommands(AvCommandManager& manager);
