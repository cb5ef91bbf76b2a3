/*
 * Streams characters to a renderer through the client it owns, and runs the text commands the
 * renderer sends back. Enabling the service opens the connection. From then on beforeUpdate runs
 * the received commands, while the scene creates actors and passes their entries back with each
 * pose, position or viseme. Most streamer methods only forward to the client or to a character
 * record; the work of its own lies in setEnable, beforeUpdate and NetworkSendSkeleton.
 */
#include "net/av_rigcast_manager.h"

#include "commands/av_command_manager.h"
#include "gm/bool_attribute.h"
#include "gm/kcom_log.h"
#include "gm/string_attribute.h"
#include "scene/av_scene.h"
#include "scene/av_simulation_manager.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_pos.h"
#include "skeleton/sk_joint_quat.h"
#include "skeleton/sk_skeleton.h"

namespace {

// The downcast is unchecked, so an entry must be one that createActor of this streamer returned.
// Null stays null, which lets callers test either pointer.
rigcast::RigcastCharacter* recordOf(AvStreamEntry* entry) {
  return static_cast<rigcast::RigcastCharacter*>(entry);
}

}  // namespace

AvRigcastManager::AvRigcastManager(std::unique_ptr<rigcast::RigcastSocket> socket)
    : _client(std::move(socket)) {
  setName("Rigcast");
  createStringAttribute("host", "", true, "", 10, false, false, false,
                        "Host where the Rigcast data will be sent. If not set, will use "
                        "'localhost'");
}

AvRigcastManager::~AvRigcastManager() = default;

// One object fills both the service slot and the streamer slot, so uninstalling has to deal with
// both.
void AvRigcastManager::installInScene(AvScene& scene) {
  auto* manager = new AvRigcastManager;
  scene.setRigcastManager(manager, manager);
  scene.setSkeletonStreamer(manager);
}

void AvRigcastManager::uninstallFromScene(AvScene& scene) {
  AvRigcastManager* manager = scene.getRigcastManager();
  // The streamer slot is cleared before the delete so that the scene keeps no pointer to a dead
  // object. It is left alone when another streamer has taken it since.
  if (scene.getSkeletonStreamer() == manager) scene.setSkeletonStreamer(nullptr);
  delete manager;
}

// An open connection is closed first whichever way the flag goes, so enabling an enabled service
// reconnects. The "enable" attribute is written last, from the outcome: a failed open leaves it
// false although true was asked for.
void AvRigcastManager::setEnable(bool enable) {
  AvService::setEnable(enable);
  auto* flag = dynamic_cast<BoolAttribute*>(getAttribute("enable"));
  if (_client.IsOpen()) {
    LOG("Closing Rigcast connection.");
    _client.CloseConnection();
  }
  if (enable) {
    const std::string host = _host.empty() ? std::string("localhost") : _host;
    if (!_client.OpenConnection(host)) {
      LOG("Could not open Rigcast connection to %s", host.c_str());
      if (flag) flag->setValueFast(false);
      return;
    }
    LOG("Connected Rigcast to %s", host.c_str());
  }
  if (flag) flag->setValueFast(enable);
}

// Keeps the member and the attribute in step, whether the change comes from code or through
// notify. An open connection stays with its old host; the new one is used at the next enabling.
void AvRigcastManager::setHost(const std::string& host) {
  _host = host;
  if (auto* attribute = dynamic_cast<StringAttribute*>(getAttribute("host")))
    attribute->setValueFast(host);
}

void AvRigcastManager::notify(AvSubject* subject) {
  // The base reaction enables or disables once: a second call would close and reopen.
  AvService::notify(subject);
  // The cast gives null for a subject that is not a string attribute, and such a subject needs
  // nothing beyond the base reaction.
  auto* text = dynamic_cast<StringAttribute*>(subject);
  if (text && text->getName() == "host") setHost(text->getValue());
}

void AvRigcastManager::beforeUpdate(double /*time*/) {
  _client.ReceiveCommands(_replies);
  if (_replies.empty()) return;
  // The renderer is the host the user chose to stream to: its replies run as any command. The
  // command manager is looked up for each line: a "reset" outside a frame replaces the scene.
  for (const std::string& line : _replies) {
    AvScene* scene = AvScene::peekScene();
    AvCommandManager* commands = scene ? scene->getCommandManager() : nullptr;
    // Without a scene or a command manager the remaining lines are dropped.
    if (!commands) return;
    commands->execute(line.c_str());
  }
}

