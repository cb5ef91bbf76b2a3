#include "scene/avm_character.h"

#include "controllers/av_face_definition.h"
#include "controllers/me_ct_breathing.h"
#include "controllers/me_ct_data_receiver.h"
#include "controllers/me_ct_face.h"
#include "controllers/me_ct_scheduler2.h"
#include "scene/av_mini_brain.h"

namespace {

// The new controller is referenced before the old one goes: the old may hold the only other
// reference to it.
template <class Controller>
void holdController(Controller*& slot, Controller* controller) {
  if (controller == slot) return;
  if (controller) controller->ref();
  if (slot) slot->unref();
  slot = controller;
}

}  // namespace

AvmCharacter::AvmCharacter(const char* name, const std::string& type) : AvPawn(name) {
  setClassType(type);
}

AvmCharacter::~AvmCharacter() {
  setDataReceiver(nullptr);
  setBreathingController(nullptr);
  setFaceController(nullptr);
  setHeadScheduler(nullptr);
}

void AvmCharacter::setMiniBrain(std::unique_ptr<AvMiniBrain> brain) {
  _miniBrain = std::move(brain);
}

void AvmCharacter::setDataReceiver(MeCtDataReceiver* receiver) {
  holdController(_dataReceiver, receiver);
}

void AvmCharacter::setBreathingController(MeCtBreathing* controller) {
  holdController(_breathingController, controller);
}

void AvmCharacter::setFaceController(MeCtFace* face) {
  if (face == _faceController) return;
  holdController(_faceController, face);
  if (_faceController) _faceController->init(_faceDefinition.get());
}

void AvmCharacter::setHeadScheduler(MeCtScheduler2* scheduler) {
  holdController(_headScheduler, scheduler);
}
