/*
 * Reports on loaded motions and edits them in place: channel matches against a skeleton, sync
 * points, fitting to a skeleton, and changes to the frames that can be saved to a file. The
 * handlers read their words, find the motion and, where needed, a character's skeleton through
 * helpers that return null when something is missing, and check what they can before they open an
 * output file or change anything. Numbers for an edit are first parsed into local variables, so a
 * bad word leaves the motion as it was. Both saving commands share one routine for writing and
 * closing the file.
 */
#include "commands/av_motion_info_commands.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

#include "commands/av_command_manager.h"
#include "commands/gm_arg_buffer.h"
#include "commands/gm_arg_number.h"
#include "gm/gm_output.h"
#include "gm/gm_synch_points.h"
#include "gm/kcom_log.h"
#include "scene/av_character.h"
#include "scene/av_scene.h"
#include "skeleton/av_asset_manager.h"
#include "skeleton/av_import_hook.h"
#include "skeleton/av_motion.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/sk_channel.h"
#include "skeleton/sk_channel_array.h"

namespace {

// The joint the motion editing commands move.
const char kBaseJoint[] = "base";

// A missing scene, a missing asset manager and an unknown name all give null, so callers need a
// single check.
AvMotion* findMotion(const std::string& name) {
  AvScene* scene = AvScene::getScene();
  AvAssetManager* assets = scene ? scene->getAssetManager() : nullptr;
  return assets ? assets->getMotion(name) : nullptr;
}

AvCharacter* findCharacter(const std::string& name) {
  AvScene* scene = AvScene::getScene();
  return scene ? scene->getCharacter(name) : nullptr;
}

// Numbers of printed data the way the C locale writes them, whatever the host's locale: "%f"
// (fixed) or "%g" (general, as a stream writes a float by default).
std::string formatNumber(double value, std::chars_format format) {
  // The buffer holds any finite float in fixed form: up to 39 digits, a point, 6 decimals and a
  // sign make 47 characters. A double too large for it comes back as "?". The value 0.5 gives
  // "0.500000" in fixed and "0.5" in general format.
  char text[64];
  const std::to_chars_result result = std::to_chars(text, text + sizeof(text), value, format, 6);
  return result.ec == std::errc() ? std::string(text, result.ptr) : std::string("?");
}

// Whether the output of a saved motion opened; commands open it (mode "w") only once everything
// else has been checked, so that a refused command leaves an existing file as it was.
bool motionFileOpened(const GmOutput& out, const std::string& fileName) {
  if (out.valid()) return true;
  LOG("Cannot write to file %s", fileName.c_str());
  return false;
}

// Writes the motion as .skm and closes the file; false, with the message, when it could not be
// written completely.
bool writeMotionFile(AvMotion& motion, GmOutput& out, const std::string& fileName) {
  const bool saved = motion.save(out);
  // The FILE is taken out of the GmOutput so that the results of flushing and closing it can be
  // tested here; from now on this function has to close it.
  FILE* file = out.leave_file();
  // Written text may still sit in the stream's buffer, so it is flushed before the error flag is
  // read; otherwise a full disk could go unnoticed at this point.
  bool written = saved && file && std::fflush(file) == 0 && !std::ferror(file);
  // Closing stands outside the chain above because the file must be closed even when saving
  // failed, and a failed close also counts as an incomplete file.
  if (file && std::fclose(file) != 0) written = false;
  if (!written) LOG("Cannot write to file %s", fileName.c_str());
  return written;
}

// The listed side's channels, each marked "+ " when the other side has the same joint and type.
void logChannelMatches(SkChannelArray& listed, SkChannelArray& other) {
  LOG("Channel Size: %d", listed.size());
  for (int i = 0; i < listed.size(); i++) {
    if (!listed.joint(i)) {
      LOG("  %d: (No mathing joint)", i);
      continue;
    }
    // search gives an index, and index 0 is a match like any other, so the test is for 0 or more.
    const bool found = other.search(listed.name(i), listed.type(i)) >= 0;
    LOG("%s%d: %s (%s)", found ? "+ " : "  ", i, listed.name(i).c_str(),
        avChannelTypeWord(listed.type(i)));
  }
}

// Walks one frame's flat float array in step with the channel list. The frame must lie in 0 to
// frames() - 1, which checkCommand tests before the call.
void logNonZeroValues(AvMotion& motion, int frame) {
  const SkChannelArray& channels = motion.channels();
  const float* values = motion.posture(frame);
  const float kEpsilon = 0.0001f;
  for (int i = 0; i < channels.size(); i++) {
    const SkChannel::Type type = channels.type(i);
    const char* joint = channels.name(i).c_str();
    const char* typeName = SkChannel::type_name(type);
    if (type == SkChannel::Quat) {
      // A quaternion at rest is 1 0 0 0, not four zeros, so the first value is compared with 1 and
      // the others with 0.
      if (std::fabs(values[0] - 1.0f) > kEpsilon || std::fabs(values[1]) > kEpsilon ||
          std::fabs(values[2]) > kEpsilon || std::fabs(values[3]) > kEpsilon) {
        LOG("Channel %s/%s has non-zero value: %f %f %f %f.", joint, typeName, values[0],
            values[1], values[2], values[3]);
      }
    } else if (type == SkChannel::Swing) {
      if (std::fabs(values[0]) >= kEpsilon && std::fabs(values[1]) >= kEpsilon) {
        LOG("Channel %s/%s has non-zero value: %f %f.", joint, typeName, values[0], values[1]);
      }
    } else if (std::fabs(values[0]) >= kEpsilon) {
      LOG("Channel %s/%s has non-zero value: %f.", joint, typeName, values[0]);
    }
    // The pointer moves on for each channel, logged or not, or the later channels would read their
    // neighbours' values. After a one-float channel and a Quat it stands at float 5.
    values += SkChannel::size(type);
  }
}

void logAnimationUsage(bool withRetime) {
  LOG("Usage: animation <motion> save");
  LOG("       animation <motion> frame <framenum>");
  LOG("       animation <motion> translate <x> <y> <z>");
  LOG("       animation <motion> rotate <x> <y> <z>");
  LOG("       animation <motion> scale <factor>");
  if (withRetime) LOG("       animation <motion> retime <factor>");
}

// Reads count strict floats; false, with a message naming the word, at the first that is not a
// number.
bool readFloats(gmArgBuffer& args, float* values, int count, const char* command) {
  // Values read before the bad word stay in the array; the callers here pass local variables and
  // return without applying them.
  for (int i = 0; i < count; i++) {
    const char* word = args.read_token();
    if (!gmParseArgFloat(word, values[i])) {
      LOG("%s ERR: '%s' is not a number.", command, word);
      return false;
    }
  }
  return true;
}

// Common body of "scale" and "retime": apply names the AvMotion method to run, and its false
// becomes -1. Words after the factor are not read.
int animationFactor(gmArgBuffer& args, AvMotion& motion, const char* operation,
                    bool (AvMotion::*apply)(float)) {
  if (args.calc_num_tokens() < 1) {
    LOG("Usage: animation <motion> %s <factor>", operation);
    return -1;
  }
  float factor = 0.0f;
  if (!readFloats(args, &factor, 1, "animation")) return -1;
  return (motion.*apply)(factor) ? 0 : -1;
}

// Common body of "translate" and "rotate". The three numbers are all parsed before apply runs, and
// the joint handed to it is kBaseJoint for both operations.
int animationOffset(gmArgBuffer& args, AvMotion& motion, const char* operation,
                    bool (AvMotion::*apply)(float, float, float, const std::string&)) {
  if (args.calc_num_tokens() < 3) {
    LOG("Usage: animation <motion> %s <x> <y> <z>", operation);
    return -1;
  }
  float xyz[3];
  if (!readFloats(args, xyz, 3, "animation")) return -1;
  return (motion.*apply)(xyz[0], xyz[1], xyz[2], kBaseJoint) ? 0 : -1;
}

}  // namespace

