/*
 * Turns a parsed Ogre skeleton document into joints and motions. Both entry points name the
 * skeleton, load the XML and hand over to parseDocument, which finds the <skeleton> and
 * <animations> elements and passes them to readSkeleton and readAnimations. The skeleton half
 * creates the joints, links them by name, breaks loops and settles on one root before the matrices
 * are computed. The animation half collects the key times first and then fills one BoneTrack per
 * bone, so that each frame has a value for each bone. Motions name their channels after bones and
 * do not consult the skeleton.
 */
#include "assets/parser_ogre_skeleton.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <unordered_map>

#include <xercesc/dom/DOM.hpp>

#include "assets/av_asset_file_name.h"
#include "assets/av_xml_document.h"
#include "assets/parser_open_collada.h"
#include "gm/gm_quat.h"
#include "gm/gm_vec.h"
#include "gm/kcom_log.h"
#include "skeleton/av_motion.h"
#include "skeleton/sk_channel_array.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_quat.h"
#include "skeleton/sk_skeleton.h"

using namespace XERCES_CPP_NAMESPACE;

namespace {

constexpr XMLCh kAnimation[] = u"animation";
constexpr XMLCh kAnimations[] = u"animations";
constexpr XMLCh kAxis[] = u"axis";
constexpr XMLCh kBoneHierarchy[] = u"bonehierarchy";
constexpr XMLCh kBones[] = u"bones";
constexpr XMLCh kKeyframe[] = u"keyframe";
constexpr XMLCh kKeyframes[] = u"keyframes";
constexpr XMLCh kLibraryAnimations[] = u"library_animations";
constexpr XMLCh kLibraryVisualScenes[] = u"library_visual_scenes";
constexpr XMLCh kPosition[] = u"position";
constexpr XMLCh kRotate[] = u"rotate";
constexpr XMLCh kRotation[] = u"rotation";
constexpr XMLCh kSkeleton[] = u"skeleton";
constexpr XMLCh kTrack[] = u"track";
constexpr XMLCh kTracks[] = u"tracks";
constexpr XMLCh kTranslate[] = u"translate";

constexpr XMLCh kAttrAngle[] = u"angle";
constexpr XMLCh kAttrBone[] = u"bone";
constexpr XMLCh kAttrId[] = u"id";
constexpr XMLCh kAttrLength[] = u"length";
constexpr XMLCh kAttrName[] = u"name";
constexpr XMLCh kAttrParent[] = u"parent";
constexpr XMLCh kAttrTime[] = u"time";
constexpr XMLCh kAttrX[] = u"x";
constexpr XMLCh kAttrY[] = u"y";
constexpr XMLCh kAttrZ[] = u"z";

// Logged in place of the "not found" message when the wanted Ogre element is absent but its
// COLLADA counterpart is present.
const char* const kColladaMessage =
    "File is a COLLADA file, not an Ogre file. Please use a .dae extension.";

// Direct element children of that name.
template <class F>
void forEachChild(const DOMNode* node, const XMLCh* name, F f) {
  // A null node simply yields no calls. The next sibling is read after f returns, so f must not
  // detach the element it is given.
  for (DOMNode* c = node ? node->getFirstChild() : nullptr; c; c = c->getNextSibling())
    if (avXmlIsElement(c) && avXmlNameIs(c, name)) f(static_cast<DOMElement*>(c));
}

float number(const DOMElement* e, const XMLCh* name) { return avXmlAtof(avXmlAttribute(e, name)); }

GmVec vectorOf(const DOMElement* e) {
  return GmVec(number(e, kAttrX), number(e, kAttrY), number(e, kAttrZ));
}

// One bone's keys within one animation, over all of the animation's key times.
struct BoneTrack {
  std::string bone;
  // The four vectors run in parallel: entry i belongs to the i-th of the animation's sorted key
  // times, not to the i-th keyframe of the track.
  std::vector<GmVec> translation;
  // Axis and angle (radians) stay separate as the file has them; a quaternion is built from them
  // only to interpolate and to write the frames.
  std::vector<GmVec> axis;
  std::vector<float> angle;
  // 1 where the file has a keyframe at that time, 0 where fillMissingKeys has to supply the value.
  std::vector<char> keyed;
};

// Rounding can leave w slightly beyond 1, where acos gives NaN, so w is clamped first. The result
// lies between 0 and two pi: w = 1 gives 0, w = 0 gives pi.
float angleOf(const GmQuat& q) { return 2.0f * std::acos(std::max(-1.0f, std::min(1.0f, q.w))); }

// Gives every key index the track has no key at a value from its nearest keys.
void fillMissingKeys(BoneTrack& track, const std::vector<float>& times) {
  const int n = int(times.size());
  // Two sweeps find the nearest keyed index strictly before and strictly after each entry, -1 for
  // none. With keyed = 1 0 0 1, previous becomes -1 0 0 0 and next becomes 3 3 3 -1, so the cost
  // stays linear in the number of key times.
  std::vector<int> previous(size_t(n), -1);
  std::vector<int> next(size_t(n), -1);
  for (int i = 0, last = -1; i < n; i++) {
    previous[size_t(i)] = last;
    if (track.keyed[size_t(i)]) last = i;
  }
  for (int i = n - 1, last = -1; i >= 0; i--) {
    next[size_t(i)] = last;
    if (track.keyed[size_t(i)]) last = i;
  }
  for (int i = 0; i < n; i++) {
    if (track.keyed[size_t(i)]) continue;
    const int p = previous[size_t(i)];
    const int q = next[size_t(i)];
    // Before the first key the first key's pose is held, after the last key the last one's. With
    // no key on either side there is nothing to copy and the defaults stay.
    const int from = p < 0 ? q : p;
    if (p < 0 || q < 0) {
      if (from < 0) continue;
      track.translation[size_t(i)] = track.translation[size_t(from)];
      track.axis[size_t(i)] = track.axis[size_t(from)];
      track.angle[size_t(i)] = track.angle[size_t(from)];
      continue;
    }
    const float dt = times[size_t(q)] - times[size_t(p)];
    // Keys closer together than 0.001 take the later key whole, which avoids dividing by almost
    // nothing. Otherwise, with keys at 0 and 2, time 0.5 gives u = 0.25: a quarter of the later
    // key and three quarters of the earlier one.
    const float u = std::fabs(dt) < 0.001f ? 1.0f : (times[size_t(i)] - times[size_t(p)]) / dt;
    track.translation[size_t(i)] =
        track.translation[size_t(q)] * u + track.translation[size_t(p)] * (1.0f - u);
    GmQuat a(track.axis[size_t(p)], track.angle[size_t(p)]);
    const GmQuat b(track.axis[size_t(q)], track.angle[size_t(q)]);
    const GmQuat r = slerp(a, b, u);
    // The interpolated rotation goes back to axis and angle so that filled and keyed entries have
    // the same form when the frames are written.
    track.axis[size_t(i)] = r.axis();
    track.angle[size_t(i)] = angleOf(r);
  }
}

// Joints whose parent chain loops back to themselves are taken out of the loop, so no walk up
// or down the tree can run forever. Linear: each joint's chain is walked once.
void breakParentCycles(SkSkeleton& skeleton, const std::string& path) {
  std::vector<SkJoint*>& joints = skeleton.joints();
  std::vector<char> state(joints.size(), 0);  // 0 unseen, 1 on the current chain, 2 done
  std::vector<SkJoint*> chain;
  for (SkJoint* start : joints) {
    chain.clear();
    SkJoint* j = start;
    // The state array is indexed by the joint's own index, so index() has to match the joint's
    // place in joints().
    while (j && state[size_t(j->index())] == 0) {
      state[size_t(j->index())] = 1;
      chain.push_back(j);
      j = j->parent();
    }
    // State 1 means the walk ran into its own chain; state 2 means it joined an earlier chain that
    // is already free of loops. With A under B, B under C and C under B, starting at A walks A, B,
    // C and meets B again: B loses its parent, and A and C remain its children.
    if (j && state[size_t(j->index())] == 1) {
      SkJoint* parent = j->parent();
      std::vector<SkJoint*>& siblings = parent->children();
      // The link is stored at both ends, so it is cut in the parent's child list as well as in the
      // joint. Cutting one side only would leave a walk in the other direction looping.
      siblings.erase(std::remove(siblings.begin(), siblings.end(), j), siblings.end());
      j->set_parent(nullptr);
      LOG("WARNING: Joint %s is its own ancestor in file %s; it is left without a parent.",
          j->name().c_str(), path.c_str());
    }
    // Marked done only after the loop test, because until then state 1 has to mean "on this
    // chain".
    for (SkJoint* c : chain) state[size_t(c->index())] = 2;
  }
}

}  // namespace

