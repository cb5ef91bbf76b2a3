#include "scene/avm_character.h"

#include "controllers/me_ct_data_receiver.h"
#include "scene/av_mini_brain.h"

AvmCharacter::AvmCharacter(const char* name, const std::string& type) : AvPawn(name) {
  setClassType(type);
}

AvmCharacter::~AvmCharacter() { setDataReceiver(nullptr); }

void AvmCharacter::setMiniBrain(std::unique_ptr<AvMiniBrain> brain) {
  _miniBrain = std::move(brain);
}

void AvmCharacter::setDataReceiver(MeCtDataReceiver* receiver) {
  if (receiver == _dataReceiver) return;
  if (receiver) receiver->ref();
  if (_dataReceiver) _dataReceiver->unref();
  _dataReceiver = receiver;
}
