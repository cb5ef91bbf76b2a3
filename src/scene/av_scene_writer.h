#pragma once

#include <string>
#include <vector>

#include "avatera_export.h"

class AvObject;
class AvPawn;
class AvScene;

// Writes a scene as the text of a Python script that rebuilds it when run against the Avatera
// module with the scene bound to `scene`. The script is data the engine runs: every name, path
// and text put into it goes out as an escaped string literal, and every variable named after
// an object is made an identifier, so no stored text can change what the script does. The
// writer only reads the scene.
class AVATERA_API AvSceneWriter {
 public:
  // The sections in the order they are written.
  enum class Section : int {
    Scene,
    Assets,
    Cameras,
    Lights,
    FaceDefinitions,
    JointMaps,
    LipSyncing,
    BlendsAndTransitions,
    GestureMaps,
    Pawns,
    Characters,
    Services,
    Positions,
    Count
  };
  // The name exportScene takes for the section; positions come with "services".
  static const char* sectionName(Section section);

  // Statements from a layer above the scene for a section whose data that layer holds (lip
  // syncing, gesture maps): the layer installs its writer with its manager
  // (avatera_layers.h). It runs after the section's comment line and what the scene writes
  // itself; for the characters section, after the last character. Null removes it.
  using SectionWriter = void (*)(AvScene& scene, std::string& script);
  static void setSectionWriter(Section section, SectionWriter writer);

  // A character's reach or steering set-up from the layer that holds it: appends the block and
  // returns true, or returns false when the character has none. Without one installed, the
  // reach blocks come from the scene's reach manager.
  enum class CharacterBlock : int { Reach, Steering, Count };
  using CharacterBlockWriter = bool (*)(AvScene& scene, const std::string& character,
                                        std::string& script);
  static void setCharacterBlockWriter(CharacterBlock block, CharacterBlockWriter writer);

  explicit AvSceneWriter(AvScene& scene) : _scene(scene) {}

  // Every section but the positions. inlineAssets writes the characters' skeletons and every
  // motion definition into the script; otherwise the script loads the assets from the search
  // paths.
  std::string save(bool inlineAssets);
  // The named sections, in the sections' order whatever the list's; names compare exactly and
  // unknown ones are ignored.
  std::string exportScene(const std::vector<std::string>& sections, bool inlineAssets);
  // A short script placing the cameras (but "cameraDefault"), pawns and characters of a scene
  // that already holds them.
  std::string saveSceneSetting();

 private:
  enum class PawnKind { Camera, Light, Character, Plain };
  PawnKind kindOf(const std::string& name, AvPawn& pawn);

  void writeSection(Section section, bool inlineAssets);
  void writeScene();
  void writeAssets(bool inlineAssets);
  void writeInlineAssets();
  void writeMirroredMotions();
  void writeCameras(bool skipDefault);
  void mirrorPlacements();
  void writePlacedPawns(PawnKind kind, const char* label);
  void writeFaceDefinitions();
  void writeBlends();
  void writeJointMaps();
  void writeCharacters();
  void writeServices();
  void writePositions();
  void writeShortPawnsAndCharacters();
  void runSectionWriter(Section section);

  void line(const std::string& text);
  void attributes(AvObject& object);
  // "GmVec(X, Y, Z)" of the pawn's position and "GmQuat(W, X, Y, Z)" of its orientation.
  std::string position(AvPawn& pawn);
  std::string orientation(AvPawn& pawn);

  AvScene& _scene;
  std::string _text;
};
