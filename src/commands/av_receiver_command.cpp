/*
 * Applies joint data from text lines to the data receivers of characters. receiverCommand reads
 * the first word and hands "skeleton" lines to skeletonCommand, which reads receiver name, source
 * and kind and gathers the characters that listen to that name. Every read takes the next word
 * from one shared argument buffer, so the reads must follow the order of the line. A branch checks
 * its whole line before it touches a receiver. Sensor data names joints by slot, and its full sets
 * of rotations pass through the scene's KinectProcessor, which filters them once and retargets
 * them for each character's skeleton.
 */
#include "commands/av_receiver_command.h"

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "commands/gm_arg_buffer.h"
#include "controllers/kinect_processor.h"
#include "controllers/me_ct_data_receiver.h"
#include "gm/gm_number_text.h"
#include "gm/gm_quat.h"
#include "gm/gm_vec.h"
#include "gm/kcom_log.h"
#include "scene/av_character.h"
#include "scene/av_scene.h"
#include "skeleton/av_asset_manager.h"
#include "skeleton/sk_skeleton.h"

namespace {

// Sizes the sensor records and bounds the joint loops: "rotations" needs 20 * 4 = 80 numbers and
// "initsk" 20 * 7 = 140.
constexpr int kSensorJoints = 20;

// A joint index: a whole number within the int range ("6" or "6.0", not "6.5").
bool parseIndex(const char* token, int& value) {
  double number = 0.0;
  // The range is tested before the cast, since converting a double that does not fit an int is
  // undefined. NaN fails the floor comparison because it is unequal to itself, and infinity fails
  // the range test.
  if (!gm_parse_number(token, number) || std::floor(number) != number ||
      number < double(INT_MIN) || number > double(INT_MAX))
    return false;
  value = int(number);
  return true;
}

// Exactly count numbers left on the line; false (with a log line) otherwise. Nothing is applied
// before the whole line has been read.
bool readNumbers(gmArgBuffer& args, int count, std::vector<float>& values, const char* what) {
  // Counting before reading refuses a line that is too long as well as one that is too short. A
  // count of 0 checks that nothing follows the joint.
  const int left = args.calc_num_tokens();
  if (left != count) {
    LOG("receiver ERR: %s needs %d numbers, %d given.", what, count, left);
    return false;
  }
  values.resize(size_t(count));
  for (int i = 0; i < count; i++) {
    const char* token = args.read_token();
    // On a bad token the values are partly filled and the words before it are used up, so a caller
    // has to give up the line.
    if (!gm_parse_number(token, values[size_t(i)])) {
      LOG("receiver ERR: %s: '%s' is not a number.", what, token);
      return false;
    }
  }
  return true;
}

// A sensor's joints come as slot indices; an index outside the slots names no joint.
bool readJoint(gmArgBuffer& args, bool sensor, const KinectProcessor* processor,
               std::string& joint) {
  const char* token = args.read_token();
  if (!*token) {
    LOG("receiver ERR: joint missing.");
    return false;
  }
  if (!sensor) {
    joint = token;
    return true;
  }
  int slot = 0;
  if (!parseIndex(token, slot)) {
    LOG("receiver ERR: joint index '%s' is not a whole number.", token);
    return false;
  }
  // With no processor there are no slots to look in: the name is empty, yet the read succeeds.
  joint = processor ? processor->getJointName(slot) : std::string();
  return true;
}

std::vector<AvCharacter*> charactersReceiving(AvScene& scene, const std::string& receiverName) {
  // Several characters may share one receiver name. If none matches, the list is empty and the
  // command succeeds without effect.
  std::vector<AvCharacter*> characters;
  for (const std::string& name : scene.getCharacterNames()) {
    AvCharacter* character = scene.getCharacter(name);
    if (character && character->getStringAttribute("receiverName") == receiverName)
      characters.push_back(character);
  }
  return characters;
}

std::string skeletonName(AvCharacter* character) {
  SkSkeleton* skeleton = character->skeleton();
  // The retargeting calls take a skeleton by name; a character without one passes an empty name.
  return skeleton ? skeleton->getName() : std::string();
}

// Returns -1 only for a line that cannot be read. An unknown kind, no matching character or no
// processor gives 0.
int skeletonCommand(gmArgBuffer& args) {
  AvScene* scene = AvScene::getScene();
  const std::string receiverName = args.read_token();
  const std::string source = args.read_token();
  const std::string kind = args.read_token();
  const bool sensor = source == "kinect";
  // Sensor positions arrive in metres and are scaled to centimetres: 1.5 becomes 150. Other
  // sources are taken as they are.
  const float scale = sensor ? 100.0f : 1.0f;
  KinectProcessor* processor = scene->getKinectProcessor();
  const std::vector<AvCharacter*> characters = charactersReceiving(*scene, receiverName);
  std::vector<float> values;
  std::string joint;

  if (kind == "position") {
    // The joint has to be read first: readNumbers counts all the words still left, and the joint
    // would be one too many.
    if (!readJoint(args, sensor, processor, joint) || !readNumbers(args, 3, values, "position"))
      return -1;
    // Kept apart from p, which retargeting may rewrite, so that each character starts from the
    // received position and not from the previous character's result.
    const float received[3] = {values[0] * scale, values[1] * scale, values[2] * scale};
    for (AvCharacter* character : characters) {
      MeCtDataReceiver* receiver = character->getDataReceiver();
      if (!receiver) continue;
      // Without a sensor skeleton to retarget from, the position is used as received.
      float p[3] = {received[0], received[1], received[2]};
      if (processor) processor->processRetargetPosition(received, p, skeletonName(character));
      // Sensor positions are set as global ones, those of other sources as local ones.
      if (sensor)
        receiver->set_global_position(joint, GmVec(p[0], p[1], p[2]));
      else
        receiver->set_local_position(joint, GmVec(p[0], p[1], p[2]));
    }
    return 0;
  }
  if (kind == "rotation") {
    if (!readJoint(args, sensor, processor, joint) || !readNumbers(args, 4, values, "rotation"))
      return -1;
    const GmQuat q(values[0], values[1], values[2], values[3]);
    for (AvCharacter* character : characters)
      if (MeCtDataReceiver* receiver = character->getDataReceiver())
        receiver->set_local_rotation(joint, q);
    return 0;
  }
  if (kind == "noposition" || kind == "norotation") {
    if (!readJoint(args, sensor, processor, joint) || !readNumbers(args, 0, values, kind.c_str()))
      return -1;
    for (AvCharacter* character : characters) {
      MeCtDataReceiver* receiver = character->getDataReceiver();
      if (!receiver) continue;
      if (kind == "noposition")
        receiver->remove_local_position(joint);
      else
        receiver->remove_local_rotation(joint);
    }
    return 0;
  }
  // The kinds below carry whole sensor skeletons. From another source they are ignored and count
  // as success.
  if (!sensor) return 0;

  if (kind == "rotations") {
    // The count is tested here first, so a wrong count logs only the message below, while a bad
    // number logs readNumbers' message as well.
    if (args.calc_num_tokens() != kSensorJoints * 4 ||
        !readNumbers(args, kSensorJoints * 4, values, "rotations")) {
      LOG("Kinect skeleton %s rotation data is not valid.", receiverName.c_str());
      return -1;
    }
    std::vector<GmQuat> rotations(static_cast<size_t>(kSensorJoints));
    for (size_t i = 0; i < rotations.size(); i++) {
      // Each joint takes four values, w first: joint 3 reads values 12 to 15.
      GmQuat q(values[4 * i], values[4 * i + 1], values[4 * i + 2], values[4 * i + 3]);
      q.normalize();
      // The sensor's x and z axes run against ours.
      rotations[i] = GmQuat(q.w, -q.x, q.y, -q.z);
    }
    // If the filter returns false, no receiver is changed by this line and the command still
    // succeeds.
    if (!processor || !processor->filterRotation(rotations)) return 0;
    std::vector<GmQuat> retargeted;
    for (AvCharacter* character : characters) {
      MeCtDataReceiver* receiver = character->getDataReceiver();
      if (!receiver) continue;
      // One vector serves all characters; without clearing it, an earlier character's rotations
      // could be taken for this one's.
      retargeted.clear();
      processor->processRetargetRotation(rotations, retargeted, skeletonName(character));
      // The loop below indexes 20 entries, so a shorter result skips the character.
      if (int(retargeted.size()) < kSensorJoints) continue;
      for (int i = 0; i < kSensorJoints; i++) {
        const GmQuat& q = retargeted[size_t(i)];
        const std::string& name = processor->getJointName(i);
        // A w of exactly zero counts as no rotation for the joint, and a slot without a name has
        // no joint to set. Both are passed over.
        if (q.w != 0.0f && !name.empty()) receiver->set_local_rotation(name, q);
      }
    }
    return 0;
  }
  if (kind == "initsk") {
    if (args.calc_num_tokens() != kSensorJoints * 7 ||
        !readNumbers(args, kSensorJoints * 7, values, "initsk")) {
      LOG("Kinect skeleton %s rotation and position data is not valid.", receiverName.c_str());
      return -1;
    }
    AvAssetManager* assets = scene->getAssetManager();
    // The sensor skeleton is set up once: when the asset manager already has one under this name,
    // later "initsk" lines succeed and change nothing.
    if (!processor || !assets || assets->getSkeleton(KinectProcessor::kSkeletonName)) return 0;
    std::vector<GmQuat> rotations(static_cast<size_t>(kSensorJoints));
    std::vector<GmVec> positions(static_cast<size_t>(kSensorJoints));
    for (size_t i = 0; i < rotations.size(); i++) {
      // A record is a quaternion in entries 0 to 3 and a position in 4 to 6. Joint 2 starts at
      // value 14, with its position at 18 to 20.
      const float* record = &values[7 * i];
      rotations[i] = GmQuat(record[0], record[1], record[2], record[3]);
      rotations[i].normalize();
      positions[i] = GmVec(record[4] * scale, record[5] * scale, record[6] * scale);
    }
    processor->initKinectSkeleton(positions, rotations);
    return 0;
  }
  return 0;
}

}  // namespace

int receiverCommand(gmArgBuffer& args, AvCommandManager* /*manager*/) {
  const std::string word = args.read_token();
  if (word == "echo") {
    // Logged through "%s", so a percent sign in the text is printed and not read as a format.
    LOG("%s", args.read_remainder_raw());
    return 0;
  }
  if (word == "skeleton") return skeletonCommand(args);
  return 0;
}
