#pragma once

#include <string>
#include <vector>

#include "avatera_export.h"
#include "gm/av_object.h"

class GmMat;
class GmVec;

// The hook of a nonverbal behaviour generator: what a character hears on the message bus, the
// gestures of its speech, the objects it sees and changes of the hook's own attributes arrive
// here as virtual calls. The engine generates no behaviour itself: each default only logs (or,
// for the notify family, funnels into notifyLocal), and a generator, usually a script subclass,
// overrides what it needs and answers with BML. A character does not own its hook: whoever
// made it keeps it alive and clears it from the character (setHesk(nullptr)) before freeing it.
class AVATERA_API Hesk : public AvObject {
 public:
  Hesk() = default;
  ~Hesk() override = default;

  // Dispatches a change of one of this object's attributes by its kind; other subjects and
  // other kinds are ignored.
  void notify(AvSubject* subject) override;

  virtual void objectEvent(std::string name1, std::string name2, bool flag, GmVec position,
                           GmVec velocity, GmVec direction, GmVec upVector, GmVec extent,
                           GmVec other);
  // Answers whether the message was handled.
  virtual bool execute(std::string character, std::string recipient, std::string messageId,
                       std::string xml);
  virtual bool executeEvent(std::string character, std::string messageId, std::string status);
  virtual bool executeSpeech(std::string s1, std::string s2, std::string s3, std::string s4);
  virtual bool executeSpeechRequest(std::vector<std::string> l1, std::vector<std::string> l2,
                                    std::vector<float> l3, std::vector<std::string> l4,
                                    std::vector<std::string> l5);

  virtual void notifyLocal(std::string name);
  virtual void notifyAction(std::string name);
  virtual void notifyBool(std::string name, bool value);
  virtual void notifyInt(std::string name, int value);
  virtual void notifyDouble(std::string name, double value);
  virtual void notifyString(std::string name, std::string value);
  virtual void notifyVec3(std::string name, GmVec value);
  virtual void notifyMatrix(std::string name, GmMat value);
};
