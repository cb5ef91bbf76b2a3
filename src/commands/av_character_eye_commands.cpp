/*
 * Runs the gaze fade, blink, eyelid and soft-eyes words of a "char" command on one character. A
 * handler fetches the controller it works on from the character, takes its words from the argument
 * buffer in order and hands the numbers to that controller's setters; nothing is kept here between
 * calls. Numbers are parsed before a setter runs, so a failed read leaves the controller as it
 * was. The result is 0 when done, -1 on failure and 1 for a word the handler does not know, which
 * the command manager's sequence pass logs as unhandled.
 */
#include "commands/av_character_eye_commands.h"

#include <string>

#include "commands/av_command_manager.h"
#include "commands/gm_arg_buffer.h"
#include "commands/gm_arg_number.h"
#include "controllers/me_ct_blend.h"
#include "controllers/me_ct_eyelid.h"
#include "controllers/me_ct_eyelid_regulator.h"
#include "controllers/me_ct_gaze.h"
#include "controllers/me_ct_scheduler2.h"
#include "gm/gm_linear_curve.h"
#include "gm/kcom_log.h"
#include "scene/av_character.h"
#include "scene/av_scene.h"

namespace {

// A gaze whose blend curve begins after now has not started yet.
bool hasStarted(const MeCtScheduler2::Track& track, double now) {
  MeCtBlend* blend = track.blending_ct();
  // Without a blend controller there is no start time to compare, so the gaze counts as started.
  if (!blend) return true;
  const gmLinearCurve& curve = blend->get_curve();
  // The key count is tested first because an empty curve has no head to compare; it counts as
  // started too. With a first key at 5.0, the gaze is skipped at time 4.9 and taken from 5.0 on.
  return curve.get_num_keys() == 0 || curve.get_head_param() <= now;
}

void logEyelidForms() {
  static const char* const kLines[] = {
      "char <> eyelid <command>:",
      " eyelid print",
      " eyelid pitch 0|1",
      " eyelid range <upper-min> <upper-max> [<lower-min> <lower-max>]",
      " eyelid close <closed-angle>",
      " eyelid tight <upper-weight> [<lower-weight>]",
      " eyelid delay <upper-delay> [<upper-delay>]",
  };
  for (const char* line : kLines) LOG("%s", line);
}

// The eyelid forms' numbers: "tight" and "delay" take a missing first value as 0.
bool readLidValue(gmArgBuffer& args, const std::string& context, float& value) {
  // An absent word yields 0 without going through the reader, so "eyelid tight" alone succeeds,
  // while a word that is there must be a number.
  if (args.calc_num_tokens() == 0) {
    value = 0.0f;
    return true;
  }
  return gmReadArgFloat(args, context, "value", value);
}

int eyelidPitch(MeCtEyeLidRegulator& regulator, gmArgBuffer& args, const std::string& context) {
  if (args.calc_num_tokens() == 0) {
    LOG("MeCtEyeLidRegulator: pitch tracking %s",
        regulator.pitch_tracking() ? "ENABLED" : "DISABLED");
    return 0;
  }
  // Any whole number but 0 switches tracking on, so 2 acts like 1.
  int on = 0;
  if (!gmReadArgInt(args, context, "switch", on)) return -1;
  // Switching it off also clears the offsets the eyes' pitch gave the lids.
  regulator.set_pitch_tracking(on != 0);
  return 0;
}

int eyelidRange(MeCtEyeLidRegulator& regulator, gmArgBuffer& args, const std::string& context,
                int count) {
  if (count < 2) {
    LOG("Use: %s <upper-min> <upper-max> [<lower-min> <lower-max>]", context.c_str());
    return -1;
  }
  float upper[2] = {0.0f, 0.0f};
  float lower[2] = {0.0f, 0.0f};
  // All values are read before any is set: a bad one changes nothing.
  for (float& value : upper)
    if (!gmReadArgFloat(args, context, "angle", value)) return -1;
  // The lower pair needs both its values: with three words only the upper range is read and set,
  // and the lower one keeps its present limits.
  if (count >= 4)
    for (float& value : lower)
      if (!gmReadArgFloat(args, context, "angle", value)) return -1;
  regulator.set_upper_range(upper[0], upper[1]);
  if (count >= 4) regulator.set_lower_range(lower[0], lower[1]);
  return 0;
}

// "tight" and "delay": the upper value, and the lower one when a second is given.
int eyelidPair(gmArgBuffer& args, const std::string& context, int count,
               void (MeCtEyeLidRegulator::*setUpper)(float),
               void (MeCtEyeLidRegulator::*setLower)(float), MeCtEyeLidRegulator& regulator) {
  float upper = 0.0f, lower = 0.0f;
  if (!readLidValue(args, context, upper)) return -1;
  // Both values are parsed before either setter runs. "tight 0.5" sets the upper lid alone and
  // leaves the lower as it is; "tight 0.5 0.2" sets both; a bad second value sets neither.
  if (count >= 2 && !gmReadArgFloat(args, context, "value", lower)) return -1;
  (regulator.*setUpper)(upper);
  if (count >= 2) (regulator.*setLower)(lower);
  return 0;
}

void logSoftEyes(const AvCharacter& character, const MeCtEyeLid& eyelid) {
  LOG("softeyes params: %s", character.isSoftEyes() ? "ENABLED" : "DISABLED");
  // The weights are logged lower lid first, the order in which the "weight" form below lists them.
  LOG(" eyelid weight: { %f, %f }", double(eyelid.lower_lid_weight()),
      double(eyelid.upper_lid_weight()));
  LOG(" eyelid upper trans: { %f, %f }", double(eyelid.upper_lid_low()),
      double(eyelid.upper_lid_high()));
  LOG(" eyelid lower trans: { %f, %f }", double(eyelid.lower_lid_low()),
      double(eyelid.lower_lid_high()));
  LOG(" eyeball pitch: { %f, %f }", double(eyelid.pitch_max()), double(eyelid.pitch_min()));
  LOG("commmands:");
  LOG(" char <> softeyes [on|off] ");
  LOG(" char <> softeyes weight <lower> <upper>");
  LOG(" char <> softeyes upperlid|lowerlid|eyepitch <lower-lim> <upper-lim>");
}

}  // namespace

