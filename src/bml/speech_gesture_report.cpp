/*
 * Gathers, for a block with speech, which wrist moves faster in each grouped gesture and when its
 * groups with nods start, and passes the lists to the character's Hesk. speechRequestProcess takes
 * one report time t0, appends gesture entries in block order, then head entries by group. Each
 * append adds one item to all five lists, so equal indexes keep describing the same entry.
 */
#include "bml/speech_gesture_report.h"

#include <map>
#include <sstream>

#include "bml/bml_request.h"
#include "bml/controller_request.h"
#include "bml/gesture_request.h"
#include "gm/gm_number_text.h"
#include "scene/av_character.h"
#include "scene/av_scene.h"
#include "scene/av_simulation_manager.h"
#include "scene/hesk.h"
#include "skeleton/av_joint.h"
#include "skeleton/av_motion.h"
#include "skeleton/av_skeleton.h"
#include "synthesis/me_ct_motion.h"

namespace BML {

namespace {

std::string streamText(float value) {
  std::ostringstream out;
  gm_classic_numbers(out);
  out << value;
  return out.str();
}

float standardTimeRelative(BehaviorRequest& behavior, int k, float t0) {
  return float(behavior.getSyncPoints().standardTime(k)) - t0;
}

}  // namespace

bool appendGestureEntry(AvCharacter& character, const std::string& group, float relativeReady,
                        AvMotion& motion, SpeechGestureReport& report) {
  AvSkeleton* skeleton = character.getSkeleton();
  AvJoint* left = skeleton ? skeleton->getJointByName("l_wrist") : nullptr;
  AvJoint* right = skeleton ? skeleton->getJointByName("r_wrist") : nullptr;
  // All checks come before the first push_back, so a refusal cannot leave the lists with unequal
  // lengths.
  if (!left || !right || group.empty()) return false;
  report.names.push_back(group);
  report.types.push_back("gesture");
  report.times.push_back(relativeReady);
  // Binding comes before the speed queries, which take joints of this skeleton.
  motion.connect(skeleton);
  const float l = motion.getJointSpeed(left, float(motion.getTimeStart()), float(motion.getTimeStop()));
  const float r = motion.getJointSpeed(right, float(motion.getTimeStart()), float(motion.getTimeStop()));
  // Speeds of 0.8 left and 0.5 right give the target ending ":l_wrist" and the value "0.8"; 0.5 on
  // both sides picks the right wrist.
  const bool leftFaster = r < l;
  report.targets.push_back(character.getName() + (leftFaster ? ":l_wrist" : ":r_wrist"));
  report.values.push_back(streamText(leftFaster ? l : r));
  return true;
}

void appendHeadEntries(const std::vector<BehaviorRequestPtr>& behaviors, float t0,
                       SpeechGestureReport& report) {
  // The raw pointers borrow from behaviors, which keeps the objects alive for the whole call.
  std::map<std::string, std::vector<BehaviorRequest*>> groups;
  for (const BehaviorRequestPtr& behavior : behaviors)
    if (behavior && !behavior->getGroup().empty())
      groups[behavior->getGroup()].push_back(behavior.get());
  for (const auto& [group, members] : groups) {
    // The first start stands until a later one is earlier; a start before t0 gives way to the
    // next behaviour's, whatever it is.
    float earliest = -1.0f;
    bool nods = false;
    for (BehaviorRequest* behavior : members) {
      const float start = standardTimeRelative(*behavior, 0, t0);
      if (earliest < 0 || start <= earliest) earliest = start;
      if (dynamic_cast<NodRequest*>(behavior)) nods = true;
    }
    // Every member of the group counts towards the time, but without a nod the group gives no
    // entry.
    if (!nods) continue;
    report.names.push_back(group);
    report.types.push_back("head");
    report.times.push_back(earliest);
    report.targets.emplace_back();
    report.values.emplace_back();
  }
}

void BmlRequest::speechRequestProcess() {
  if (!speech_request) return;
  AvScene* scene = AvScene::peekScene();
  AvSimulationManager* simulation = scene ? scene->getSimulationManager() : nullptr;
  const float t0 = simulation ? float(simulation->getTime()) : 0.0f;
  SpeechGestureReport report;
  AvCharacter* character = scene ? scene->getCharacter(actorId) : nullptr;
  // The id must still lead to the block's own actor; otherwise nothing is reported.
  if (character != actor || !character) return;
  // Gesture entries in block order; a filtered gesture never plays, so it is not reported.
  for (const BehaviorRequestPtr& behavior : behaviors) {
    auto* gesture = dynamic_cast<GestureRequest*>(behavior.get());
    if (!gesture || gesture->filtered) continue;
    MeCtMotion* controller = gesture->getMotionController();
    // A gesture without a controller, or whose motion is not an AvMotion, has no joint speeds to
    // compare and is left out.
    auto* motion = controller ? dynamic_cast<AvMotion*>(controller->motion()) : nullptr;
    if (!motion) continue;
    appendGestureEntry(*character, gesture->getGroup(), standardTimeRelative(*gesture, 1, t0),
                       *motion, report);
  }
  appendHeadEntries(behaviors, t0, report);
  // The call is made even when no entry was added, with five empty lists.
  if (Hesk* hesk = character->getHesk())
    hesk->executeSpeechRequest(report.names, report.types, report.times, report.targets,
                               report.values);
}

}  // namespace BML
