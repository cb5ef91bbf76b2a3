/*
 * Turns text command lines about pawns into changes to the scene, taking words one at a time from
 * a shared argument buffer. A command handler reads the pawn name, looks the pawn up and passes it
 * with the rest of the buffer to a function for the sub-command or attribute, so each function
 * must read its words in line order. The shape, mass and offset forms parse and check their values
 * before they touch the pawn, so a refused line changes nothing. Results are 0 for success and
 * nonzero for failure. The scene singleton supplies the pawns, and its physics, streamer and
 * listener are optional, so each is tested for null before use.
 */
#include "commands/av_pawn_commands.h"

#include "commands/av_command_manager.h"
#include "commands/gm_arg_buffer.h"
#include "commands/gm_arg_number.h"
#include "gm/av_transform.h"
#include "gm/gm_vec.h"
#include "gm/kcom_log.h"
#include "scene/av_character_listener.h"
#include "scene/av_pawn.h"
#include "scene/av_pawn_physics.h"
#include "scene/av_scene.h"
#include "scene/av_skeleton_streamer.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/sk_channel_array.h"
#include "skeleton/sk_joint.h"

namespace {

// Shape options of "pawn <name> init" and "pawn <name> setshape", read in full before anything
// is changed, so that a bad value leaves the scene as it was.
struct ShapeOptions {
  GmVec location{0.0f, 0.0f, 0.0f};
  // Because of this default, a line with "size" or "rec" but no "geom" makes a box.
  std::string geometry = "box";
  // init: the size word, applied as (s, s, s) when the physics object is made; setshape applies
  // it at once (sizeGiven) to the size vector.
  std::string sizeText;
  bool sizeGiven = false;
  GmVec size{1.0f, 1.0f, 1.0f};
  // Kept apart from size because the steering half-extents prefer "rec" even where "size" decides
  // the physics dimensions.
  GmVec rec{0.0f, 0.0f, 0.0f};
  bool recGiven = false;
  std::string obstacleType;
  // Set by every option except "loc". Without it init makes no physics object and setshape refuses
  // the line.
  bool shapeGiven = false;
};

// Selects the warning text, whether "loc" is an option, and whether "size" is applied while
// reading or later by pawnInit.
enum class ShapeCommand { Init, SetShape };

// Reads three components into a local first, so vector keeps its old value when any of them is no
// number. Reading stops at the first bad component.
bool readVector(const char* component, gmArgBuffer& args, GmVec& vector) {
  GmVec read;
  for (int axis = 0; axis < 3; ++axis)
    if (!parse_float_value(component, args.read_token(), read[axis])) return false;
  vector = read;
  return true;
}

// Reads option words to the end of the line. An unknown word is warned about and skipped; a
// value that is no number fails the whole line.
bool readShapeOptions(ShapeCommand command, gmArgBuffer& args, ShapeOptions& options) {
  const char* warning = command == ShapeCommand::Init ? "WARNING: Unrecognized pawn init option \""
                                                      : "WARNING: Unrecognized pawn setshape option \"";
  // An empty token marks the end of the line.
  for (std::string word = args.read_token(); !word.empty(); word = args.read_token()) {
    // For setshape "loc" falls through to the unknown-word branch, and so do its numbers: "loc 1 2
    // 3 size 2" logs four warnings and still applies the size.
    if (word == "loc" && command == ShapeCommand::Init) {
      if (!readVector("loc", args, options.location)) return false;
    } else if (word == "geom") {
      options.geometry = args.read_token();
      options.shapeGiven = true;
    } else if (word == "file" || word == "color") {
      // The value is read and dropped so that the loop doesn't take it for an option word. The
      // option still counts as a shape: "init <name> color red" makes a box of size (1, 1, 1).
      args.read_token();
      options.shapeGiven = true;
    } else if (word == "type") {
      options.obstacleType = args.read_token();
      options.shapeGiven = true;
    } else if (word == "size") {
      options.sizeText = args.read_token();
      float s = 0.0f;
      // A "size" at the end of the line, with no value, is accepted and counts as 0.
      if (!options.sizeText.empty() && !parse_float_value("size", options.sizeText.c_str(), s))
        return false;
      // setshape applies the size at once: a "size" after "rec" replaces the physics size
      // but not the half-extents "rec" wrote.
      if (command == ShapeCommand::SetShape) options.size = GmVec(s, s, s);
      options.sizeGiven = true;
      options.shapeGiven = true;
    } else if (word == "rec") {
      if (!readVector("rec", args, options.rec)) return false;
      // "rec" also becomes the physics size. In init a size word still overrides it, whichever
      // comes first; in setshape the later of the two wins.
      options.size = options.rec;
      options.recGiven = true;
      options.shapeGiven = true;
    } else {
      LOG("%s%s\".\n", warning, word.c_str());
    }
  }
  return true;
}

// The size word as a float; an empty word is 0.
float sizeValue(const ShapeOptions& options) {
  float s = 0.0f;
  // The result can go unchecked because readShapeOptions has already refused a size text that
  // doesn't parse.
  if (!options.sizeText.empty()) gmParseArgFloat(options.sizeText, s);
  return s;
}

AvCharacterListener* listener() { return AvScene::getScene()->getCharacterListener(); }

// A name the engine's own commands and BML can carry back as one word ("pawn <name> physics
// off"); logs the refusal otherwise.
bool acceptNewPawnName(const char* command, const std::string& name) {
  // The converted token is discarded; only whether the conversion succeeds matters here.
  std::string token;
  if (gmArgAsToken(name, token)) return true;
  LOG("ERROR: %s: pawn name '%s' cannot be passed as one command word.", command, name.c_str());
  return false;
}

// A new pawn of that name with an empty skeleton of its own, named "<name>-skel", that holds the
// world_offset root. The class type, when given, is set first, so that the notices carry it.
// Null when the pawn cannot be initialised: nothing is left behind then.
AvPawn* createPawnWithSkeleton(const std::string& name, const char* classType, int& result) {
  AvScene* scene = AvScene::getScene();
  AvPawn* pawn = scene->createPawn(name);
  if (!pawn) {
    result = -1;
    return nullptr;
  }
  if (classType) pawn->setClassType(classType);
  auto* skeleton = new AvSkeleton;
  // Holds a reference of our own while the skeleton is set up and handed to init. The unref below
  // gives it up, so from then on the skeleton lives only by references others have taken.
  skeleton->ref();
  skeleton->setName(name + "-skel");
  skeleton->channels().init();
  skeleton->channels().add_active_channels(skeleton);
  // Sent before init, so listeners get this notice even when init then fails and the pawn is
  // removed.
  if (AvCharacterListener* l = listener()) l->OnCharacterChanged(name);
  result = pawn->init(skeleton);
  skeleton->unref();
  if (result != 0) {
    LOG("ERROR: Unable to initialize AvmPawn \"%s\".", name.c_str());
    // Undoes createPawn, so the name is free for another attempt.
    scene->removePawn(name);
    return nullptr;
  }
  return pawn;
}

// Checks the name and reads all options before creating anything. After creation the order
// matters: the physics object comes first because the steering extents and the world offset depend
// on it, then the location is applied, and the create notice goes out last, when the pawn is in
// place.
int pawnInit(const std::string& name, gmArgBuffer& args) {
  AvScene* scene = AvScene::getScene();
  if (scene->getPawn(name)) {
    LOG("ERROR: Pawn \"%s\" already exists.", name.c_str());
    return -1;
  }
  if (!acceptNewPawnName("pawn init", name)) return -1;
  ShapeOptions options;
  if (!readShapeOptions(ShapeCommand::Init, args, options)) return -1;

  int result = 0;
  AvPawn* pawn = createPawnWithSkeleton(name, "pawn", result);
  if (!pawn) return result;

  AvPawnPhysics* physics = scene->getPawnPhysics();
  // A "geom" with no word after it leaves the geometry empty, and then no physics object is made.
  if (options.shapeGiven && !options.geometry.empty()) {
    // The size word wins over "rec" for the physics object: "size 2 rec 1 3 1" gives physics (2,
    // 2, 2), while the steering half-extents below are (1, 3, 1).
    if (!options.sizeText.empty()) {
      const float s = sizeValue(options);
      options.size = GmVec(s, s, s);
    }
    if (physics) physics->createPhysicsPawn(name, options.geometry, options.size);
  }
  // The geometry is "box" by default, so the collision object is what tells a shaped pawn from a
  // bare one here.
  if (pawn->getGeomObject() && options.geometry == "box") {
    const float s = sizeValue(options);
    const GmVec half = options.recGiven ? options.rec : GmVec(s, s, s);
    pawn->setSteeringHalfSize(half.x, half.y, half.z);
    if (options.obstacleType == "steering") pawn->initSteeringSpaceObject();
  }
  // Takes over the physics object's transform. Its orientation survives the step below, which
  // replaces only the position.
  if (AvPhysicsObj* object = physics ? physics->getPhysicsObject(name) : nullptr)
    pawn->setWorldOffset(physics->getGlobalTransform(object).gmat());
  if (AvSkeletonStreamer* streamer = scene->getSkeletonStreamer())
    streamer->announcePawn(name, options.location.x, options.location.y, options.location.z);

  // The location replaces the position; the orientation stays as it was.
  float x, y, z, h, p, r;
  pawn->get_world_offset(x, y, z, h, p, r);
  pawn->set_world_offset(options.location.x, options.location.y, options.location.z, h, p, r);
  // Reads the class type back from the pawn, which createPawnWithSkeleton set to "pawn" before
  // init.
  if (AvCharacterListener* l = listener()) l->OnCharacterCreate(name, pawn->getClassType());
  return 0;
}

// "on"/"ON" or "off"/"OFF"; false for anything else.
bool readSwitch(const std::string& word, bool& on) {
  // Only these two spellings match: "On" is refused, and on then keeps its value.
  if (word == "on" || word == "ON") {
    on = true;
    return true;
  }
  if (word == "off" || word == "OFF") {
    on = false;
    return true;
  }
  return false;
}

// Replaces the physics shape of an existing pawn and resets its steering extents. Unlike init, it
// sets the extents for any geometry and without asking for a collision object, and it leaves the
// position alone.
int setShape(AvPawn& pawn, gmArgBuffer& args) {
  ShapeOptions options;
  if (!readShapeOptions(ShapeCommand::SetShape, args, options)) return -1;
  // Reached with an empty line or one holding only unknown words.
  if (!options.shapeGiven) {
    LOG("Pawn %s, fail to setshape. Incorrect parameters.", pawn.getName().c_str());
    return -1;
  }
  if (AvPawnPhysics* physics = AvScene::getScene()->getPawnPhysics())
    physics->createPhysicsPawn(pawn.getName(), options.geometry, options.size);
  // With "rec 1 3 1 size 2" the physics size is (2, 2, 2) and the half-extents stay (1, 3, 1);
  // with "size 2" alone both are (2, 2, 2).
  const GmVec& half = options.recGiven ? options.rec : options.size;
  pawn.setSteeringHalfSize(half.x, half.y, half.z);
  if (options.obstacleType == "steering") pawn.initSteeringSpaceObject();
  return 0;
}

int setMass(AvPawn& pawn, gmArgBuffer& args) {
  SkSkeleton* skeleton = pawn.skeleton();
  // With no words left this is a query: it logs one line per joint and succeeds even when there is
  // no skeleton.
  if (args.calc_num_tokens() == 0) {
    if (skeleton)
      for (SkJoint* joint : skeleton->joints())
        LOG("%s : %f", joint->name().c_str(), double(joint->mass()));
    return 0;
  }
  const std::string jointName = args.read_token();
  if (jointName.empty()) {
    LOG("ERROR: AvmCharacter::set_cmd_func(..): Need joint name. Use: set char mass <joint> "
        "<amount>");
    return -1;
  }
  SkJoint* joint = skeleton ? skeleton->search_joint(jointName) : nullptr;
  if (!joint) {
    LOG("ERROR: AvmCharacter::set_cmd_func(..): No joint found with name '%s'.",
        jointName.c_str());
    return -1;
  }
  float mass = 0.0f;
  if (!parse_float_value("mass", args.read_token(), mass)) return -1;
  // Written as a negated comparison so that NaN is refused along with zero and negative masses.
  if (!(mass > 0.0f)) {
    LOG("ERROR: AvmCharacter::set_cmd_func(..): Mass must be > 0.");
    return -1;
  }
  joint->mass(mass);
  return 0;
}

}  // namespace

