/*
 * Handles messages that arrive as commands from other components and passes them to the skeleton
 * streamer, the simulation, the message bus or the Hesk hooks of characters. Streamer commands do
 * nothing and still succeed when there is no streamer. Perception messages either become a head
 * rotation sent to one receiving character or go as text to each character that has a hook;
 * feedback goes to the one character it names. Since a hook or a send may run further commands,
 * the loops work on their own copies of the character names.
 */
#include "commands/av_message_commands.h"

#include <cmath>
#include <string>
#include <vector>

#include "commands/av_command_manager.h"
#include "commands/gm_arg_buffer.h"
#include "gm/gm_number_text.h"
#include "gm/kcom_log.h"
#include "gm/kcom_utils.h"
#include "gm/qarn_math.h"
#include "scene/av_character.h"
#include "scene/av_scene.h"
#include "scene/av_simulation_manager.h"
#include "scene/av_skeleton_streamer.h"
#include "scene/hesk.h"

namespace {

AvSkeletonStreamer* sceneStreamer() {
  AvScene* scene = AvScene::peekScene();
  return scene ? scene->getSkeletonStreamer() : nullptr;
}

// The kinect record before an optional head pose: a word, an integer, a word, an integer, a
// word, a joint count, then per joint its name and three numbers. Only the words are taken, so
// a bad count cannot run past the line.
void skipKinectJoints(gmArgBuffer& args) {
  for (int i = 0; i < 5; ++i) args.read_token();
  const char* countWord = args.read_token();
  double count = 0.0;
  // Without a usable count no joint words are taken, and the caller's next read gets the word
  // right after the count.
  if (!gm_parse_number(countWord, count) || count < 0.0) return;
  // Each joint takes four words, so a count of 20 takes 80. An empty name marks the end of the
  // line and stops the loop, however large the count is.
  for (double joint = 0; joint < count; ++joint) {
    const char* name = args.read_token();
    if (!*name) return;
    for (int i = 0; i < 3; ++i) args.read_token();
  }
}

// Angles in radians about X, Y and Z, in single precision as the trackers send them.
void headPoseQuaternion(float phi, float theta, float psi, float q[4]) {
  // Half angles, as a unit quaternion needs. The result is ordered w, x, y, z and turns about X
  // first, then Y, then Z, on fixed axes. With phi and theta 0 and psi a quarter turn (pi/2), cpsi
  // and spsi are both about 0.7071, giving 0.7071, 0, 0, 0.7071.
  const float cphi = std::cos(phi / 2), sphi = std::sin(phi / 2);
  const float ctheta = std::cos(theta / 2), stheta = std::sin(theta / 2);
  const float cpsi = std::cos(psi / 2), spsi = std::sin(psi / 2);
  q[0] = cphi * ctheta * cpsi + sphi * stheta * spsi;
  q[1] = sphi * ctheta * cpsi - cphi * stheta * spsi;
  q[2] = cphi * stheta * cpsi + sphi * ctheta * spsi;
  q[3] = cphi * ctheta * spsi - sphi * stheta * cpsi;
}

void sendHeadPose(gmArgBuffer& args) {
  // Six numbers in the order they were sent. The first three are only logged; the last three are
  // the angles that become the rotation.
  float values[6];
  for (float& value : values) value = args.read_float();
  LOG("Gavam Coordinates - %f %f %f %f %f %f", values[0], values[1], values[2], values[3],
      values[4], values[5]);
  float q[4];
  headPoseQuaternion(values[3], values[4], values[5], q);
  const std::string receiver = perceptionReceiverName();
  // With nobody to receive it the pose is still logged, but nothing is sent.
  if (receiver.empty()) return;
  AvScene::getScene()->sendParlo2(
      "avm", kcom::Format("receiver skeleton %s generic rotation skullbase %f %f %f %f",
                          receiver.c_str(), q[0], q[1], q[2], q[3]));
}

// Every character of the scene that carries a hook, in the scene's order. The hook may run
// commands that add or remove characters, so each name is looked up again when its turn comes.
template <typename Visit>
void forEachHesk(Visit visit) {
  AvScene* scene = AvScene::getScene();
  const std::vector<std::string> names = scene->getCharacterNames();
  for (const std::string& name : names) {
    AvCharacter* character = scene->getCharacter(name);
    if (Hesk* hesk = character ? character->getHesk() : nullptr) visit(name, *hesk);
  }
}

}  // namespace

// The "defaultCharacter" attribute comes first and is returned as it stands, without a check that
// such a character exists. Otherwise the scene's first character is taken, and with no scene or no
// characters the name is empty.
std::string perceptionReceiverName() {
  AvScene* scene = AvScene::peekScene();
  if (!scene) return "";
  const std::string& preferred = scene->getStringAttribute("defaultCharacter");
  if (!preferred.empty()) return preferred;
  const auto& names = scene->getCharacterNames();
  return names.empty() ? std::string() : names.front();
}

int uscriptexecCommand(gmArgBuffer& args, AvCommandManager* /*manager*/) {
  std::string script;
  // The words are joined again with single blanks, so a run of blanks between two of them shrinks
  // to one. A command without words gives -1.
  for (const char* word = args.read_token(); *word; word = args.read_token()) {
    if (!script.empty()) script += ' ';
    script += word;
  }
  if (script.empty()) return -1;
  if (AvSkeletonStreamer* streamer = sceneStreamer()) streamer->sendScript(script);
  return 0;
}

