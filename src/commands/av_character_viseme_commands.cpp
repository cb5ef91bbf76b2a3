/*
 * Controls a character's lip sync: its settings, visemes started at the current scene time, and
 * the weight factors of its face definition. The "viseme" handler takes two words, tries the first
 * as a setting and otherwise treats it as a viseme name, with the second word choosing between a
 * curve, a trapezoid and a plain weight. The helpers for those forms parse all their numbers
 * before they call the character, so a bad value starts nothing. "visemeweight" works on the face
 * definition alone and starts no track.
 */
#include "commands/av_character_viseme_commands.h"

#include <string>
#include <vector>

#include "commands/av_command_manager.h"
#include "commands/gm_arg_buffer.h"
#include "commands/gm_arg_number.h"
#include "controllers/av_face_definition.h"
#include "controllers/me_ct_channel_writer.h"
#include "controllers/me_ct_scheduler2.h"
#include "gm/bool_attribute.h"
#include "gm/double_attribute.h"
#include "gm/kcom_log.h"
#include "scene/av_character.h"
#include "scene/av_scene.h"

namespace {

// Trapezoid ramps when the line gives none, in seconds.
const float kDefaultRamp = 0.1f;

// The settings the speech side reads as character attributes are set through them, so the
// attribute and the character's copy never disagree.
void setFlagSetting(AvCharacter& character, const char* attribute, bool value,
                    void (AvmCharacter::*setter)(bool)) {
  // The attribute is written only if it exists and is a boolean; a null name skips this step. The
  // setter runs either way, so a character without the attribute still takes the setting.
  if (attribute && dynamic_cast<BoolAttribute*>(character.getAttribute(attribute)))
    character.setBoolAttribute(attribute, value);
  (character.*setter)(value);
}

// "<setting> <seconds or factor>": false, with a log line, for a missing word or one that is
// no number.
bool readSettingValue(const AvCharacter& character, const char* setting, const std::string& word,
                      float& value) {
  if (gmParseArgFloat(word, value)) return true;
  LOG("char %s viseme %s ERR: '%s' is not a number. Use: char %s viseme %s <value>",
      character.getName().c_str(), setting, word.c_str(), character.getName().c_str(), setting);
  return false;
}

// "plateau" and "diphone": no word reports, "on" and "off" switch (any case).
int onOffSetting(AvCharacter& character, const std::string& word, const char* label,
                 bool current, const char* attribute, void (AvmCharacter::*setter)(bool)) {
  const char* name = character.getName().c_str();
  if (word.empty()) {
    LOG("Character %s %s setting is %s", name, label, current ? "on" : "off");
    return 0;
  }
  const bool on = gmArgEqualsIgnoringCase(word, "on");
  // Anything but the two words is refused and not read as off: "ON" switches on, while "1" gets
  // the usage line and changes nothing.
  if (!on && !gmArgEqualsIgnoringCase(word, "off")) {
    LOG("use: char %s %s <on|off>", name, label);
    return -1;
  }
  setFlagSetting(character, attribute, on, setter);
  LOG("Character %s %s setting is now %s.", name, label, on ? "on" : "off");
  return 0;
}

// Weight tracks go; the curves and trapezoids of speech keep playing.
void removeWeightTracks(AvCharacter& character) {
  MeCtScheduler2* head = character.getHeadScheduler();
  if (!head) {
    LOG("No scheduler available");
    return;
  }
  // The tracks are gathered first and removed in one call, because removing them inside the loop
  // would change the list being walked.
  MeCtScheduler2::TrackVector writers;
  // The controller's type is what marks a weight track; other tracks on the head scheduler stay.
  for (const MeCtScheduler2::TrackPtr& track : head->tracks())
    if (dynamic_cast<MeCtChannelWriter*>(track->animation_ct())) writers.push_back(track);
  head->remove_tracks(writers);
  LOG("Removed %d visemes/Action Units", int(writers.size()));
}

int visemeCurve(AvCharacter& character, const std::string& viseme, gmArgBuffer& args,
                const std::string& context, double now) {
  const std::string countWord = args.read_token();
  int keyCount = 0;
  // A word that is no number gets its own message. A missing word leaves the count at 0 and is
  // caught by the next check.
  if (!countWord.empty() && !gmParseArgInt(countWord, keyCount)) {
    LOG("%s ERR: key count '%s' is not a whole number.", context.c_str(), countWord.c_str());
    return -1;
  }
  // This also keeps zero out of the remainder and division below.
  if (keyCount <= 0) {
    LOG("Viseme data is missing");
    return -1;
  }
  // The values per key follow from the count: six values for 3 keys make 2 each. Six values for 4
  // keys leave a remainder, and three values for 3 keys give only 1 each; both are malformed.
  const int valueCount = args.calc_num_tokens();
  // Every key needs its time and its weight.
  if (valueCount % keyCount != 0 || valueCount / keyCount < 2) {
    LOG("Viseme data is malformed");
    return -1;
  }
  std::vector<float> values(size_t(valueCount), 0.0f);
  for (float& value : values)
    if (!gmReadArgFloat(args, context, "curve value", value)) return -1;
  // The values go over as one flat run with its shape beside it, for example 3 keys of 2 values.
  character.setVisemeCurve(viseme.c_str(), values.data(), keyCount, valueCount / keyCount, 0.0f,
                           0.0f, now);
  return 0;
}

int visemeTrapezoid(AvCharacter& character, const std::string& viseme, gmArgBuffer& args,
                    const std::string& context, double now) {
  float weight = 0.0f, duration = 0.0f;
  float rampIn = kDefaultRamp, rampOut = kDefaultRamp;
  if (!gmReadArgFloat(args, context, "weight", weight) ||
      !gmReadArgFloat(args, context, "duration", duration))
    return -1;
  // The ramps are optional from the right: "trap 1 2 0.3" ramps in over 0.3 seconds and keeps 0.1
  // for the way out.
  if (args.calc_num_tokens() > 0 && !gmReadArgFloat(args, context, "ramp-in", rampIn)) return -1;
  if (args.calc_num_tokens() > 0 && !gmReadArgFloat(args, context, "ramp-out", rampOut))
    return -1;
  character.setVisemeBlendRamp(viseme.c_str(), now, weight, duration, rampIn, rampOut);
  return 0;
}

int visemeWeight(AvCharacter& character, const std::string& viseme, const std::string& weightWord,
                 gmArgBuffer& args, const std::string& context, double now) {
  float weight = 0.0f;
  // The weight comes as a word because the caller had to read it to choose the form. A missing
  // weight arrives empty and fails here.
  if (!gmParseArgFloat(weightWord, weight)) {
    LOG("%s ERR: weight '%s' is not a number.", context.c_str(), weightWord.c_str());
    return -1;
  }
  // With no blend time given, 0 is passed on.
  float blendTime = 0.0f;
  if (args.calc_num_tokens() > 0 && !gmReadArgFloat(args, context, "blend time", blendTime))
    return -1;
  character.setViseme(viseme.c_str(), weight, blendTime, now);
  return 0;
}

}  // namespace