bool ogreDocumentParsed(AvXmlDocument::Status status, const AvXmlDocument& document, const std::string& path,
                        const char* reader) {
  switch (status) {
    case AvXmlDocument::Status::Ok:
      return true;
    // Returns here without the general error line at the end, which the other failures reach
    // through break.
    case AvXmlDocument::Status::NoLibrary:
      LOG("Error during ParserOgre initialization! :\n %s\n", document.message().c_str());
      return false;
    case AvXmlDocument::Status::XmlException:
      std::printf("Exception message is: \n%s\n", document.message().c_str());
      break;
    case AvXmlDocument::Status::NoFile:
    case AvXmlDocument::Status::Malformed:
      LOG("Unexpected Exception in %s::parse()", reader);
      break;
  }
  LOG("ERROR: %s: cannot read '%s': %s", reader, path.c_str(), document.message().c_str());
  return false;
}

DOMElement* findElement(const std::string& name, const DOMNode* node) {
  // The converted name is a temporary that lives until the call returns; the pointer to its
  // characters must not be kept beyond that.
  return avXmlFindElement(node, avXmlName(name).data(), -1);
}

bool ParserOgreSkeleton::parse(SkSkeleton& skeleton, std::vector<AvMotion*>& motions,
                               const std::string& path, float scale, bool readSkeleton,
                               bool readMotions) {
  const AvAssetFileName parts(path);
  // The name is set before the file is read, so it changes even when the parse fails or only
  // motions are wanted. A file without an extension gets a name ending in a dot.
  skeleton.setName(parts.baseName + (parts.extension.empty() ? "." : parts.extension));
  AvXmlDocument document;
  if (!ogreDocumentParsed(document.parseFile(path), document, path, "ParserOgreSkeleton")) return false;
  return parseDocument(document, skeleton, motions, path, scale, readSkeleton, readMotions);
}

