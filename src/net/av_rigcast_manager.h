#pragma once

#include <memory>
#include <string>
#include <vector>

#include "avatera_export.h"
#include "net/rigcast_client.h"
#include "scene/av_service.h"
#include "scene/av_skeleton_streamer.h"

class AvScene;
class SkJoint;
class SkSkeleton;

// The scene's skeleton-streaming service "Rigcast": it owns the streaming client, opens its
// connection to the "host" attribute's host (empty: localhost) when enabled and closes it when
// disabled, runs the renderer's commands before each frame, and turns a character's skeleton
// into the frame's packets. It is the scene's AvSkeletonStreamer; the stream entries it hands
// out are the client's character records, which the scene creates and deletes.
class AVATERA_API AvRigcastManager : public AvService, public AvSkeletonStreamer {
 public:
  // Over POSIX sockets unless a socket is given.
  explicit AvRigcastManager(std::unique_ptr<rigcast::RigcastSocket> socket = nullptr);
  ~AvRigcastManager() override;

  static void installInScene(AvScene& scene);
  static void uninstallFromScene(AvScene& scene);

  // Enabling (re)opens the connection; a failure logs it and clears the "enable" attribute.
  void setEnable(bool enable) override;
  bool isEnable() override { return AvService::isEnable(); }
  void setHost(const std::string& host);
  const std::string& getHost() const { return _host; }
  rigcast::RigcastClient& getRigcast() { return _client; }

  void notify(AvSubject* subject) override;
  // The renderer's commands, each run as a command line; results are ignored.
  void beforeUpdate(double time) override;
  // One frame of the character: joint rotations and positions, and its parameter joints.
  void NetworkSendSkeleton(rigcast::RigcastCharacter* character, SkSkeleton* skeleton);

  // AvSkeletonStreamer
  bool isEnabled() override { return isEnable(); }
  bool isOpen() override { return _client.IsOpen(); }
  AvStreamEntry* createActor(const std::string& name, const std::string& classType,
                             bool isCharacter) override;
  void deleteActor(AvStreamEntry* entry) override;
  int getNumActors() override { return _client.GetActorCount(); }
  void close() override { _client.CloseConnection(); }
  void updateAllActors() override { _client.UpdateAllActors(); }
  void announcePawn(const std::string& name, float x, float y, float z) override;
  int getErrorCount(AvStreamEntry* entry) override;
  void sendSkeleton(AvStreamEntry* entry, SkSkeleton* skeleton) override;
  void setActorPos(AvStreamEntry* entry, float x, float y, float z, double time) override;
  void setActorRot(AvStreamEntry* entry, float w, float x, float y, float z, double time) override;
  void setActorViseme(AvStreamEntry* entry, const std::string& visemeName, float weight,
                      float blendTime) override;
  void setActorParamName(AvStreamEntry* entry, const std::string& name, int index) override;
  void playSoundDynamic(const std::string& file, const std::string& name) override;
  void stopSoundDynamic(const std::string& file) override;
  void sendScript(const std::string& text) override;
  void setCameraPosition(float x, float y, float z) override;
  void setCameraRotation(float w, float x, float y, float z) override;
  void speakText(int number, const std::string& first, const std::string& second) override;

 private:
  rigcast::RigcastClient _client;
  std::string _host;
  std::vector<std::string> _replies;
  std::vector<SkJoint*> _parameterJoints;
};
