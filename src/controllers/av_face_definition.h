#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "avatera_export.h"
#include "controllers/action_unit.h"
#include "gm/av_referable.h"

class AvMotion;
class SkMotion;

// Which motions make up a character's face: a neutral face, action units by number (each with
// a left, a right or a both-sides motion) and visemes by name (each with a motion and a
// weight). Motions are looked up by name in the asset manager and belong to it; the definition
// never frees them. The scene keeps definitions by name and each character holds its own copy.
//
// The face controller and the character name a shape's weight channel by the viseme's name,
// by "au_<n>" for a bilateral unit and by "au_<n>_left" / "au_<n>_right" for a sided one.
class AVATERA_API AvFaceDefinition : public AvReferable {
 public:
  enum class Side { Left, Right, Both };

  struct Viseme {
    SkMotion* motion;  // null for a viseme without motion
    float weight;
  };

  AvFaceDefinition();
  explicit AvFaceDefinition(const std::string& name);
  // Neutral motion, viseme motions and units of the source, every viseme at weight 1 and the
  // name left empty (the holder names its copy); a null source gives an empty definition.
  explicit AvFaceDefinition(const AvFaceDefinition* source);
  AvFaceDefinition(const AvFaceDefinition&) = delete;
  AvFaceDefinition& operator=(const AvFaceDefinition&) = delete;
  ~AvFaceDefinition();

  const std::string& getName() const { return _name; }
  void setName(const std::string& name) { _name = name; }

  // An empty name clears the neutral motion; an unknown one is refused with a log line.
  void setFaceNeutral(const std::string& motionName);
  SkMotion* getFaceNeutral() const { return _neutral; }

  // side: "left"/"LEFT", "right"/"RIGHT", "both"/"BOTH" or empty for both sides; an empty motion
  // name stores the side without a motion.
  void setAU(int num, const std::string& side, const std::string& motionName);
  bool hasAU(int num) const { return _actionUnits.count(num) != 0; }
  ActionUnit* getAU(int num) const;
  int getNumAUs() const { return int(_actionUnits.size()); }
  // The number of the index-th unit in ascending order; -1 out of range.
  int getAUNum(int index) const;
  std::vector<int> getAUNumbers() const;
  // "BOTH", "LEFTRIGHT", "LEFT" or "RIGHT"; empty (with a log line) for an unknown number.
  std::string getAUSide(int num) const;
  // The motion of one side ("LEFT"/"left", "RIGHT"/"right", "BOTH"/"both") when it is an
  // AvMotion; null with a log line when the unit or the side is missing.
  AvMotion* getAUMotion(int num, const std::string& side) const;
  // One weight channel for a bilateral unit, two for every other unit.
  int getNumAUChannels() const;

  void setViseme(const std::string& name, const std::string& motionName);
  void setVisemeWeight(const std::string& name, float weight);
  // 0 for an unknown viseme.
  float getVisemeWeight(const std::string& name) const;
  SkMotion* getVisemeMotion(const std::string& name) const;
  bool hasViseme(const std::string& name) const { return _visemes.count(name) != 0; }
  int getNumVisemes() const { return int(_visemes.size()); }
  // The index-th name in name order; the empty string out of range.
  const std::string& getVisemeName(int index) const;
  std::vector<std::string> getVisemeNames() const;
  const std::map<std::string, Viseme>& visemes() const { return _visemes; }
  const std::map<int, std::unique_ptr<ActionUnit>>& actionUnits() const { return _actionUnits; }

  // A script that rebuilds the definition under its name through `scene`.
  std::string saveToString() const;
  // False, with a log line, when the file cannot be written.
  bool save(const std::string& fileName) const;

  // The weight channel of one side of unit number ("au_12_left", "au_12_right", "au_12").
  static std::string actionUnitChannelName(int number, Side side);

 private:
  SkMotion* _neutral = nullptr;
  std::map<int, std::unique_ptr<ActionUnit>> _actionUnits;
  std::map<std::string, Viseme> _visemes;
  std::string _name;
  std::string _emptyString;
};