int commApiCommand(gmArgBuffer& args, AvCommandManager* /*manager*/) {
  const std::string what = args.read_token();
  const bool position = gmArgEqualsIgnoringCase(what, "setcameraposition");
  if (!position && !gmArgEqualsIgnoringCase(what, "setcamerarotation")) return 1;
  // Separate declarators are evaluated from left to right, so the reads follow the line. As
  // arguments of one call, their order would not be fixed.
  const float x = args.read_float(), y = args.read_float(), z = args.read_float();
  AvSkeletonStreamer* streamer = sceneStreamer();
  if (!streamer) return 0;
  if (position) {
    streamer->setCameraPosition(x, y, z);
    return 0;
  }
  // The rotation arrives as three Euler angles, while the streamer takes a quaternion with w
  // first.
  const qarn::quat_t q(qarn::euler_t(x, y, z));
  streamer->setCameraRotation(static_cast<float>(q.w), static_cast<float>(q.x),
                              static_cast<float>(q.y), static_cast<float>(q.z));
  return 0;
}

int vrKillComponentCommand(gmArgBuffer& args, AvCommandManager* /*manager*/) {
  const std::string component = args.read_token();
  // Other component names are ignored with 0.
  if (!gmArgEqualsIgnoringCase(component, "av") && !gmArgEqualsIgnoringCase(component, "avm") &&
      !gmArgEqualsIgnoringCase(component, "all"))
    return 0;
  AvScene* scene = AvScene::getScene();
  // The simulation is stopped before the end is announced. The announcement repeats the component
  // as it was typed, so "ALL" gives "vrProcEnd ALL".
  if (AvSimulationManager* simulation = scene->getSimulationManager()) simulation->stop();
  scene->sendParlo("vrProcEnd " + component);
  return 0;
}

int vrAllCallCommand(gmArgBuffer& /*args*/, AvCommandManager* /*manager*/) {
  AvScene* scene = AvScene::getScene();
  // The component itself is announced first, then each character: with ann and ben the scene sends
  // "avm", "avm ann" and "avm ben" under "vrComponent".
  scene->sendParlo("vrComponent avm");
  // A copy: a send may run commands that add or remove characters.
  const std::vector<std::string> names = scene->getCharacterNames();
  for (const std::string& name : names) scene->sendParlo2("vrComponent", "avm " + name);
  return 0;
}

int vrPerceptionCommand(gmArgBuffer& args, AvCommandManager* /*manager*/) {
  const std::string kind = args.read_token();
  const bool kinect = gmArgEqualsIgnoringCase(kind, "kinect");
  if (kinect || gmArgEqualsIgnoringCase(kind, "gavam")) {
    LOG("coordinates received");
    if (kinect) {
      skipKinectJoints(args);
      // The head pose is an optional tail of the kinect record, so the joints have to be skipped
      // before its keyword can be read.
      if (gmArgEqualsIgnoringCase(args.read_token(), "gavam")) sendHeadPose(args);
    }
    return -1;
  }
  if (gmArgEqualsIgnoringCase(kind, "pml-hesk")) {
    // Read once, before the loop, because reading uses up the buffer; each hook gets the same
    // text. A hook that does not handle it is logged and the remaining ones still run.
    const std::string message = args.read_remainder_raw();
    forEachHesk([&](const std::string& name, Hesk& hesk) {
      if (!hesk.execute(name, "", "", message))
        LOG("HESK for perception did not handle message %s.", message.c_str());
    });
    return 0;
  }
  LOG("rvc_vrPerception_func ERR: message not recognized!");
  return -1;
}

int vrBCFeedbackCommand(gmArgBuffer& args, AvCommandManager* /*manager*/) {
  const std::string name = args.read_token();
  const std::string message = args.read_remainder_raw();
  AvCharacter* character = AvScene::getScene()->getCharacter(name);
  if (!character) {
    LOG("rvc_vrBCFeedback_func ERR: character %s not found.", name.c_str());
    return -1;
  }
  Hesk* hesk = character->getHesk();
  if (!hesk) {
    LOG("rvc_vrBCFeedback_func ERR: character %s doesn't has HESK attached", name.c_str());
    return -1;
  }
  // One character is addressed here, so an unhandled message fails the command, unlike the round
  // over all hooks in vrPerceptionCommand.
  if (!hesk->execute(name, "", "", message)) {
    LOG("HESK for perception did not handle message %s.", message.c_str());
    return -1;
  }
  return 0;
}

int vrSpeechCommand(gmArgBuffer& args, AvCommandManager* /*manager*/) {
  // The three words are taken in separate statements to fix their order, and before the loop so
  // that each hook receives the same ones.
  const std::string a = args.read_token();
  const std::string b = args.read_token();
  const std::string c = args.read_token();
  forEachHesk([&](const std::string& name, Hesk& hesk) {
    if (!hesk.executeSpeech(name, a, b, c)) LOG("HESK cannot handle vrSpeech message");
  });
  return 0;
}

void registerMessageCommands(AvCommandManager& manager) {
  manager.insert("uscriptexec", uscriptexecCommand);
  manager.insert("CommAPI", commApiCommand);
  manager.insert("vrKillComponent", vrKillComponentCommand);
  manager.insert("vrAllCall", vrAllCallCommand);
  manager.insert("vrPerception", vrPerceptionCommand);
  manager.insert("vrBCFeedback", vrBCFeedbackCommand);
  manager.insert("vrSpeech", vrSpeechCommand);
}