int characterGazeFade(AvCharacter& character, gmArgBuffer& args, AvCommandManager* manager, bool) {
  const std::string direction = args.read_token();
  // An unknown direction is turned down before the scheduler is fetched, so no gaze is touched.
  if (direction != "in" && direction != "out" && direction != "print") return 1;
  float interval = 0.0f;
  // A word after "print" is parsed as well and must be a number, though listing makes no use of
  // it. With none given the interval stays 0.
  if (args.calc_num_tokens() > 0 &&
      !gmReadArgFloat(args, "char " + character.getName() + " gazefade", "interval", interval))
    return -1;
  if (direction == "print") LOG("char '%s' gaze tracks:", character.getName().c_str());
  MeCtScheduler2* gazes = character.getGazeScheduler();
  // No scheduler means there is no gaze to fade, which counts as success; the blink and eyelid
  // handlers treat their missing regulator as a failure.
  if (!gazes) return 0;
  // During a sequence pass this is the time of that pass, otherwise the scene's simulation time. A
  // null manager is allowed and falls back to the scene.
  const double now = AvCommandManager::sceneTimeOf(manager);
  for (const MeCtScheduler2::TrackPtr& track : gazes->tracks()) {
    auto* gaze = dynamic_cast<MeCtGaze*>(track->animation_ct());
    // Tracks driven by other controllers fail the cast and are passed over.
    if (!gaze || !hasStarted(*track, now)) continue;
    if (direction == "print")
      LOG(" %s", gaze->getName().c_str());
    else if (direction == "in")
      gaze->set_fade_in(interval);
    else
      gaze->set_fade_out(interval);
  }
  return 0;
}