// Takes all four words up front and then checks mode, motion, character and skeleton in that
// order, so the first thing missing is the one reported.
int checkCommand(gmArgBuffer& args, AvCommandManager* /*manager*/) {
  const std::string mode = args.read_token();
  const std::string characterName = args.read_token();
  const std::string motionName = args.read_token();
  const std::string frameWord = args.read_token();
  if (mode != "motion" && mode != "skeleton") {
    LOG("rvc_check_func ERR: Mode %s not FOUND!", mode.c_str());
    return -1;
  }
  AvMotion* motion = findMotion(motionName);
  if (!motion) {
    LOG("rvc_check_func ERR: Motion %s NOT EXIST!", motionName.c_str());
    return -1;
  }
  AvCharacter* character = findCharacter(characterName);
  if (!character) {
    LOG("rvc_check_func ERR: Character %s NOT EXIST!", characterName.c_str());
    return -1;
  }
  AvSkeleton* skeleton = character->getSkeleton();
  if (!skeleton) {
    LOG("rvc_check_func ERR: Character %s has no skeleton!", characterName.c_str());
    return -1;
  }

  // The motion is tied to this skeleton only for the report. Between here and the disconnect below
  // there is no return, and one added there would leave the shared motion connected; that is why a
  // bad frame number is logged without leaving.
  motion->connect(skeleton);
  if (mode == "motion") {
    LOG("Channels in motion %s's channel matching %s's skeleton are preceeded with '+'",
        motionName.c_str(), characterName.c_str());
    LOG("motion %s's Channel Info:", motionName.c_str());
    logChannelMatches(motion->channels(), skeleton->channels());
  } else {
    LOG("Channels in skeleton %s's channel matching motion %s's channel are preceeded with '+'",
        characterName.c_str(), motionName.c_str());
    LOG("character %s's Channel Info:", characterName.c_str());
    logChannelMatches(skeleton->channels(), motion->channels());
  }
  if (!frameWord.empty()) {
    int frame = -1;
    // Frames count from 0, so a motion of 30 frames accepts 0 to 29. The range must hold before
    // posture(frame) is read.
    if (gmParseArgInt(frameWord, frame) && frame >= 0 && frame < motion->frames()) {
      logNonZeroValues(*motion, frame);
    } else {
      LOG("rvc_check_func ERR: Frame Number not Exist!");
    }
  }
  motion->disconnect();
  return -1;
}