int characterViseme(AvCharacter& character, gmArgBuffer& args, AvCommandManager* manager, bool) {
  // Both words are read before the first decides: "MINVISEMETIME 0.1" is a viseme's weight.
  const std::string first = args.read_token();
  // From here the buffer stands at the third word, which is where the three viseme helpers start
  // reading: the key count after "curve", the weight after "trap", the blend time after a plain
  // weight.
  const std::string second = args.read_token();
  const std::string& name = character.getName();
  auto setting = [&](const char* keyword) { return gmArgEqualsIgnoringCase(first, keyword); };

  if (setting("curveon") || setting("curveoff")) {
    // The comparison doubles as the new value: true for "curveon" and false for "curveoff".
    setFlagSetting(character, "visemecurve", setting("curveon"), &AvmCharacter::setUseVisemeCurves);
    return 0;
  }
  if (setting("reset")) {
    removeWeightTracks(character);
    return 0;
  }
  if (setting("timedelay") || setting("sounddelay") || setting("magnitude")) {
    float value = 0.0f;
    if (!readSettingValue(character, first.c_str(), second, value)) return -1;
    if (setting("timedelay")) {
      // As with the flags, the attribute is written only if it exists with the right type, and the
      // character's own value is set in either case.
      if (dynamic_cast<DoubleAttribute*>(character.getAttribute("visemetimedelay")))
        character.setDoubleAttribute("visemetimedelay", value);
      character.setVisemeTimeOffset(value);
    } else if (setting("sounddelay")) {
      character.setSoundDelay(value);
    } else {
      character.setVisemeMagnitude(value);
    }
    return 0;
  }
  if (setting("plateau"))
    return onOffSetting(character, second, "viseme plateau", character.isVisemePlateau(), nullptr,
                        &AvmCharacter::setVisemePlateau);
  if (setting("diphone"))
    return onOffSetting(character, second, "diphone", character.isUseDiphone(), "useDiphone",
                        &AvmCharacter::setUseDiphone);
  if (first == "minvisemetime") {
    if (second.empty()) {
      LOG("Character %s min viseme time is %f", name.c_str(), double(character.getMinVisemeTime()));
      return 0;
    }
    float seconds = 0.0f;
    if (!readSettingValue(character, "minvisemetime", second, seconds)) return -1;
    character.setMinVisemeTime(seconds);
    return 0;
  }
  if (first == "clear") {
    // Here the scheduler's whole track list is removed, speech curves and trapezoids included,
    // which "reset" would keep. Without a head scheduler there is nothing to clear and the command
    // succeeds.
    if (MeCtScheduler2* head = character.getHeadScheduler()) head->remove_tracks(head->tracks());
    return 0;
  }

  if (first.empty()) {
    LOG("Use: char %s viseme <viseme name> <weight> [<blend time>] | trap <weight> <duration> "
        "[<ramp-in> [<ramp-out>]] | curve <number of keys> <curve information>",
        name.c_str());
    return -1;
  }
  // A viseme the face does not know is the character's to decide on.
  const std::string context = "char " + name + " viseme " + first;
  // Read once and passed down. During a sequence pass it is the time of that pass, so visemes
  // started by commands of the same pass share one start time.
  const double now = AvCommandManager::sceneTimeOf(manager);
  // This word is matched as written, whereas "trap" is accepted in any case. What matches neither
  // is parsed as a weight.
  if (second == "curve") return visemeCurve(character, first, args, context, now);
  if (gmArgEqualsIgnoringCase(second, "trap"))
    return visemeTrapezoid(character, first, args, context, now);
  return visemeWeight(character, first, second, args, context, now);
}

