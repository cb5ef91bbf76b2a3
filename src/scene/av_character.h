#pragma once

#include <memory>
#include <string>
#include <vector>

#include "avatera_export.h"
#include "scene/avm_character.h"

class AvBehavior;
class AvController;

// The scriptable character: what scripts and the registry hold. Its attributes configure
// gestures, lip-sync, locomotion post-processing, the depth-sensor receiver, the voice and the
// utterance policy; notify turns changes of some of them into settings, the rest are read by
// the subsystems that use them when they need them.
class AVATERA_API AvCharacter : public AvmCharacter {
 public:
  // No character attributes, only the pawn's.
  AvCharacter();
  AvCharacter(const char* name, const std::string& type);
  ~AvCharacter() override;

  void notify(AvSubject* subject) override;

  void setType(const std::string& type) { setClassType(type); }
  std::string getType() { return getClassType(); }

  // Through the character mesh loader, unscaled.
  void addMesh(std::string file) override;
  // Skin weights for the character's mesh from the file, scale 1.
  void setMeshMap(const std::string& file);

  // The top-level controllers of the tree, in tree order; 0, empty or null without a root.
  int getNumControllers();
  std::vector<std::string> getControllerNames();
  // The first scriptable top-level controller of exactly that name.
  AvController* getControllerByName(const std::string& name);
  // The controller whose name top-level controller i has (so of two of one name, the first);
  // null with a log line outside the range.
  AvController* getControllerByIndex(int index);
  void pruneControllers() { prune_controller_tree(); }

  // Through the tree's recorder; nothing without one.
  void startMotionRecord(double frameRate);
  void stopMotionRecord(const std::string& file);

  // The back-end of that kind from the scene's speech back-ends: empty for none, "remote",
  // "audiofile", "text" or "local"; any other kind is logged and keeps the back-end. The voice
  // attribute takes the kind in every case, without notifying.
  void setVoice(const std::string& kind);
  std::string getVoice() const;
  // Also written into the voiceCode attribute, without notifying.
  void setVoiceCode(const std::string& code);
  const std::string& getVoiceCode() const { return _voiceCode; }
  // The same for the back-end used when the first one fails.
  void setVoiceBackup(const std::string& kind);
  std::string getVoiceBackup() const;
  void setVoiceBackupCode(const std::string& code);
  const std::string& getVoiceBackupCode() const { return _voiceBackupCode; }
  // Back-end and code together, the voice attributes left as they are (the "set character"
  // command's way); a null back-end is no voice.
  void setVoicePair(SpeechInterface* backend, const std::string& code) {
    setSpeechBackend(backend);
    _voiceCode = code;
  }
  void setVoiceBackupPair(SpeechInterface* backend, const std::string& code) {
    setSpeechBackupBackend(backend);
    _voiceBackupCode = code;
  }

  // A fresh snapshot of what the character does: its speeches, its postures, its locomotion
  // and its first targeted gaze, in that order. Valid until the next build.
  const std::vector<std::unique_ptr<AvBehavior>>& getBehaviors();
  // Rebuilds the snapshot.
  int getNumBehaviors();
  // From the last snapshot; null outside it.
  AvBehavior* getBehavior(int index);
  // The latest end of a speech among this character's requests; -1 without one.
  double getLastScheduledSpeechBehavior();
  // The message id of this character's first request with a speech; empty without one.
  std::string hasSpeechBehavior();
  // The names a character's own attributes step makes.
  static const std::vector<std::string>& characterAttributeNames();

 private:
  void defineAttributes();
  // The back-end of a voice kind, for setVoice and setVoiceBackup; false for an unknown kind.
  static bool speechBackendOf(const std::string& kind, SpeechInterface*& backend);
  void setVoiceAttribute(const char* attribute, const std::string& value);
  std::string voiceAttribute(const char* attribute) const;
  void loadDeformableMesh(const std::string& path);

  std::vector<std::unique_ptr<AvBehavior>> _behaviors;
  std::string _voiceCode;
  std::string _voiceBackupCode;
};