int syncPointCommand(gmArgBuffer& args, AvCommandManager* /*manager*/) {
  static const char kSetUsage[] =
      "Usage: syncpoint <motion> <start> <ready> <strokestart> <stroke> <strokeend> <relax> "
      "<end>";
  const std::string motionName = args.read_token();
  if (motionName.empty()) {
    LOG("Usage: syncpoint <motion>");
    LOG("%s", kSetUsage);
  }
  AvMotion* motion = findMotion(motionName);
  if (!motion) return 0;
  gmSynchPoints& points = motion->synch_points();
  // Counted after the motion name has been taken, so 0 means "print the points" and the full
  // number of tags means "set them".
  const int count = args.calc_num_tokens();
  if (count == 0) {
    std::string line;
    for (int i = 0; i < gmSynchPoints::NUM_SYNCH_TAGS; i++) {
      const double time = points.get_time(i);
      if (i) line += ' ';
      // Any negative time is printed as -1.000000, whatever its stored value, so the line always
      // has one number per tag and a reader can tell the negative ones by a single value.
      line += formatNumber(time < 0.0 ? -1.0 : time, std::chars_format::fixed);
    }
    LOG("%s", line.c_str());
    return 0;
  }
  if (count != gmSynchPoints::NUM_SYNCH_TAGS) {
    LOG("%s", kSetUsage);
    return -1;
  }
  float t[gmSynchPoints::NUM_SYNCH_TAGS];
  if (!readFloats(args, t, gmSynchPoints::NUM_SYNCH_TAGS, "syncpoint")) {
    LOG("%s", kSetUsage);
    return -1;
  }
  // set_all takes seven times, so this line and the usage text rely on NUM_SYNCH_TAGS being 7. It
  // runs only after every word has parsed, so a bad one leaves the old points in place.
  points.set_all(t[0], t[1], t[2], t[3], t[4], t[5], t[6]);
  return 0;
}

// Resolves the motion and the character's skeleton, then leaves the rewriting to the import hook,
// whose false is passed on as -1.
int adjustMotionCommand(gmArgBuffer& args, AvCommandManager* /*manager*/) {
  const std::string motionName = args.read_token();
  const std::string characterName = args.read_token();
  AvMotion* motion = findMotion(motionName);
  if (!motion) {
    LOG("rvc_adjust_motion_function ERR: motion %s not found!", motionName.c_str());
    return -1;
  }
  AvCharacter* character = findCharacter(characterName);
  if (!character) {
    LOG("rvc_adjust_motion_function ERR: character %s not found!", characterName.c_str());
    return -1;
  }
  AvSkeleton* skeleton = character->getSkeleton();
  if (!skeleton) {
    LOG("rvc_adjust_motion_function ERR: character %s has no skeleton!", characterName.c_str());
    return -1;
  }
  // The import layer logs why when it cannot adjust (it is not installed yet).
  return avAdjustMotionToSkeleton(*motion, motion->channels(), *skeleton) ? 0 : -1;
}