int characterVisemeWeight(AvCharacter& character, gmArgBuffer& args, AvCommandManager*, bool) {
  const char* name = character.getName().c_str();
  AvFaceDefinition* face = character.getFaceDefinition();
  if (!face) {
    LOG("Character %s does not have any visemes defined.", name);
    return -1;
  }
  // The number of words picks the form before any is read: none lists, one queries, two set.
  const int count = args.calc_num_tokens();
  if (count == 0) {
    for (const auto& entry : face->visemes())
      LOG("%s %f", entry.first.c_str(), double(entry.second.weight));
    return 0;
  }
  if (count > 2) {
    LOG("Usage:\nchar %s visemeweight\nchar %s visemeweight <visemename>\nchar %s visemeweight "
        "<visemename> <weight>",
        name, name, name);
    return -1;
  }
  const std::string viseme = args.read_token();
  float weight = 0.0f;
  // The weight is parsed before the name is looked up, so a bad number ends the command even for
  // an unknown viseme.
  if (count == 2 && !gmReadArgFloat(args, std::string("char ") + name + " visemeweight", "weight",
                                    weight))
    return -1;
  // The star is a wildcard only together with a weight; alone it is looked up like any other name.
  if (count == 2 && viseme == "*") {
    // The names come from the definition itself, so the check for unknown visemes below is not
    // needed here.
    for (const auto& entry : face->visemes()) face->setVisemeWeight(entry.first, weight);
    LOG("Set all visemes to weight %f", double(weight));
    return 0;
  }
  if (!face->hasViseme(viseme)) {
    LOG("Character %s does not have viseme %s defined.", name, viseme.c_str());
    return -1;
  }
  if (count == 2) face->setVisemeWeight(viseme, weight);
  // Shared by the query and the set form. The weight is read back from the definition, so the line
  // shows what it now holds and not merely what was typed.
  LOG("%s %f", viseme.c_str(), double(face->getVisemeWeight(viseme)));
  return 0;
}
