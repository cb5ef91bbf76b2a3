#pragma once

#include <string>
#include <vector>

#include "avatera_export.h"

// What a character reports of the BML requests running for it. The BML processor lives in a
// layer above the scene and installs itself on the scene.
struct AVATERA_API AvBmlRequestInfo {
  std::string characterName;
  std::string messageId;
  bool hasSpeech = false;
  // Simulation time of the speech behaviour's end sync point.
  double speechEndTime = -1.0;
};

class AVATERA_API AvBmlRequests {
 public:
  virtual ~AvBmlRequests() = default;

  // A copy of the active requests, in the order of the processor's request keys.
  virtual std::vector<AvBmlRequestInfo> getActiveRequests() = 0;
};