bool ParserOgreSkeleton::parseMemory(SkSkeleton& skeleton, std::vector<AvMotion*>& motions,
                                     const char* data, size_t size, const std::string& path,
                                     float scale, bool readSkeleton, bool readMotions) {
  const AvAssetFileName parts(path);
  skeleton.setName(parts.baseName + (parts.extension.empty() ? "." : parts.extension));
  AvXmlDocument document;
  if (!ogreDocumentParsed(document.parseMemory(data, size, path), document, path, "ParserOgreSkeleton")) return false;
  return parseDocument(document, skeleton, motions, path, scale, readSkeleton, readMotions);
}

bool ParserOgreSkeleton::parseDocument(AvXmlDocument& document, SkSkeleton& skeleton,
                                       std::vector<AvMotion*>& motions, const std::string& path,
                                       float scale, bool readSkeleton, bool readMotions) {
  const DOMDocument* root = document.document();
  // Stays false when neither half is asked for. When both run, the motions' result replaces the
  // skeleton's.
  bool result = false;
  if (readSkeleton) {
    const DOMElement* element = avXmlFindElement(root, kSkeleton);
    if (!element) {
      if (avXmlFindElement(root, kLibraryVisualScenes))
        LOG("%s", kColladaMessage);
      else
        LOG("<skeleton> was not found in file %s.", path.c_str());
      // A missing skeleton element ends the whole read, so the motions are not tried either.
      return false;
    }
    result = ParserOgreSkeleton::readSkeleton(element, skeleton, path, scale);
  }
  if (readMotions) {
    const DOMElement* element = avXmlFindElement(root, kAnimations);
    if (!element) {
      if (avXmlFindElement(root, kLibraryAnimations))
        LOG("%s", kColladaMessage);
      else
        LOG("<animations> was not found in file %s. No motions will be loaded.", path.c_str());
      return false;
    }
    auto* motion = new AvMotion;
    // Appended before reading, so that the list already holds it if readAnimations fails. An
    // <animations> element without any animation leaves this one motion in the list, empty.
    motions.push_back(motion);
    result = readAnimations(element, motions, motion, path, scale);
  }
  return result;
}