int resetAnimationCommand(gmArgBuffer& args, AvCommandManager* /*manager*/) {
  if (args.calc_num_tokens() == 0) {
    LOG("No motion named %s found. Usage: resetanim <motion> <outputfile>", "");
    return -1;
  }
  const std::string motionName = args.read_token();
  const std::string fileName = args.read_token();
  if (fileName.empty()) {
    LOG("No output file name entered. Usage: resetanim <motion> <outputfile>");
    return -1;
  }
  AvMotion* motion = findMotion(motionName);
  if (!motion) {
    LOG("Motion %s not found. Cannot reset motion to origin.", motionName.c_str());
    return -1;
  }
  SkChannelArray& channels = motion->channels();
  // Places of the base joint's x, y and z inside a frame's float array. All three channels must
  // exist; a motion lacking one is refused before the output file is opened.
  int position[3];
  const SkChannel::Type axes[3] = {SkChannel::XPos, SkChannel::YPos, SkChannel::ZPos};
  for (int axis = 0; axis < 3; axis++) {
    const int channel = channels.search(kBaseJoint, axes[axis]);
    if (channel < 0) {
      LOG("No base position found in motion %s, cannot register.", motionName.c_str());
      return -1;
    }
    // A channel index is not a float index, since a Quat takes four floats: a base XPos that is
    // channel 1 behind a Quat stands at float 4.
    position[axis] = channels.float_position(channel);
  }
  // Without this check the last frame below would be asked for as frame -1.
  if (motion->frames() == 0) {
    LOG("Motion %s has no frames, cannot reset motion to origin.", motionName.c_str());
    return -1;
  }

  // Opened before the motion changes, so a file that cannot be written leaves the motion alone.
  GmOutput out(fileName.c_str(), "w");
  if (!motionFileOpened(out, fileName)) return -1;
  const float* last = motion->posture(motion->frames() - 1);
  // Where the base joint stands in the last frame. Taking it from every frame keeps the shape of
  // the path and ends it at zero: an x running from 2 to 5 has the offset 5 and then runs from -3
  // to 0. The height is shifted in the same way.
  const float offset[3] = {last[position[0]], last[position[1]], last[position[2]]};
  for (int f = 0; f < motion->frames(); f++) {
    float* values = motion->posture(f);
    for (int axis = 0; axis < 3; axis++) values[position[axis]] -= offset[axis];
  }
  // The motion in memory has already been moved here, so -1 at this point means that the file is
  // incomplete, not that the motion is unchanged.
  if (!writeMotionFile(*motion, out, fileName)) return -1;
  LOG("Motion saved to %s", fileName.c_str());
  return 0;
}

int animationCommand(gmArgBuffer& args, AvCommandManager* /*manager*/) {
  if (args.calc_num_tokens() == 0) {
    logAnimationUsage(false);
    return 0;
  }
  const std::string motionName = args.read_token();
  AvMotion* motion = findMotion(motionName);
  if (!motion) {
    LOG("Motion %s not found. Cannot reset motion to origin.", motionName.c_str());
    return -1;
  }
  const std::string operation = args.read_token();
  // A motion name alone prints a summary and counts as success.
  if (operation.empty()) {
    LOG("Motion name:   %s", motion->getName().c_str());
    LOG("Motion source: %s", motion->getMotionFileName().c_str());
    LOG("Num Frames:    %d", motion->getNumFrames());
    LOG("Num Channels:  %d", motion->getNumChannels());
    return 0;
  }
  if (operation == "save") {
    const std::string fileName = args.read_token();
    if (fileName.empty()) {
      LOG("Usage: animation <motion> save");
      return -1;
    }
    // The file is opened only after the motion and the file name are known, because mode "w"
    // empties an existing file. The write runs only if the opening succeeded.
    GmOutput out(fileName.c_str(), "w");
    if (!motionFileOpened(out, fileName) || !writeMotionFile(*motion, out, fileName)) return -1;
    LOG("Motion %s saved to %s", motionName.c_str(), fileName.c_str());
    return 0;
  }
  if (operation == "frame") {
    const std::string word = args.read_token();
    int frame = 0;
    if (word.empty() || !gmParseArgInt(word, frame)) {
      if (!word.empty()) LOG("animation ERR: frame '%s' is not a number.", word.c_str());
      LOG("Usage: animation <motion> frame <framenum>");
      return -1;
    }
    // A whole number outside the motion's range prints nothing and still answers 0; only a missing
    // or unreadable number is an error.
    if (frame < 0 || frame >= motion->frames()) return 0;
    LOG("Motion %s frame %d:", motionName.c_str(), frame);
    std::string line;
    const float* values = motion->posture(frame);
    for (int i = 0; i < motion->posture_size(); i++) {
      // Each value is followed by a blank, the last one included, so the line ends with one.
      line += formatNumber(values[i], std::chars_format::general);
      line += ' ';
    }
    LOG("%s", line.c_str());
    return 0;
  }
  if (operation == "scale") return animationFactor(args, *motion, "scale", &AvMotion::scale);
  if (operation == "retime") return animationFactor(args, *motion, "retime", &AvMotion::retime);
  if (operation == "translate") {
    return animationOffset(args, *motion, "translate", &AvMotion::translate);
  }
  if (operation == "rotate") return animationOffset(args, *motion, "rotate", &AvMotion::rotate);
  logAnimationUsage(true);
  return -1;
}

void registerMotionInfoCommands(AvCommandManager& manager) {
  manager.insert("check", checkCommand);
  manager.insert("adjustmotion", adjustMotionCommand);
  manager.insert("syncpoint", syncPointCommand);
  manager.insert("resetanimation", resetAnimationCommand);
  manager.insert("animation", animationCommand);
}