bool parse_float_value(const char* component, const char* text, float& value) {
  if (gmParseArgFloat(text, value)) return true;
  LOG("ERROR: Invalid value for %s: %s", component, text);
  return false;
}

int pawn_cmd_func(gmArgBuffer& args, AvCommandManager* /*manager*/) {
  const std::string name = args.read_token();
  if (name.empty()) {
    LOG("ERROR: Expected pawn name.");
    return -1;
  }
  const std::string subcommand = args.read_token();
  if (subcommand.empty()) {
    LOG("ERROR: Expected pawn command.");
    return -1;
  }
  // Handled before the lookup because init needs the name to be unused, while the other
  // sub-commands need an existing pawn.
  if (subcommand == "init") return pawnInit(name, args);
  // Succeeds without looking at the sub-command, so even an unknown one returns 0.
  if (name == "*") return 0;
  AvPawn* pawn = AvScene::getScene()->getPawn(name);
  if (!pawn) {
    LOG("No pawn named '%s' exists.", name.c_str());
    return -1;
  }
  return parse_pawn_command(*pawn, subcommand, args);
}

int parse_pawn_command(AvPawn& pawn, const std::string& subcommand, gmArgBuffer& args) {
  if (subcommand == "remove") {
    // The scene leaves characters alone: they go with "char <name> remove".
    const std::string name = pawn.getName();
    // Works from a copy of the name, since the pawn may be gone once this call returns; pawn must
    // not be used after it.
    AvScene::getScene()->removePawn(name);
    return 0;
  }
  if (subcommand == "prune") {
    if (pawn.prune_controller_tree() != 0) {
      LOG("ERROR: Failed to prune pawn \"%s\"", pawn.getName().c_str());
      return -1;
    }
    return 0;
  }
  if (subcommand == "setshape") return setShape(pawn, args);
  if (subcommand == "physics" || subcommand == "collision") {
    bool on = false;
    // The switch word is checked before the physics lookup, so a bad word fails even for a pawn
    // without a physics object.
    if (!readSwitch(args.read_token(), on)) return -1;
    AvPawnPhysics* physics = AvScene::getScene()->getPawnPhysics();
    AvPhysicsObj* object = physics ? physics->getPhysicsObject(pawn.getName()) : nullptr;
    // A pawn with no physics object, or a scene with no physics, is not an error: the command does
    // nothing and returns 0.
    if (object) {
      if (subcommand == "physics")
        physics->enablePhysicsSim(object, on);
      else
        physics->enableCollisionSim(object, on);
    }
    return 0;
  }
  return -1;
}