bool ParserOgreSkeleton::readSkeleton(const DOMElement* skeletonElement, SkSkeleton& skeleton,
                                      const std::string& path, float scale) {
  const DOMElement* hierarchy = avXmlFindElement(skeletonElement, kBoneHierarchy);
  if (!hierarchy) {
    LOG("<hierarchy> was not found in file %s.", path.c_str());
    return false;
  }
  // Maps a bone's name to its parent's name. emplace keeps the first entry when a bone is listed
  // twice.
  std::unordered_map<std::string, std::string> parentOf;
  for (DOMNode* c = hierarchy->getFirstChild(); c; c = c->getNextSibling()) {
    if (!avXmlIsElement(c)) continue;
    const auto* e = static_cast<const DOMElement*>(c);
    if (!e->hasAttribute(kAttrBone) || !e->hasAttribute(kAttrParent)) continue;
    parentOf.emplace(avXmlAttribute(e, kAttrBone), avXmlAttribute(e, kAttrParent));
  }
  // Looked up before the first joint is added, so a file lacking either element leaves the
  // skeleton's joints as they were.
  const DOMElement* bones = avXmlFindElement(skeletonElement, kBones);
  if (!bones) {
    LOG("<bones> was not found in file %s.", path.c_str());
    return false;
  }

  for (DOMNode* c = bones->getFirstChild(); c; c = c->getNextSibling()) {
    if (!avXmlIsElement(c)) continue;
    const auto* bone = static_cast<const DOMElement*>(c);
    if (!bone->hasAttribute(kAttrId) || !bone->hasAttribute(kAttrName)) continue;
    const std::string name = avXmlAttribute(bone, kAttrName);
    const std::string id = avXmlAttribute(bone, kAttrId);
    // An index past the joint list: the joint starts without a parent; the hierarchy links it.
    SkJoint* joint = skeleton.add_joint(SkJoint::TypeQuat, int(skeleton.joints().size()));
    joint->quat()->active(true);
    joint->name(name);
    joint->alt_name(0, name);
    // The COLLADA reader fills these three slots with name, id and sid; here the id takes both of
    // the last two.
    joint->alt_name(1, id);
    joint->alt_name(2, id);
    SkChannelArray& channels = skeleton.channels();
    // Four channels, seven floats per bone, in the same order as readAnimations lays out a motion.
    channels.add(name, SkChannel::XPos);
    channels.add(name, SkChannel::YPos);
    channels.add(name, SkChannel::ZPos);
    channels.add(name, SkChannel::Quat);
    for (int axis = 0; axis < 3; axis++) joint->pos()->limits(axis, false);
    // The scale applies to lengths only; the rotation below is taken as it is.
    forEachChild(bone, kPosition, [&](const DOMElement* p) { joint->offset(vectorOf(p) * scale); });
    forEachChild(bone, kRotation, [&](const DOMElement* r) {
      const float angle = number(r, kAttrAngle);
      forEachChild(r, kAxis, [&](const DOMElement* a) {
        // The angle goes in unconverted, as GmQuat takes radians. A rotation element without an
        // axis child leaves the base rotation untouched.
        joint->quat()->base(GmQuat(vectorOf(a), angle));
        joint->set_lmat_changed();
      });
    });
  }
  // The joints were added before they had names, so the name search is reset once all of them are
  // named.
  skeleton.resetSearchJoint();

  std::vector<SkJoint*> parentless;
  // Linking waits until all joints exist, because a bone may be listed before its parent.
  for (SkJoint* joint : skeleton.joints()) {
    auto entry = parentOf.find(joint->name());
    if (entry == parentOf.end()) {
      // Provisional: the root is settled further down, once the number of parentless joints is
      // known.
      skeleton.root(joint);
      parentless.push_back(joint);
      continue;
    }
    SkJoint* parent = skeleton.linear_search_joint(entry->second.c_str());
    if (!parent) {
      LOG("Parent joint %s to joint %s was not found in file %s.", entry->second.c_str(),
          joint->name().c_str(), path.c_str());
      parentless.push_back(joint);
      continue;
    }
    parent->add_child(joint);
    joint->set_parent(parent);
    joint->skeleton(parent->skeleton());
  }
  // Has to come before the matrices are updated, since that walks the tree.
  breakParentCycles(skeleton, path);
  // Collected afresh, because breaking a loop can have left further joints without a parent.
  parentless.clear();
  for (SkJoint* joint : skeleton.joints())
    if (!joint->parent()) parentless.push_back(joint);
  if (parentless.size() > 1) {
    // One root can reach only its own tree: the pose update would never reach the others.
    const std::string name = AvAssetFileName(path).baseName;
    // The holding joint gets no channels, so the skeleton's channel list still covers just the
    // file's bones.
    SkJoint* root = skeleton.add_joint(SkJoint::TypeQuat, int(skeleton.joints().size()));
    root->name(name);
    root->alt_name(0, name);
    root->quat()->active(true);
    for (SkJoint* joint : parentless) {
      root->add_child(joint);
      joint->set_parent(root);
    }
    skeleton.root(root);
    skeleton.resetSearchJoint();
    LOG("NOTICE: %zu bones of file %s have no parent; joint %s at the origin holds them.",
        parentless.size(), path.c_str(), name.c_str());
  } else if (parentless.size() == 1) {
    // With loops broken, any set of joints has at least one without a parent, so an empty list
    // means there are no joints and the root is left alone.
    skeleton.root(parentless[0]);
  }
  skeleton.updateGlobalMatricesZero();
  return true;
}

