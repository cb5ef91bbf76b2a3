#pragma once

#include <map>
#include <memory>
#include <string>

#include "avatera_export.h"
#include "gm/gm_vec.h"
#include "scene/av_mini_brain.h"

class AvCharacter;

// Automatic attention: tracks every pawn of the scene each frame and, when one moves fast in
// front of or beside the character, gazes at it with eyes and neck; once nothing is fast
// enough it fades the gaze after a short random hold and prunes the character's controllers.
// A character with a nonverbal-behaviour generator gets every tracked object reported to it
// instead of a gaze. Records are kept by pawn name for the brain's life, also for pawns that
// have gone.
class AVATERA_API MiniBrain : public AvMiniBrain {
 public:
  // The most recent positions a record smooths over: the limit plus the one just appended.
  static constexpr int kCacheCapacity = 6;

  struct ObjectData {
    GmVec velocity;
    GmVec position;  // the mean of the cached positions
    GmVec cachePositions[kCacheCapacity];  // oldest first
    int cacheCount = 0;
    GmVec relativeVelocity;  // own velocity minus this object's
    GmVec relativePosition;  // own position minus this object's
    double startGazeTime = -1.0;  // when the gaze last started or was confirmed; -1 for none
    bool isAnimate = false;
  };

  MiniBrain() = default;

  void update(AvCharacter* character, double time, double dt) override;

  const std::map<std::string, ObjectData>& objectMap() const { return _objectMap; }
  int cacheLimit() const { return _cacheLimit; }

  // The first calls of the process, across every brain, only count: scenes settle before
  // anything is worth looking at.
  static constexpr int kWarmUpCalls = 300;
  static int warmUpCount();
  // For tests: the process-wide count of warm-up calls made so far.
  static void setWarmUpCount(int count);

  // A factory for setMiniBrainFactory.
  static std::unique_ptr<AvMiniBrain> create();

 private:
  std::map<std::string, ObjectData> _objectMap;
  int _cacheLimit = 5;
};