int create_remote_pawn_func(gmArgBuffer& args, AvCommandManager* /*manager*/) {
  const std::string name = args.read_token();
  const std::string number = args.read_token();
  if (name.empty()) {
    LOG("ERROR: Expected pawn name.");
    return -1;
  }
  int ignored = 0;
  // The number must still parse when present, and a bad one is refused before any pawn is created.
  if (!number.empty() && !gmParseArgInt(number, ignored)) {
    LOG("ERROR: create_remote_pawn: '%s' is not a whole number.", number.c_str());
    return -1;
  }
  if (AvScene::getScene()->getPawn(name)) {
    LOG("ERROR: Pawn \"%s\" already exists.", name.c_str());
    return -1;
  }
  if (!acceptNewPawnName("create_remote_pawn", name)) return -1;
  int result = 0;
  // The returned pointer isn't needed, since result carries the outcome: 0, -1 when the scene
  // gives no pawn, or the code from a failed init. A null class type leaves the pawn's own type
  // unchanged.
  createPawnWithSkeleton(name, nullptr, result);
  return result;
}

int set_pawn_cmd_func(gmArgBuffer& args, AvCommandManager* /*manager*/) {
  const std::string name = args.read_token();
  if (name.empty()) {
    LOG("ERROR: AvmPawn::set_cmd_func(..): Missing pawn id.");
    return -1;
  }
  AvPawn* pawn = AvScene::getScene()->getPawn(name);
  if (!pawn) {
    LOG("ERROR: AvmPawn::set_cmd_func(..): Unknown pawn id \"%s\".", name.c_str());
    return -1;
  }
  const std::string attribute = args.read_token();
  if (attribute.empty()) {
    LOG("ERROR: AvmPawn::set_cmd_func(..): Missing attribute \"%s\" to set.", attribute.c_str());
    return -1;
  }
  return set_pawn_attribute(*pawn, attribute, args);
}