bool ParserOgreSkeleton::readAnimations(const DOMElement* animations,
                                        std::vector<AvMotion*>& motions, AvMotion* current,
                                        const std::string& path, float scale) {
  bool first = true;
  bool ok = true;
  forEachChild(animations, kAnimation, [&](const DOMElement* animation) {
    // The callback cannot stop forEachChild, so after a failure the remaining animations are
    // passed over by this test.
    if (!ok) return;
    AvMotion* motion = current;
    if (!first) {
      motion = new AvMotion;
      motions.push_back(motion);
    }
    first = false;

    // Pass 1: the animation's distinct key times, and the bones that have keys.
    std::set<float> timeSet;
    std::set<std::string> keyedBones;
    forEachChild(animation, kTracks, [&](const DOMElement* tracks) {
      forEachChild(tracks, kTrack, [&](const DOMElement* track) {
        const std::string bone = avXmlAttribute(track, kAttrBone);
        forEachChild(track, kKeyframes, [&](const DOMElement* keyframes) {
          forEachChild(keyframes, kKeyframe, [&](const DOMElement* key) {
            if (!key->hasAttribute(kAttrTime)) return;
            const float t = number(key, kAttrTime);
            if (!std::isfinite(t)) return;
            timeSet.insert(t);
            // Keys of a track without a bone name still add their times as frames, but get no
            // channels.
            if (!bone.empty()) keyedBones.insert(bone);
          });
        });
      });
    });
    const std::vector<float> times(timeSet.begin(), timeSet.end());
    const size_t n = times.size();

    if (!animation->hasAttribute(kAttrName) || !animation->hasAttribute(kAttrLength)) {
      LOG("Animation in file %s has no name or length, will not be parsed.", path.c_str());
      ok = false;
      return;
    }
    motion->setName(avXmlAttribute(animation, kAttrName));
    // Seven floats per bone and frame, three for position and four for the quaternion: 1000 key
    // times for 50 bones make 350000. The product is formed in double so that it cannot wrap, and
    // it is tested before the tracks are allocated.
    if (double(n) * 7.0 * double(keyedBones.size()) > double(ParserOpenCOLLADA::kMaxMotionFloats)) {
      LOG("ERROR: Animation %s in file %s has %zu key times for %zu bones: too large to read.",
          motion->getName().c_str(), path.c_str(), n, keyedBones.size());
      ok = false;
      return;
    }

    // Pass 2: the keys of each bone; a second track of a bone adds to the first, later keys
    // replacing earlier ones at the same time.
    std::vector<BoneTrack> tracks;
    std::unordered_map<std::string, size_t> trackOf;
    // Finds the frame of a time that pass 1 stored. The tests on keyframes must stay the same in
    // both passes, or a time missing from the list would give a wrong index, possibly n itself.
    auto indexOf = [&](float t) {
      return size_t(std::lower_bound(times.begin(), times.end(), t) - times.begin());
    };
    forEachChild(animation, kTracks, [&](const DOMElement* tracksElement) {
      forEachChild(tracksElement, kTrack, [&](const DOMElement* trackElement) {
        const std::string bone = avXmlAttribute(trackElement, kAttrBone);
        if (bone.empty() || !keyedBones.count(bone)) return;
        auto found = trackOf.find(bone);
        if (found == trackOf.end()) {
          BoneTrack track;
          track.bone = bone;
          // The defaults mean no movement and no rotation: zero translation and an angle of 0
          // about Y.
          track.translation.assign(n, GmVec(0, 0, 0));
          track.axis.assign(n, GmVec(0, 1, 0));
          track.angle.assign(n, 0.0f);
          track.keyed.assign(n, 0);
          // The map holds an index rather than a pointer, because tracks can move its elements as
          // it grows. The size is taken before push_back, so it is the new track's index.
          found = trackOf.emplace(bone, tracks.size()).first;
          tracks.push_back(std::move(track));
        }
        BoneTrack& track = tracks[found->second];
        forEachChild(trackElement, kKeyframes, [&](const DOMElement* keyframes) {
          forEachChild(keyframes, kKeyframe, [&](const DOMElement* key) {
            if (!key->hasAttribute(kAttrTime)) return;
            const float t = number(key, kAttrTime);
            if (!std::isfinite(t)) return;
            const size_t i = indexOf(t);
            // Counts as keyed even when the keyframe lacks a translate or rotate child; what is
            // missing keeps its present value and is not interpolated.
            track.keyed[i] = 1;
            forEachChild(key, kTranslate, [&](const DOMElement* e) { track.translation[i] = vectorOf(e); });
            forEachChild(key, kRotate, [&](const DOMElement* e) {
              GmVec axis(0, 0, 0);
              forEachChild(e, kAxis, [&](const DOMElement* a) { axis = vectorOf(a); });
              track.axis[i] = axis;
              track.angle[i] = number(e, kAttrAngle);
            });
          });
        });
      });
    });

    SkChannelArray channels;
    for (BoneTrack& track : tracks) {
      // Has to run before the frames are written, since they read every index of each track.
      fillMissingKeys(track, times);
      // Channels follow the order of tracks, and the frame loop below writes in that same order:
      // track b starts at float 7 * b.
      channels.add(track.bone, SkChannel::XPos);
      channels.add(track.bone, SkChannel::YPos);
      channels.add(track.bone, SkChannel::ZPos);
      channels.add(track.bone, SkChannel::Quat);
    }
    // Sets the posture layout, so it must precede the first frame.
    motion->init(channels);
    for (size_t k = 0; k < n; k++) {
      motion->insert_frame(int(k), times[k]);
      float* v = motion->posture(int(k));
      for (const BoneTrack& track : tracks) {
        *v++ = track.translation[k].x * scale;
        *v++ = track.translation[k].y * scale;
        *v++ = track.translation[k].z * scale;
        // Written w first, the order in which the COLLADA reader also stores quaternions.
        const GmQuat q(track.axis[k], track.angle[k]);
        *v++ = q.w;
        *v++ = q.x;
        *v++ = q.y;
        *v++ = q.z;
      }
    }
  });
  return ok;
}
