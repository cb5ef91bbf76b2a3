/*
 * Turns attribute changes on a behaviour hook into typed virtual calls and supplies the default
 * for each hook. notify finds the attribute's kind, reads its value and makes the one matching
 * call; the typed defaults drop the value and pass the name on to notifyLocal. A subclass can
 * therefore override notifyLocal to hear of all handled kinds by name, or a single typed method to
 * get the value too. The execute family stands apart from this path: its defaults log and report
 * success.
 */
#include "scene/hesk.h"

#include <utility>

#include "gm/action_attribute.h"
#include "gm/bool_attribute.h"
#include "gm/double_attribute.h"
#include "gm/gm_mat.h"
#include "gm/gm_vec.h"
#include "gm/int_attribute.h"
#include "gm/kcom_log.h"
#include "gm/matrix_attribute.h"
#include "gm/string_attribute.h"
#include "gm/vec3_attribute.h"

void Hesk::notify(AvSubject* subject) {
  // A subject that is no attribute, or a null one, gives a null cast and is dropped.
  AvAttribute* attribute = dynamic_cast<AvAttribute*>(subject);
  if (!attribute) return;
  const std::string& name = attribute->getName();
  // The kinds are tried in this order; the first that matches is the only call.
  if (dynamic_cast<ActionAttribute*>(attribute)) {
    // An action carries no value, so its name is all there is to pass.
    notifyAction(name);
  } else if (auto* b = dynamic_cast<BoolAttribute*>(attribute)) {
    notifyBool(name, b->getValue());
  } else if (auto* i = dynamic_cast<IntAttribute*>(attribute)) {
    notifyInt(name, i->getValue());
  } else if (auto* d = dynamic_cast<DoubleAttribute*>(attribute)) {
    notifyDouble(name, d->getValue());
  } else if (auto* s = dynamic_cast<StringAttribute*>(attribute)) {
    notifyString(name, s->getValue());
  } else if (auto* v = dynamic_cast<Vec3Attribute*>(attribute)) {
    notifyVec3(name, v->getValue());
  } else if (auto* m = dynamic_cast<MatrixAttribute*>(attribute)) {
    notifyMatrix(name, m->getValue());
  }
}

// Only the two names are logged; the flag and the vectors are left to an override.
void Hesk::objectEvent(std::string name1, std::string name2, bool, GmVec, GmVec, GmVec, GmVec,
                       GmVec, GmVec) {
  LOG("Object event for %s from %s", name1.c_str(), name2.c_str());
}

// The default answers true although it only logs, so an override that does not handle a message
// has to return false itself.
bool Hesk::execute(std::string character, std::string recipient, std::string messageId,
                   std::string xml) {
  LOG("Executing HESK for %s %s %s %s", character.c_str(), recipient.c_str(), messageId.c_str(),
      xml.c_str());
  return true;
}

bool Hesk::executeEvent(std::string character, std::string messageId, std::string status) {
  LOG("Executing HESK action %s's status for %s is %s", messageId.c_str(), character.c_str(),
      status.c_str());
  return true;
}

bool Hesk::executeSpeech(std::string, std::string, std::string, std::string) {
  LOG("Executing HESK vrSpeech");
  return true;
}

bool Hesk::executeSpeechRequest(std::vector<std::string>, std::vector<std::string>,
                                std::vector<float>, std::vector<std::string>,
                                std::vector<std::string>) {
  LOG("Executing HESK listening feedback from agent speech.");
  return true;
}

// A generator that wants the value looks it up itself; the base only confirms the name.
void Hesk::notifyLocal(std::string name) { (void)getAttribute(name); }

// An override of one of these typed methods that does not call the base also keeps that change
// from reaching notifyLocal.
void Hesk::notifyAction(std::string name) { notifyLocal(std::move(name)); }
void Hesk::notifyBool(std::string name, bool) { notifyLocal(std::move(name)); }
void Hesk::notifyInt(std::string name, int) { notifyLocal(std::move(name)); }
void Hesk::notifyDouble(std::string name, double) { notifyLocal(std::move(name)); }
void Hesk::notifyString(std::string name, std::string) { notifyLocal(std::move(name)); }
void Hesk::notifyVec3(std::string name, GmVec) { notifyLocal(std::move(name)); }
void Hesk::notifyMatrix(std::string name, GmMat) { notifyLocal(std::move(name)); }
