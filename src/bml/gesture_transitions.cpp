// The block's gesture transition pass: consecutive gestures are joined, the hands travelling
// from one to the next at the gestures' own speed, or the lower-priority one of a pair that
// cannot be joined is dropped.
#include <cmath>

#include "bml/bml_request.h"
#include "bml/gesture_request.h"
#include "gm/gm_vec.h"
#include "gm/kcom_log.h"
#include "scene/av_character.h"
#include "scene/av_scene.h"
#include "skeleton/av_asset_manager.h"
#include "skeleton/av_joint.h"
#include "skeleton/av_motion.h"
#include "skeleton/av_skeleton.h"
#include "synthesis/me_ct_motion.h"

namespace BML {

namespace {

// What the pass reads of a motion, measured on the actor's skeleton.
struct WristMotion {
  // Wrist positions at the two points where gestures are joined: the pass measures how far a hand
  // travels from one motion's stroke end to the next motion's stroke start.
  GmVec leftAtStrokeEnd, rightAtStrokeEnd;
  GmVec leftAtStrokeStart, rightAtStrokeStart;
  float leftSpeed = 0, rightSpeed = 0;              // over the whole motion
  float leftStrokeSpeed = 0, rightStrokeSpeed = 0;  // from stroke start to stroke end
};

// Connects the motion to the skeleton just for these queries and disconnects it before returning,
// so the joint queries must stay between the two calls. The times are the motion's own, not the
// block's sync times. Without a motion or skeleton the speeds stay 0, which the caller treats as
// hands that are not moving.
WristMotion measure(AvMotion* motion, AvSkeleton* skeleton, AvJoint* left, AvJoint* right) {
  WristMotion m;
  if (!motion || !skeleton) return m;
  motion->connect(skeleton);
  const double start = motion->getTimeStart(), end = motion->getTimeStop();
  const double strokeStart = motion->getTimeStrokeStart(), strokeEnd = motion->getTimeStrokeEnd();
  m.leftAtStrokeEnd = motion->getJointPosition(left, strokeEnd);
  m.rightAtStrokeEnd = motion->getJointPosition(right, strokeEnd);
  m.leftAtStrokeStart = motion->getJointPosition(left, strokeStart);
  m.rightAtStrokeStart = motion->getJointPosition(right, strokeStart);
  m.leftSpeed = motion->getJointSpeed(left, start, end);
  m.rightSpeed = motion->getJointSpeed(right, start, end);
  m.leftStrokeSpeed = motion->getJointSpeed(left, strokeStart, strokeEnd);
  m.rightStrokeSpeed = motion->getJointSpeed(right, strokeStart, strokeEnd);
  motion->disconnect();
  return m;
}

// Null when the gesture has no controller or the controller's motion is not an AvMotion; measure()
// accepts that null.
AvMotion* motionOf(const GestureRequest& gesture) {
  MeCtMotion* controller = gesture.getMotionController();
  return controller ? dynamic_cast<AvMotion*>(controller->motion()) : nullptr;
}

std::string nameOf(const GestureRequest& gesture) {
  return gesture.getController() ? gesture.getController()->getName() : std::string();
}

double timeOf(GestureRequest& gesture, int k) { return gesture.getSyncPoints().standardTime(k); }

// Writes through the shared sync point, so the gesture's schedule changes in place; a gesture
// lacking that point is left as it is.
void setTime(GestureRequest& gesture, int k, double time) {
  if (SyncPointPtr sync = gesture.getSyncPoints().standard(k)) sync->time = time;
}

float distance(const GmVec& a, const GmVec& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Indices of the standard sync points as timeOf() and setTime() take them, in the order in which
// they should fall in time.
enum { Start = 0, Ready = 1, StrokeStart = 2, Stroke = 3, StrokeEnd = 4, Relax = 5, End = 6 };

}  // namespace

// Walks the gestures in behaviour order and settles each against the nearest earlier one still
// playing. Every pair ends in one of three ways: left alone because there is a gap between them,
// joined by moving sync times, or reduced to one gesture. Changes made for one pair are seen by
// the next, since times and motions are read afresh each round.
void BmlRequest::gestureRequestProcess() {
  AvCharacter* character = actor;
  if (!character || !character->getBoolAttribute("gestureRequest.autoGestureTransition")) return;
  std::vector<std::shared_ptr<GestureRequest>> gestures;
  for (const BehaviorRequestPtr& behavior : behaviors)
    if (auto gesture = std::dynamic_pointer_cast<GestureRequest>(behavior))
      gestures.push_back(gesture);
  if (gestures.size() < 2) return;
  AvSkeleton* skeleton = character->getSkeleton();
  AvJoint* left = skeleton ? skeleton->getJointByName("l_wrist") : nullptr;
  AvJoint* right = skeleton ? skeleton->getJointByName("r_wrist") : nullptr;
  const bool logging = character->getBoolAttribute("gestureRequest.gestureLog");
  const bool matchHands = character->getBoolAttribute("gestureRequest.matchingHandness");
  const bool toStrokeAllowed =
      character->getBoolAttribute("gestureRequest.enableTransitionToStroke");
  const bool matchSpeed = character->getBoolAttribute("gestureRequest.matchingSpeed");
  const double speedThreshold =
      character->getDoubleAttribute("gestureRequest.gestureSpeedThreshold");
  const double active = character->getDoubleAttribute("gestureRequest.gestureWristActiveThreshold");
  AvAssetManager* assets = AvScene::getScene()->getAssetManager();

  for (size_t i = 0; i < gestures.size(); ++i) {
    GestureRequest& current = *gestures[i];
    if (logging) {
      LOG("...");
      LOG("Processing %s", nameOf(current).c_str());
    }
    if (i == 0) continue;
    GestureRequest* previous = nullptr;
    // Skips gestures dropped in earlier rounds: if B lost against A, C is compared with A.
    for (size_t j = i; j-- > 0;)
      if (!gestures[j]->filtered) {
        previous = gestures[j].get();
        break;
      }
    if (!previous) continue;
    // A real gap needs no joining. Gestures that touch exactly, with end equal to start, still go
    // on to be joined.
    if (timeOf(*previous, End) < timeOf(current, Start)) continue;

    // The time the hands have between the previous relax and the current stroke start: a relax at
    // 2.0 and a stroke start at 2.6 leave 0.6.
    double transition = timeOf(current, StrokeStart) - timeOf(*previous, Relax);
    bool toStroke = false;
    if (transition <= 0 && toStrokeAllowed) {
      toStroke = true;
      // Gives up the stroke's lead-in to gain time: with the relax at 2.0, a stroke start at 1.8
      // leaves nothing, but a stroke at 2.4 leaves 0.4.
      transition = timeOf(current, Stroke) - timeOf(*previous, Relax);
      if (logging) LOG("Transition directly to stroke");
    }
    const char* filterReason = nullptr;
    // The large starting differences let the first usable candidate win; the distances and speeds
    // belong to whichever candidate is best so far.
    double minL = 100000, minR = 100000, dL = 0, dR = 0, lSpd = 0, rSpd = 0;
    // Also keeps the divisions by transition below from meeting zero or a negative time.
    if (transition <= 0) {
      filterReason = "previous relax is later than current stroke start";
    } else {
      const WristMotion before = measure(motionOf(*previous), skeleton, left, right);
      AvMotion* best = nullptr;
      // Empty for a named animation, so such a gesture falls through to the branch that keeps its
      // own motion.
      for (const std::string& name : current.gestureList) {
        AvMotion* candidate = assets ? assets->getMotion(name) : nullptr;
        if (!candidate) continue;
        if (logging) LOG("Motion in list: %s", name.c_str());
        const WristMotion next = measure(candidate, skeleton, left, right);
        if (matchHands) {
          const bool previousActive = before.leftSpeed > active || before.rightSpeed > active;
          const bool candidateActive = next.leftSpeed > active || next.rightSpeed > active;
          const bool leftShared = before.leftSpeed > active && next.leftSpeed > active;
          const bool rightShared = before.rightSpeed > active && next.rightSpeed > active;
          if (logging)
            LOG("PrevMotion: %f, %f CurrMotion: %f, %f", double(before.leftSpeed),
                double(before.rightSpeed), double(next.leftSpeed), double(next.rightSpeed));
          // Rejects a candidate only when both motions use a hand and have none in common. With a
          // threshold of 10, wrist speeds of 30 and 2 before and 1 and 25 after are rejected; a
          // candidate with both wrists below 10 passes.
          if (previousActive && candidateActive && !leftShared && !rightShared) {
            if (logging) LOG("Motion Filtered");
            continue;
          }
        }
        const double distL = distance(before.leftAtStrokeEnd, next.leftAtStrokeStart);
        const double distR = distance(before.rightAtStrokeEnd, next.rightAtStrokeStart);
        // Positive when the stroke is faster than the journey to it needs to be: 30 units in 0.6 s
        // is 50 per second, so a stroke speed of 60 gives 10. Negative means the hand would have
        // to hurry.
        const double diffL = next.leftStrokeSpeed - distL / transition;
        const double diffR = next.rightStrokeSpeed - distR / transition;
        if (logging)
          LOG("lSpd: %f, rSpd: %f, transLSpd: %f, transRSpd: %f, diffL: %f, diffR: %f",
              double(next.leftStrokeSpeed), double(next.rightStrokeSpeed), distL / transition,
              distR / transition, diffL, diffR);
        // Both hands must come strictly closer to a match. A candidate that improves one and
        // worsens the other does not replace the best, and a tie keeps the earlier name in the
        // list.
        if (std::fabs(diffL) < std::fabs(minL) && std::fabs(diffR) < std::fabs(minR)) {
          best = candidate;
          minL = diffL;
          minR = diffR;
          dL = distL;
          dR = distR;
          lSpd = next.leftStrokeSpeed;
          rSpd = next.rightStrokeSpeed;
        }
      }
      MeCtMotion* controller = current.getMotionController();
      if (best) {
        AvMotion* own = motionOf(current);
        if (controller && own != best) {
          if (logging)
            LOG("gestureRequestProcess: after calculating the closest gesture, changing from %s "
                "to %s",
                own ? own->getName().c_str() : "", best->getName().c_str());
          // Rebinding comes before the speed test, so the new motion stays even if the pair then
          // fails it and the previous gesture is the one dropped.
          bindGestureMotion(controller, best, character, this);
        }
      } else {
        // With no usable candidate the gesture keeps its motion. Zero differences pass any
        // positive speed threshold and lead to the plain join below, without speed matching.
        minL = minR = dL = dR = 0;
        const WristMotion own = measure(motionOf(current), skeleton, left, right);
        lSpd = own.leftStrokeSpeed;
        rSpd = own.rightStrokeSpeed;
      }
      if (logging) {
        LOG("gestureRequestProcess: transition from %s to %s", nameOf(*previous).c_str(),
            nameOf(current).c_str());
        LOG("minSpeedDiffL: %f, minSpeedDiffR: %f", minL, minR);
      }
      // Either hand can fail the pair, whether it is too fast or too slow for the gap, as the sign
      // is ignored here.
      if (!(std::fabs(minL) < speedThreshold && std::fabs(minR) < speedThreshold))
        filterReason = "blending time too short";
    }

    if (!filterReason) {
      const int target = toStroke ? Stroke : StrokeStart;
      // When a hand has no speed to spare, or matching is off, the whole gap is used. Target minus
      // transition is exactly the previous relax, so a current start of 1.7 moves to a relax at
      // 2.0; a start already at or after the relax is left alone.
      if (minL <= 0 || minR <= 0 || !matchSpeed) {
        if (timeOf(*previous, Relax) > timeOf(current, Start)) {
          const double start = timeOf(current, target) - transition;
          setTime(current, Start, start);
          setTime(current, Ready, start);
          // Stroke start joins the new start, so the hands go straight to the stroke.
          if (toStroke) setTime(current, StrokeStart, start);
        }
      } else {
        // Both hands could arrive early, so the journey is shortened to stroke speed. Distances of
        // 30 and 20 at speeds of 60 and 50 need 0.5 and 0.4 s, averaging 0.45. A hand at or below
        // the active threshold is left out, and with neither active the desired time is 0.
        const bool haveL = lSpd > active, haveR = rSpd > active;
        const double desiredL = haveL ? dL / lSpd : 0, desiredR = haveR ? dR / rSpd : 0;
        const double desired = haveL && haveR ? (desiredL + desiredR) / 2
                               : haveL        ? desiredL
                               : haveR        ? desiredR
                                              : 0.0;
        float delay = 0;
        // Positive differences mean each distance divided by its speed is below transition, so
        // this branch is the expected one. With 0.6 available and 0.45 desired, the delay is 0.15:
        // relax moves from 2.0 to 2.15, and the current start becomes 2.6 - 0.45, also 2.15.
        if (transition > desired) {
          delay = float(transition - desired);
          setTime(*previous, Relax, timeOf(*previous, Relax) + delay);
          // The end moves by the same delay, which keeps the length of the previous gesture's
          // relax phase.
          setTime(*previous, End, timeOf(*previous, End) + delay);
          const double start = double(float(timeOf(current, target))) - desired;
          setTime(current, Start, start);
          setTime(current, Ready, start);
          if (toStroke) setTime(current, StrokeStart, start);
        } else {
          LOG("gestureRequestProcess: ERROR blend time is shorter than desired transition time, "
              "should not happen.");
        }
        if (logging) {
          LOG("gestureRequestProcess: desiredRelaxTimeL: %f, desiredRelaxTimeR: %f, actual "
              "desiredRelaxTime: %f (local)",
              desiredL, desiredR, desired);
          LOG("gestureRequestProcess: desired transition speed %f is lower than current gesture "
              "speed %f (l_wrist)",
              dL / transition, lSpd);
          LOG("gestureRequestProcess: previous gesture %s relax time is being delayed by %f",
              nameOf(*previous).c_str(), double(delay));
        }
      }
      continue;
    }
    if (logging) LOG("gestureRequestProcess: filter reason -> %s", filterReason);
    // On equal priority the current gesture goes and the earlier one stays. Neither gesture's
    // times are changed for a dropped pair.
    GestureRequest& dropped = previous->priority < current.priority ? *previous : current;
    dropped.filtered = true;
    LOG("gestureRequestProcess: filter gesture %s", nameOf(dropped).c_str());
  }

  if (!logging) return;
  // Lists filtered gestures too, with their final times; the order check only logs and corrects
  // nothing.
  for (const auto& gesture : gestures) {
    LOG("Gesture %s's timing: %f, %f, %f, %f, %f, %f, %f", nameOf(*gesture).c_str(),
        timeOf(*gesture, Start), timeOf(*gesture, Ready), timeOf(*gesture, StrokeStart),
        timeOf(*gesture, Stroke), timeOf(*gesture, StrokeEnd), timeOf(*gesture, Relax),
        timeOf(*gesture, End));
    if (timeOf(*gesture, Ready) > timeOf(*gesture, StrokeStart))
      LOG("gestureRequestProcess: should not be here, ready time is bigger than stroke start!");
  }
}

}  // namespace BML