int characterBlink(AvCharacter& character, gmArgBuffer&, AvCommandManager*, bool) {
  MeCtEyeLidRegulator* regulator = character.getEyelidRegulator();
  if (!regulator) return -1;
  regulator->blink_now();
  return 0;
}

int characterEyelid(AvCharacter& character, gmArgBuffer& args, AvCommandManager*, bool) {
  MeCtEyeLidRegulator* regulator = character.getEyelidRegulator();
  if (!regulator) return -1;
  const std::string command = args.read_token();
  // The regulator is checked first, so the list of forms appears only for a character that has
  // one.
  if (command.empty()) {
    logEyelidForms();
    return 0;
  }
  // Counted after the command word is taken, so it covers the values alone: "range 0 10" gives 2.
  // It must be taken before the helpers start reading, as each read lowers it.
  const int count = args.calc_num_tokens();
  const std::string context = "char " + character.getName() + " eyelid " + command;
  if (command == "pitch") return eyelidPitch(*regulator, args, context);
  if (command == "range") return eyelidRange(*regulator, args, context, count);
  if (command == "close") {
    if (count < 1) {
      LOG("Use: %s <closed-angle>", context.c_str());
      return -1;
    }
    float angle = 0.0f;
    if (!gmReadArgFloat(args, context, "angle", angle)) return -1;
    regulator->set_close_angle(angle);
    return 0;
  }
  // The setters travel as member pointers, upper first; swapping them would send the first value
  // to the lower lid.
  if (command == "tight")
    return eyelidPair(args, context, count, &MeCtEyeLidRegulator::set_tight_upper,
                      &MeCtEyeLidRegulator::set_tight_lower, *regulator);
  if (command == "delay")
    return eyelidPair(args, context, count, &MeCtEyeLidRegulator::set_delay_upper,
                      &MeCtEyeLidRegulator::set_delay_lower, *regulator);
  if (command == "print") {
    // Only the upper left lid is asked to print.
    regulator->upper_left().print();
    return 0;
  }
  return 1;
}

int characterSoftEyes(AvCharacter& character, gmArgBuffer& args, AvCommandManager*, bool) {
  MeCtEyeLid* eyelid = character.getEyelidController();
  if (!eyelid) {
    LOG("ERROR: AvmCharacter::parse_character_command(..): character \"%s\" has no eyelid_ct.",
        character.getName().c_str());
    return -1;
  }
  const std::string command = args.read_token();
  if (command.empty()) {
    logSoftEyes(character, *eyelid);
    return 0;
  }
  if (command == "on" || command == "off") {
    const bool on = command == "on";
    character.setSoftEyes(on);
    // The character's flag and the controller's ignore switch take the same value. The report
    // reads only the character's flag, so it would say nothing true of the controller if the two
    // were set apart.
    eyelid->setIgnore(on);
    return 0;
  }
  // Other words are turned away before any number is read, which leaves the final else below to
  // mean "eyepitch" alone. A new word must be added both here and in that chain.
  if (command != "weight" && command != "upperlid" && command != "lowerlid" &&
      command != "eyepitch") {
    LOG("AvmCharacter::parse_character_command ERR: command '%s' not recognized",
        command.c_str());
    return 1;
  }
  const std::string context = "char " + character.getName() + " softeyes " + command;
  float a = 0.0f, b = 0.0f;
  // Both values are required, and reading stops at the first that fails, before a setter is
  // called.
  if (!gmReadArgFloat(args, context, "first value", a) ||
      !gmReadArgFloat(args, context, "second value", b))
    return -1;
  if (command == "weight")
    eyelid->set_lid_weights(a, b);
  else if (command == "upperlid")
    eyelid->set_upper_lid_range(a, b);
  else if (command == "lowerlid")
    eyelid->set_lower_lid_range(a, b);
  else
    eyelid->set_eye_pitch_range(a, b);
  return 0;
}