int set_pawn_attribute(AvPawn& pawn, const std::string& attribute, gmArgBuffer& args) {
  if (attribute == "world_offset" || attribute == "world-offset")
    return set_world_offset_command(pawn, args);
  if (attribute == "mass") return setMass(pawn, args);
  LOG("ERROR: AvmPawn::set_cmd_func(..): Unknown attribute \"%s\".", attribute.c_str());
  return -1;
}

int set_world_offset_command(AvPawn& pawn, gmArgBuffer& args) {
  // x, y, z, heading, pitch, roll.
  float v[6];
  // Starts from the current offset so that components not named keep their values. At (1, 2, 3)
  // with heading 90, "y 5 h 45" gives (1, 5, 3) with heading 45.
  pawn.get_world_offset(v[0], v[1], v[2], v[3], v[4], v[5]);
  // Indexes into v; the order must match the argument order of get_world_offset and
  // set_world_offset.
  enum { X, Y, Z, Heading, Pitch, Roll };
  struct Keyword {
    const char* word;
    int count;
    int first;
    // The component names of the error message, one per value.
    const char* components[3];
  };
  // A row with count 3 fills consecutive slots from first, so "hpr" writes v[3], v[4] and v[5].
  // This relies on x, y, z and heading, pitch, roll being adjacent in the enum.
  static const Keyword kKeywords[] = {
      {"x", 1, X, {"x"}},
      {"y", 1, Y, {"y"}},
      {"z", 1, Z, {"z"}},
      {"p", 1, Pitch, {"pitch"}},
      {"pitch", 1, Pitch, {"pitch"}},
      {"r", 1, Roll, {"roll"}},
      {"roll", 1, Roll, {"roll"}},
      {"h", 1, Heading, {"yaw"}},
      {"heading", 1, Heading, {"yaw"}},
      {"yaw", 1, Heading, {"yaw"}},
      {"xyz", 3, X, {"x", "y", "z"}},
      {"pos", 3, X, {"x", "y", "z"}},
      {"position", 3, X, {"x", "y", "z"}},
      {"hpr", 3, Heading, {"heading", "hpr", "hpr"}},
  };

  std::string word = args.read_token();
  if (word.empty()) {
    LOG("ERROR: AvmPawn::set_world_offset: Missing offset parameters.");
    return -1;
  }
  // Errors are collected instead of ending the loop, so one pass logs every bad word on the line.
  bool failed = false;
  for (; !word.empty(); word = args.read_token()) {
    const Keyword* keyword = nullptr;
    for (const Keyword& k : kKeywords)
      if (word == k.word) keyword = &k;
    if (!keyword) {
      LOG("ERROR: Unknown world_offset attribute \"%s\".", word.c_str());
      failed = true;
      // Only the unknown word is skipped, so its value is then read as a keyword: "foo 3 x 1" logs
      // errors for both "foo" and "3".
      continue;
    }
    // A bad value is still consumed, which keeps the following keywords aligned: in "x abc y 2"
    // the "y" is read correctly, though the line fails.
    for (int i = 0; i < keyword->count; ++i)
      if (!parse_float_value(keyword->components[i], args.read_token(), v[keyword->first + i]))
        failed = true;
  }
  if (failed) return -1;
  // The single write to the pawn, reached only when every word parsed. When a component is named
  // twice, the later value stands.
  pawn.set_world_offset(v[X], v[Y], v[Z], v[Heading], v[Pitch], v[Roll]);
  return 0;
}

void registerPawnCommands(AvCommandManager& manager) {
  manager.insert("pawn", pawn_cmd_func);
  manager.insert("create_remote_pawn", create_remote_pawn_func);
  // Goes into the separate table of "set" commands, so "pawn ..." and "set pawn ..." reach
  // different handlers under the same name.
  manager.insert_set_cmd("pawn", set_pawn_cmd_func);
}
