#pragma once

#include <string>

#include "avatera_export.h"

class SkSkeleton;

// A pawn's record in the streaming client; owned by the client.
class AVATERA_API AvStreamEntry {
 public:
  virtual ~AvStreamEntry() = default;
};

// What the frame loop needs of the skeleton-streaming service and its client, which live in
// the networking layer. Stream entries belong to the client; pawns only point at them.
class AVATERA_API AvSkeletonStreamer {
 public:
  virtual ~AvSkeletonStreamer() = default;

  // The streaming service is enabled.
  virtual bool isEnabled() = 0;
  // The client holds an open connection.
  virtual bool isOpen() = 0;
  virtual AvStreamEntry* createActor(const std::string& name, const std::string& classType,
                                     bool isCharacter) = 0;
  virtual void deleteActor(AvStreamEntry* entry) = 0;
  virtual int getNumActors() = 0;
  virtual void close() = 0;
  // Announces every registered character to the peer again (after a reconnection).
  virtual void updateAllActors() = 0;
  // Tells the peer of a new pawn at the position.
  virtual void announcePawn(const std::string& name, float x, float y, float z) = 0;
  virtual int getErrorCount(AvStreamEntry* entry) = 0;
  // The skeleton's joints, with the scene's general parameters.
  virtual void sendSkeleton(AvStreamEntry* entry, SkSkeleton* skeleton) = 0;
  virtual void setActorPos(AvStreamEntry* entry, float x, float y, float z, double time) = 0;
  virtual void setActorRot(AvStreamEntry* entry, float w, float x, float y, float z,
                           double time) = 0;
  // One face-channel weight of the actor.
  virtual void setActorViseme(AvStreamEntry* entry, const std::string& visemeName, float weight,
                              float blendTime) = 0;
  // Announces a general parameter of the actor under its name.
  virtual void setActorParamName(AvStreamEntry* entry, const std::string& name, int index) = 0;

  // Requests to the renderer from the sound and message commands. A streamer that does not
  // carry them ignores them.
  // Plays the sound file at the named character.
  virtual void playSoundDynamic(const std::string& /*file*/, const std::string& /*name*/) {}
  virtual void stopSoundDynamic(const std::string& /*file*/) {}
  // Script text for the renderer to run.
  virtual void sendScript(const std::string& /*text*/) {}
  virtual void setCameraPosition(float /*x*/, float /*y*/, float /*z*/) {}
  virtual void setCameraRotation(float /*w*/, float /*x*/, float /*y*/, float /*z*/) {}
  // Text for the renderer to speak: a number and two texts, as the caller gives them.
  virtual void speakText(int /*number*/, const std::string& /*first*/,
                         const std::string& /*second*/) {}
};
