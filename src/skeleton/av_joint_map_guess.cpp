/*
 * Matches joints to standard names and stores the pairs in the map; the skeleton itself is not
 * renamed. The order of the stages matters: the base yields the hips and spine1, the search from
 * spine1 yields spine3, and spine3's children yield the collars and the neck chain. Arms and legs
 * are then measured as level differences between joints already found, mostly on the left side,
 * with the right side taken as its mirror. Helpers accept a missing joint and pass null on, so a
 * short limb leads to a log line rather than a crash.
 */
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "gm/gm.h"
#include "gm/kcom_log.h"
#include "skeleton/av_joint_map.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/sk_joint.h"

// Guessing the standard joint names of a humanoid skeleton from the shape of its tree (counts of
// children and descendants, depths) and, where the shape cannot decide, fragments of its names.
// The body is walked in a fixed order; up to the wrists a failure ends the guess, later parts
// only log what they cannot find.

namespace {

using Joints = std::vector<SkJoint*>;

// The joint itself is not counted, so a leaf gives 0 and a chain of three joints gives 2 at its
// top.
int countDescendants(const SkJoint* joint) {
  if (!joint) return 0;
  int count = 0;
  for (const SkJoint* c : joint->children()) count += 1 + countDescendants(c);
  return count;
}

int countLetter(char letter, const std::string& name) {
  // The cast keeps characters above 127 from reaching tolower as negative values. The subtraction
  // below relies on ASCII, where the two cases of a letter lie 32 apart.
  const char lower = char(std::tolower(static_cast<unsigned char>(letter)));
  const char upper = char(lower - 32);
  return int(std::count_if(name.begin(), name.end(), [&](char c) { return c == lower || c == upper; }));
}

// A root is level 0 and a missing joint -1, so differences mean something only when both joints
// exist.
int levelOf(const SkJoint* joint) {
  if (!joint) return -1;
  int level = 0;
  for (const SkJoint* j = joint->parent(); j; j = j->parent()) level++;
  return level;
}

SkJoint* parentOf(SkJoint* joint) { return joint ? joint->parent() : nullptr; }

SkJoint* firstChild(SkJoint* joint) {
  return joint && joint->num_children() > 0 ? joint->child(0) : nullptr;
}

void collect(Joints& list, SkJoint* joint) {
  // Parents come before their children, and a first child's whole branch before the second child.
  // Two limbs of the same shape therefore line up index by index, which the arm and leg searches
  // depend on.
  list.push_back(joint);
  for (SkJoint* c : joint->children()) collect(list, c);
}

Joints collectSubtree(SkJoint* joint) {
  Joints list;
  if (joint) collect(list, joint);
  return list;
}

SkJoint* findDeepestJoint(const Joints& list) {
  // A lone joint has no end below it, so it gives null instead of itself.
  if (list.size() < 2) return nullptr;
  SkJoint* deepest = nullptr;
  int level = -1;
  for (SkJoint* j : list) {
    const int l = levelOf(j);
    // Strictly greater, so among equally deep joints the first in list order wins.
    if (l > level) {
      level = l;
      deepest = j;
    }
  }
  return deepest;
}

// Case-insensitive for ASCII letters.
bool nameContains(const SkJoint* joint, const char* fragment) {
  return joint && *fragment && gm_contains(joint->name().c_str(), fragment);
}

bool nameContainsAny(const SkJoint* joint, std::initializer_list<const char*> fragments) {
  for (const char* f : fragments)
    if (nameContains(joint, f)) return true;
  return false;
}

// Left and right are told apart by the letters of the names only: more l's is left, then
// fewer r's is left, else the first is taken as left.
void guessLeftRight(SkJoint* a, SkJoint* b, SkJoint*& left, SkJoint*& right) {
  left = a;
  right = b;
  if (!a || !b) return;
  // Letters the two names share cancel out: l_collar has three l's against two in r_collar, so
  // l_collar is left in whichever order they arrive.
  const int la = countLetter('l', a->name()), lb = countLetter('l', b->name());
  if (la != lb) {
    if (lb > la) std::swap(left, right);
    return;
  }
  const int ra = countLetter('r', a->name()), rb = countLetter('r', b->name());
  if (ra != rb) {
    if (rb < ra) std::swap(left, right);
    return;
  }
  LOG("guessMap: 50 percent chance wrong: %s <=> %s ", a->name().c_str(), b->name().c_str());
}

void setJointMap(const std::string& target, SkJoint* joint, AvJointMap& map, bool verbose) {
  // Callers rely on this check and pass on whatever they found; a missing joint costs a log line
  // and leaves the map as it was.
  if (!joint) {
    LOG("WARNING! guessMap::setJointMap() joint not found! %s ", target.c_str());
    return;
  }
  // A joint with children is not renamed onto a standard name that another joint carries
  // already; a joint already carrying the name maps onto itself.
  SkSkeleton* skeleton = joint->skeleton();
  if (skeleton && skeleton->search_joint(target) && joint->num_children() > 0 &&
      joint->name() != target)
    return;
  // Pairs are keyed by the joint's present name, so a later guess for the same joint replaces the
  // earlier one. The stages below use this to correct themselves, as when a collar turns out to be
  // the shoulder.
  map.setMapping(joint->name(), target);
  if (verbose)
    LOG("%-15s <=> %-20s, %d chd(s), level %d ", target.c_str(), joint->name().c_str(),
        joint->num_children(), levelOf(joint));
}

bool fail(const char* message) {
  LOG("%s", message);
  return false;
}

// Of three children, the two with equal descendant counts form the pair (in child order) and
// the third is the odd one. 0 when all three counts are equal, -1 when no two are.
int pairByDescendants(SkJoint* parent, SkJoint*& first, SkJoint*& second, SkJoint*& odd) {
  // The parent needs at least three children, and just the first three are compared. Counts of 9,
  // 4 and 4 make the second and third child the pair and the first the odd one. Unless the result
  // is 1, the outputs are left untouched.
  SkJoint* c0 = parent->child(0);
  SkJoint* c1 = parent->child(1);
  SkJoint* c2 = parent->child(2);
  const int d0 = countDescendants(c0), d1 = countDescendants(c1), d2 = countDescendants(c2);
  if (d0 == d1 && d1 == d2) return 0;
  if (d0 == d1) {
    first = c0, second = c1, odd = c2;
  } else if (d2 == d0) {
    first = c0, second = c2, odd = c1;
  } else if (d2 == d1) {
    first = c1, second = c2, odd = c0;
  } else {
    return -1;
  }
  return 1;
}

// Of two children, the one with exactly two children holds a pair (its two children) and the
// other continues the chain. 2 when both have two children, 0 when neither has.
int splitTwoChildren(SkJoint* parent, SkJoint*& holder, SkJoint*& other) {
  SkJoint* a = parent->child(0);
  SkJoint* b = parent->child(1);
  // Exactly two is required, so a child with three children counts as not holding a pair. If the
  // first child has two children and the second has one, the first is the holder.
  const bool pa = a->num_children() == 2, pb = b->num_children() == 2;
  if (pa && pb) return 2;
  if (!pa && !pb) return 0;
  holder = pa ? a : b;
  other = pa ? b : a;
  return 1;
}

struct Guess {
  AvJointMap& map;
  bool verbose;
  void set(const char* target, SkJoint* joint) { setJointMap(target, joint, map, verbose); }
  void setPair(const char* left, const char* right, SkJoint* a, SkJoint* b) {
    // Left uninitialised because guessLeftRight assigns both before it looks at its inputs, even
    // when one is null.
    SkJoint *l, *r;
    guessLeftRight(a, b, l, r);
    set(left, l);
    set(right, r);
  }
};

struct Finger {
  const char* name;
  // The list only points at its words. Brace initialisation of the table below extends their
  // arrays to the table's own lifetime, which a Finger filled by assignment would not get.
  std::initializer_list<const char*> words;
};

// Fragments are searched anywhere in a name, so a new one must not occur in the names of other
// fingers. The row order matters too, since mapFingers stores each root under its row's index.
const Finger kFingers[] = {
    {"thumb", {"thumb", "pollex", "finger0"}},
    {"index", {"index", "pointer", "forefinger", "finger1"}},
    {"middle", {"middle", "medius", "mid", "finger2"}},
    {"ring", {"ring", "fourth", "finger3"}},
    {"pinky", {"pinky", "little", "finger4"}},
};

void mapFingers(Guess& guess, SkJoint* wrist, const char* side) {
  SkJoint* roots[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
  for (int k = 0; k < 5; k++) {
    // Reads children 0 to 4 unchecked, so the caller must first make sure that the wrist has five.
    SkJoint* child = wrist->child(k);
    for (int f = 0; f < 5; f++) {
      // The first child that fits a finger keeps it; a finger no child fits stays null and is
      // reported as missing below.
      if (!roots[f] && nameContainsAny(child, kFingers[f].words)) roots[f] = child;
    }
  }
  for (int f = 0; f < 5; f++) {
    SkJoint* segment[4] = {roots[f], nullptr, nullptr, nullptr};
    // Follows first children only, and after the end of a chain the remaining segments become
    // null.
    for (int s = 1; s < 4; s++) segment[s] = firstChild(segment[s - 1]);
    for (int s = 0; s < 4; s++) {
      // Three segments are expected and logged when missing, while a fourth is optional and
      // skipped silently.
      if (s == 3 && !segment[s]) break;
      // Segments are numbered from 1: side l_ with the index row and s = 2 gives l_index3.
      const std::string target = std::string(side) + kFingers[f].name + char('1' + s);
      guess.set(target.c_str(), segment[s]);
    }
  }
}

}  // namespace

bool AvJointMap::guessMapping(AvSkeleton* skeleton, bool verbose) {
  if (!skeleton) return false;
  // Writes straight into this map without clearing it, so pairs set before the guess stay unless a
  // joint of the same name is matched again.
  Guess guess{*this, verbose};
  LOG("Automatic joint name matching for %s ", skeleton->getName().c_str());
  const Joints& joints = skeleton->joints();
  // The pelvis is looked for among the first ten joints at most, which also keeps the index in
  // range on small skeletons.
  const int n = std::min(int(joints.size()), 10);
  SkJoint* root = skeleton->root();

  // Base, hips and the first spine joint.
  SkJoint* base = nullptr;
  SkJoint *spine1 = nullptr, *lHip = nullptr, *rHip = nullptr;
  if (root && root->num_children() == 3) {
    base = root;
    guess.set("base", base);
  } else {
    // Exactly three children are asked for, the shape of two hips and a spine. Without such a
    // joint the root is kept provisionally and gets no pair yet.
    for (int i = 0; i < n && !base; i++)
      if (joints[size_t(i)]->num_children() == 3) base = joints[size_t(i)];
    if (base)
      guess.set("base", base);
    else
      base = root;
  }
  if (base && base->num_children() >= 3) {
    SkJoint *first = nullptr, *second = nullptr;
    // Two legs usually match in size while the spine carries arms and head: counts of 4, 4 and 20
    // make the last child spine1.
    const int paired = pairByDescendants(base, first, second, spine1);
    if (paired == 0) return fail("guessMap: Can not figure out l/r_hip (UpLeg), aborting...");
    if (paired < 0) return fail("guessMap: can not figure out l/r_hip (UpLeg), aborting...");
    guessLeftRight(first, second, lHip, rHip);
  } else {
    SkJoint* branching = nullptr;
    // Without a three-way joint, the first joint that branches at all replaces the provisional
    // root.
    for (int i = 0; i < n && !branching; i++)
      if (joints[size_t(i)]->num_children() >= 2) branching = joints[size_t(i)];
    if (branching) {
      base = branching;
      guess.set("base", base);
    }
    if (!base) {
      LOG("guessMap: base joint NOT found within first %d joints, aborting...", n);
      return false;
    }
    if (base->num_children() != 2)
      return fail("guessMap: TODO: base has 4 or more children, cased not handled.");
    SkJoint* pelvis = nullptr;
    // Handles a base whose children are a pelvis and a spine: the child with exactly two children
    // is the pelvis, those two are the hips, and the other child becomes spine1.
    const int split = splitTwoChildren(base, pelvis, spine1);
    if (split == 2)
      return fail("guessMap: TODO: base has 2 children, each has 2 children of their own.");
    if (split == 0) return fail("guessMap: TODO: base has 2 children.");
    guessLeftRight(pelvis->child(0), pelvis->child(1), lHip, rHip);
  }
  guess.set("spine1", spine1);
  guess.set("l_hip", lHip);
  guess.set("r_hip", rHip);

  // A root above the pelvis takes the base name.
  if (base->parent() && base->name() != "base") {
    // Climbs to the topmost joint. The second call below replaces the pair that base may have
    // received earlier, so the top ends as base and the pelvis as base1.
    SkJoint* top = base;
    while (top->parent()) top = top->parent();
    guess.set("base", top);
    guess.set("base1", base);
  }

  // Upper spine and the collar joints.
  auto at = std::find(joints.begin(), joints.end(), spine1);
  if (at == joints.end()) return fail("guessMap: spine3 joint NOT found, aborting...");
  SkJoint* spine3 = nullptr;
  // Goes forward in the skeleton's joint order, not down a subtree, and begins with spine1 itself.
  // If spine1 already branches, it is also spine3 and its pair is overwritten.
  for (; at != joints.end() && !spine3; ++at)
    if ((*at)->num_children() >= 2) spine3 = *at;
  if (!spine3) return fail("guessMap: spine3 joint NOT found, aborting...");
  guess.set("spine3", spine3);
  SkJoint *spine4 = nullptr, *lCollar = nullptr, *rCollar = nullptr;
  if (spine3->num_children() == 2) {
    LOG("guessMap: spine3 has 2 children, NOT tested.");
    SkJoint* holder = nullptr;
    const int split = splitTwoChildren(spine3, holder, spine4);
    if (split == 2)
      return fail(
          "guessMap: TODO: spine3 has 2 children, each has 2 children of their own, "
          "aborting...");
    if (split == 0) return fail("guessMap: TODO: spine3 has 2 children, aborting...");
    // The child with two children supplies the collars; the other has already become spine4, where
    // the neck and head begin.
    guessLeftRight(holder->child(0), holder->child(1), lCollar, rCollar);
  } else if (spine3->num_children() == 3) {
    SkJoint *first = nullptr, *second = nullptr;
    const int paired = pairByDescendants(spine3, first, second, spine4);
    if (paired == 0) return fail("guessMap: can not figure out Shoulder joints, aborting...");
    if (paired < 0) return fail("guessMap: can not figure out shoulder joint, aborting...");
    guessLeftRight(first, second, lCollar, rCollar);
  } else {
    return fail("guessMap: spine3 has 4 or more children, probably not humanoid, aborting...");
  }
  guess.set("spine4", spine4);
  guess.set("l_sternoclavicular", lCollar);
  guess.set("r_sternoclavicular", rCollar);

  // Skull base and eyes.
  if (spine4->num_children() > 0) {
    // Includes spine4 as the first entry, so a spine4 whose own name contains one of the words is
    // taken as the head.
    const Joints list = collectSubtree(spine4);
    SkJoint* head = nullptr;
    for (SkJoint* j : list)
      if (nameContainsAny(j, {"head", "skull"})) {
        head = j;
        break;
      }
    if (!head && list.size() < 3) {
      // spine4 has children here, so fewer than three entries means it and a single child, and
      // that child is chosen.
      head = findDeepestJoint(list);
      if (head && head->parent() && levelOf(head->parent()) > levelOf(spine4))
        head = head->parent();
    } else if (!head) {
      // The skull is taken to start where a bone longer than every one before it begins.
      float bar = list[1]->offset().norm();
      // The last record wins: bone lengths 5, 3, 8, 6 and 9 raise the bar at 8 and again at 9, and
      // the head is the parent of the joint with 9. If the first bone is the longest, the head
      // stays null and is only logged.
      for (size_t i = 2; i < list.size(); i++) {
        const float length = list[i]->offset().norm();
        if (length > bar) {
          bar = length;
          head = list[i]->parent();
        }
      }
    }
    guess.set("skullbase", head);

    SkJoint *eye1 = nullptr, *eye2 = nullptr;
    auto isEye = [](SkJoint* j) {
      return nameContains(j, "eye") && !nameContainsAny(j, {"lid", "brow", "lash"});
    };
    for (SkJoint* j : list) {
      if (!eye1) {
        if (isEye(j)) eye1 = j;
      } else if (isEye(j) && levelOf(j) == levelOf(eye1)) {
        eye2 = j;
        break;
      }
    }
    if (eye1 && eye2) guess.setPair("eyeball_left", "eyeball_right", eye1, eye2);
  }

  // Wrists: a joint with five children, else one named like a hand, else the parent of the
  // deepest joint of each arm.
  const Joints leftArm = collectSubtree(lCollar), rightArm = collectSubtree(rCollar);
  SkJoint *lHand = nullptr, *rHand = nullptr;
  // Walks both arms in step and stops at the end of the shorter one.
  for (size_t i = 0; i < leftArm.size() && i < rightArm.size(); i++) {
    if (leftArm[i]->num_children() == 5) lHand = leftArm[i];
    if (rightArm[i]->num_children() == 5) rHand = rightArm[i];
    if (lHand && rHand) break;
    // Only the left name is tested; the right joint is the one at the same index, which assumes
    // arms of equal shape.
    if (nameContainsAny(leftArm[i], {"hand", "wrist"})) {
      lHand = leftArm[i];
      rHand = rightArm[i];
      break;
    }
  }
  if (!lHand || !rHand) {
    SkJoint* lEnd = findDeepestJoint(leftArm);
    SkJoint* rEnd = findDeepestJoint(rightArm);
    if (lEnd && rEnd) {
      LOG("guessMap: Hand_End joints: %s, %s ", lEnd->name().c_str(), rEnd->name().c_str());
      // In a chain ending in wrist and hand end, the deepest joint is the hand end, so its parent
      // is the wrist.
      lHand = lEnd->parent();
      rHand = rEnd->parent();
    }
  }
  if (!lHand || !rHand) return fail("guessMap: hand/hand_end joint NOT found, aborting...");
  SkJoint *lWrist, *rWrist;
  // Sides are decided anew from the hands' own names, not carried over from the collars.
  guessLeftRight(lHand, rHand, lWrist, rWrist);
  guess.set("l_wrist", lWrist);
  guess.set("r_wrist", rWrist);

  // Shoulders, elbows and forearms, by the number of joints between collar and wrist.
  if (!lWrist || !lCollar) {
    LOG("guessMap: l_wrist or l_acromioclavicular NOT found, abort finding l/r_elbow...");
  } else {
    if (lWrist->num_children() != 5)
      LOG("guessMap: No hand joint w/ 5 fingers found, result might be wrong...");
    // Levels from collar to wrist on the left arm alone; the right arm follows the same case.
    // Distances outside 2 to 5 write no shoulder or elbow.
    const int d = levelOf(lWrist) - levelOf(lCollar);
    if (d == 2) {
      // Two levels leave one joint between collar and wrist, the elbow. The collar then serves as
      // the shoulder, which replaces its sternoclavicular pair.
      guess.set("l_elbow", parentOf(lWrist));
      guess.set("r_elbow", parentOf(rWrist));
      LOG("guessMap: Use l/r_shoulder to replace l/r_acromioclavicular.");
      guess.set("l_shoulder", lCollar);
      guess.set("r_shoulder", rCollar);
    } else if (d == 3) {
      // Three levels are read as collar, shoulder, elbow, wrist. A shoulder with two children is
      // accepted, the second one possibly being a twist joint.
      SkJoint* s = lCollar->num_children() == 1 ? lCollar->child(0) : nullptr;
      if (s && (s->num_children() == 1 || s->num_children() == 2)) {
        guess.set("l_shoulder", s);
        guess.set("r_shoulder", firstChild(rCollar));
        guess.set("l_elbow", parentOf(lWrist));
        guess.set("r_elbow", parentOf(rWrist));
        if (s->num_children() == 2) LOG("guessMap: Might have an upperArm twist/roll joint.");
      } else if (lCollar->num_children() == 2) {
        guess.set("l_shoulder", lCollar);
        guess.set("r_shoulder", rCollar);
        LOG("guessMap: Might have two arm twist/roll joints.");
      }
    } else if (d == 4) {
      guess.set("l_shoulder", firstChild(lCollar));
      guess.set("r_shoulder", firstChild(rCollar));
      // Four levels hold one joint more than needed. If the joint above the wrist is named as a
      // twist or roll, it is the forearm and the elbow moves one up; otherwise it is the elbow
      // itself and the extra joint gets no pair.
      SkJoint* lElbow = parentOf(lWrist);
      SkJoint* rElbow = parentOf(rWrist);
      if (nameContainsAny(parentOf(lWrist), {"twist", "roll"})) {
        guess.set("l_forearm", parentOf(lWrist));
        guess.set("r_forearm", parentOf(rWrist));
        lElbow = parentOf(lElbow);
        rElbow = parentOf(rElbow);
      }
      guess.set("l_elbow", lElbow);
      guess.set("r_elbow", rElbow);
    } else if (d == 5) {
      SkJoint* a = firstChild(lCollar);
      SkJoint* b = firstChild(rCollar);
      // The acromioclavicular joints are recognised only by their exact standard names. Otherwise
      // the collar's first child is taken as the shoulder and the joint after it stays unmapped.
      if (lWrist->num_children() == 5 && a && b && a->name() == "l_acromioclavicular" &&
          b->name() == "r_acromioclavicular") {
        guess.set("l_acromioclavicular", a);
        guess.set("r_acromioclavicular", b);
        guess.set("l_shoulder", firstChild(a));
        guess.set("r_shoulder", firstChild(b));
      } else {
        guess.set("l_shoulder", a);
        guess.set("r_shoulder", b);
      }
      guess.set("l_forearm", parentOf(lWrist));
      guess.set("r_forearm", parentOf(rWrist));
      guess.set("l_elbow", parentOf(parentOf(lWrist)));
      guess.set("r_elbow", parentOf(parentOf(rWrist)));
    }
  }

  // Ankles, forefeet and toes.
  const Joints leftLeg = collectSubtree(lHip), rightLeg = collectSubtree(rHip);
  // The shorter leg limits both loops below, since they read the two lists at the same index.
  const size_t legLength = std::min(leftLeg.size(), rightLeg.size());
  SkJoint *lAnkle = nullptr, *rAnkle = nullptr;
  for (size_t i = 0; i < legLength && !lAnkle; i++)
    if (leftLeg[i]->num_children() == 2 && rightLeg[i]->num_children() == 2)
      guessLeftRight(leftLeg[i], rightLeg[i], lAnkle, rAnkle);
  // Runs only if no matching pair of joints branched in two; the name is tested on the left leg
  // alone and the right joint is taken by index.
  for (size_t i = 0; i < legLength && !lAnkle; i++)
    if (nameContainsAny(leftLeg[i], {"ankle", "foot"}))
      guessLeftRight(leftLeg[i], rightLeg[i], lAnkle, rAnkle);
  if (lAnkle) {
    guess.set("l_ankle", lAnkle);
    guess.set("r_ankle", rAnkle);
    SkJoint* o = findDeepestJoint(collectSubtree(lAnkle));
    SkJoint* p = findDeepestJoint(collectSubtree(rAnkle));
    if (o && p) {
      // With three levels, as in ankle, forefoot, toe, toe end, the end stays unmapped, the toe is
      // one above it and the forefoot two. With two, the end is the toe; with one, it is the
      // forefoot.
      const int e = levelOf(o) - levelOf(lAnkle);
      if (e < 2) {
        guess.setPair("l_forefoot", "r_forefoot", o, p);
      } else if (e == 2) {
        guess.setPair("l_forefoot", "r_forefoot", parentOf(o), parentOf(p));
        guess.setPair("l_toe", "r_toe", o, p);
      } else {
        guess.setPair("l_forefoot", "r_forefoot", parentOf(parentOf(o)), parentOf(parentOf(p)));
        guess.setPair("l_toe", "r_toe", parentOf(o), parentOf(p));
      }
    }
  } else {
    SkJoint* o = findDeepestJoint(leftLeg);
    SkJoint* p = findDeepestJoint(rightLeg);
    if (o && p) {
      // Without a recognised ankle, the leg is read upwards from its end. Four levels give hip,
      // knee, ankle, forefoot and toe, so the ankle is two above the deepest joint.
      const int e = levelOf(o) - levelOf(lHip);
      if (e >= 4) {
        guess.setPair("l_toe", "r_toe", o, p);
        guess.setPair("l_forefoot", "r_forefoot", parentOf(o), parentOf(p));
      } else {
        guess.setPair("l_forefoot", "r_forefoot", o, p);
      }
      guessLeftRight(parentOf(parentOf(o)), parentOf(parentOf(p)), lAnkle, rAnkle);
      guess.set("l_ankle", lAnkle);
      guess.set("r_ankle", rAnkle);
    }
  }
  if (!lAnkle || !rAnkle) LOG("guessMap: ankle/toe_end joints NOT found.");

  // Knees, by the number of joints between hip and ankle.
  if (lAnkle && lHip) {
    // With 2 or 3 levels the knee is directly above the ankle, and at 3 a joint between hip and
    // knee is left out. With 4 it is two above, leaving one unmapped joint on either side. Other
    // distances write no knee.
    const int k = levelOf(lAnkle) - levelOf(lHip);
    if (k == 2 || k == 3) {
      guess.set("l_knee", parentOf(lAnkle));
      guess.set("r_knee", parentOf(rAnkle));
    } else if (k == 4) {
      guess.set("l_knee", parentOf(parentOf(lAnkle)));
      guess.set("r_knee", parentOf(parentOf(rAnkle)));
    }
  } else {
    LOG("guessMap: l_ankle or l_hip NOT found, abort finding l/r_knee...");
  }

  // Fingers, by the words in the names of the wrists' five children.
  if (!lWrist || !rWrist) {
    LOG("guessMap: l/r_wrist NOT found, abort finding fingers...");
  } else if (lWrist->num_children() != 5 || rWrist->num_children() != 5) {
    LOG("guessMap: l/r_wrist must have 5 children joints to proceed, abort finding fingers...");
  } else {
    mapFingers(guess, lWrist, "l_");
    mapFingers(guess, rWrist, "r_");
  }
  // True even when ankles, knees or fingers were not found; those stages only log, so success
  // vouches for the stages up to the wrists.
  return true;
}