// Sends the joints first, then, if there are parameter joints, one general parameter for each. A
// null character or skeleton sends nothing.
void AvRigcastManager::NetworkSendSkeleton(rigcast::RigcastCharacter* character,
                                           SkSkeleton* skeleton) {
  if (!character || !skeleton) return;
  AvScene* scene = AvScene::peekScene();
  AvSimulationManager* clock = scene ? scene->getSimulationManager() : nullptr;
  // Without a simulation manager the packets carry time 0.
  const double time = clock ? clock->getTime() : 0.0;
  character->IncrementFrame();
  // This call must come before the parameters: _parameterJoints is handed to it, and nothing else
  // in this class fills that list.
  character->SendSkeletonJoints(skeleton->joints(), time, _parameterJoints);
  if (_parameterJoints.empty()) return;
  character->StartGeneralParams();
  // A parameter's value is the joint's position channel 0, and its index in the list is passed
  // along as its number: three parameter joints go out as 0, 1 and 2, each with a count of 1.
  for (size_t k = 0; k < _parameterJoints.size(); ++k)
    character->AppendGeneralParam(static_cast<int32_t>(k), 1, _parameterJoints[k]->pos()->value(0),
                                  static_cast<int32_t>(k), time);
  character->SendGeneralParams();
}

// The returned entry is the client's own record, to be given back through deleteActor. No method
// from here on checks whether the service is enabled.
AvStreamEntry* AvRigcastManager::createActor(const std::string& name, const std::string& classType,
                                             bool isCharacter) {
  return _client.CreateActor(name, classType, isCharacter);
}

void AvRigcastManager::deleteActor(AvStreamEntry* entry) { _client.DeleteActor(recordOf(entry)); }

void AvRigcastManager::announcePawn(const std::string& name, float x, float y, float z) {
  _client.CreatePawn(name, x, y, z);
}

// A null entry counts as having no errors. The setters below likewise ignore null, so an actor
// without a record can be updated harmlessly.
int AvRigcastManager::getErrorCount(AvStreamEntry* entry) {
  return entry ? recordOf(entry)->GetErrorCount() : 0;
}

void AvRigcastManager::sendSkeleton(AvStreamEntry* entry, SkSkeleton* skeleton) {
  NetworkSendSkeleton(recordOf(entry), skeleton);
}

void AvRigcastManager::setActorPos(AvStreamEntry* entry, float x, float y, float z, double time) {
  if (entry) recordOf(entry)->SetActorPos(x, y, z, time);
}

// The quaternion is passed with w first, as in setCameraRotation.
void AvRigcastManager::setActorRot(AvStreamEntry* entry, float w, float x, float y, float z,
                                   double time) {
  if (entry) recordOf(entry)->SetActorRot(w, x, y, z, time);
}

void AvRigcastManager::setActorViseme(AvStreamEntry* entry, const std::string& visemeName,
                                      float weight, float blendTime) {
  if (entry) recordOf(entry)->SetActorViseme(visemeName, weight, blendTime);
}

void AvRigcastManager::setActorParamName(AvStreamEntry* entry, const std::string& name, int index) {
  if (entry) recordOf(entry)->SetParamNameMap(name, index);
}

void AvRigcastManager::playSoundDynamic(const std::string& file, const std::string& name) {
  _client.PlaySoundDynamic(file, name);
}

void AvRigcastManager::stopSoundDynamic(const std::string& file) { _client.StopSoundDynamic(file); }

void AvRigcastManager::sendScript(const std::string& text) { _client.SendScript(text); }

void AvRigcastManager::setCameraPosition(float x, float y, float z) {
  _client.SetCameraPosition(x, y, z);
}

void AvRigcastManager::setCameraRotation(float w, float x, float y, float z) {
  _client.SetCameraRotation(w, x, y, z);
}

void AvRigcastManager::speakText(int number, const std::string& first, const std::string& second) {
  _client.SpeakText(number, first, second);
}
