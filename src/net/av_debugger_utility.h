#pragma once

#include <string>

#include "avatera_export.h"

class AvScene;
class NetRequest;

// What a viewer does with the remote engine's answers and stream records, in its own scene.
// The scene owns it (its DebuggerUtility slot); the scene pointer must outlive it.
class AVATERA_API AvDebuggerUtility {
 public:
  explicit AvDebuggerUtility(AvScene* scene = nullptr) : _scene(scene) {}
  virtual ~AvDebuggerUtility() = default;

  // Sends the requests for asset paths, script, service and motion names, and the scale.
  void queryResources();
  static bool requestCallback(void* userData, NetRequest* request);
  // The joint's rotation arrives with its pre-rotation: the joint keeps conj(prerot) * q.
  void updateCharacter(const std::string& character, const std::string& joint, float x, float y,
                       float z, float qx, float qy, float qz, float qw);
  void updatePawn(const std::string& pawn, float x, float y, float z, float qx, float qy,
                  float qz, float qw);

 private:
  AvScene* _scene;
};
