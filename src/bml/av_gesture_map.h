#pragma once

#include <deque>
#include <string>
#include <vector>

#include "avatera_export.h"
#include "gm/av_object.h"

// A character's table from gesture descriptions (lexeme, type, hand, style, and the posture the
// character stands in) to gesture animations. Mappings keep their insertion order; duplicates
// are allowed. Owned by the scene's gesture-map manager.
class AVATERA_API AvGestureMap : public AvObject {
 public:
  struct AVATERA_API GestureInfo {
    std::string animation, lexeme, type, hand, style, posture;
  };

  // Both seed the C library's generator with the time in seconds, as "random" queries use it.
  AvGestureMap();
  explicit AvGestureMap(const std::string& name);

  // Also marks a loaded motion of that name as a gesture (usage kind 2).
  void addGestureMapping(const std::string& animation, const std::string& lexeme,
                         const std::string& type, const std::string& hand,
                         const std::string& style, const std::string& posture);
  // The animations of every mapping whose fields equal the non-empty query fields, ignoring
  // ASCII letter case, in insertion order; every mapping when all are empty.
  std::vector<std::string> getGestureListByInfo(const std::string& lexeme, const std::string& type,
                                                const std::string& hand, const std::string& style,
                                                const std::string& posture) const;
  // One of those: a random one for the policy "random", else the first; empty (logged) when
  // none matches.
  std::string getGestureByInfo(const std::string& lexeme, const std::string& type,
                               const std::string& hand, const std::string& style,
                               const std::string& posture, const std::string& policy) const;
  // The same choice among the list getGestureListByInfo gave for that query, which a caller
  // that needs both then builds once.
  std::string chooseGesture(const std::vector<std::string>& animations, const std::string& type,
                            const std::string& hand, const std::string& posture,
                            const std::string& policy) const;
  // Out of range (logged): the empty mapping, and an empty name.
  const GestureInfo& getGestureByIndex(int index) const;
  std::string getGestureAnimation(int index) const;
  int getNumMappings() const { return int(_mappings.size()); }
  // Logs every mapping and which of its animation and posture motions are not loaded.
  void validate() const;
  // Maps are not copied: always null.
  AvGestureMap* copy() const { return nullptr; }

 private:
  // A deque keeps the mappings in place as more are added.
  std::deque<GestureInfo> _mappings;
  GestureInfo _empty;
};
