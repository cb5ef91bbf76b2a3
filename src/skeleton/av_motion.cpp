/*
 * Implements the motion asset on top of SkMotion: copying, skeleton connection, sync points,
 * events, metadata, joint measurements, saving and trimming. The joint measurements share one
 * path: times become frame indices, sampleFrame poses the connected skeleton, the joint's global
 * matrix is read, and the skeleton's joint values are cleared at the end. They therefore need a
 * connected skeleton and do not restore the pose it had before. Times are converted to frames by
 * the mean key interval, so unevenly spaced keys are met only approximately.
 */
#include "skeleton/av_motion.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "gm/gm_euler.h"
#include "gm/gm_mat.h"
#include "gm/gm_number_text.h"
#include "gm/gm_output.h"
#include "gm/kcom_log.h"
#include "skeleton/av_asset_manager.h"
#include "skeleton/av_joint.h"
#include "skeleton/av_joint_map_lookup.h"
#include "skeleton/av_motion_event.h"
#include "skeleton/av_scene_services.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/sk_channel.h"

namespace {

// Listed in the order of the sync indices that syncTime takes, 0 for start up to 6 for stop.
// validateSyncPoint relies on neighbours in this list being neighbours in time.
const char* const kSyncNames[] = {"start", "ready", "stroke_start", "stroke",
                                  "stroke_stop", "relax", "stop"};

// Elements 12 to 14 of the matrix hold the translation, which in a global matrix is the joint's
// position in the scene.
GmVec positionOf(AvJoint* joint) {
  const GmMat& m = joint->gmat();
  return GmVec(m.get(12), m.get(13), m.get(14));
}

// All three angles are extracted, in radians, and one is picked. The axis indexes the array
// unchecked, so it must be 0, 1 or 2.
float eulerComponent(const GmMat& m, int axis) {
  float r[3];
  gm_euler_angles_xzy(m, r[0], r[1], r[2]);
  return r[axis];
}

AvAssetManager* assetManager() { return AvSceneServices::get()->getAssetManager(); }

}  // namespace

const char* avChannelTypeWord(SkChannel::Type type) {
  switch (type) {
    case SkChannel::XPos: return "XPos";
    case SkChannel::YPos: return "YPos";
    case SkChannel::ZPos: return "ZPos";
    case SkChannel::Quat: return "Quat";
    default: return "Others";
  }
}

AvMotion::AvMotion() = default;

// Only stores the text: no file is read, and filename() of the base class is not set from it.
AvMotion::AvMotion(const std::string& fileName) : _fileNameText(fileName) {}

// The SkMotion part starts empty and is rebuilt through its own calls. The checked skeleton is not
// taken over, so the reference counted for it stays with the source alone.
AvMotion::AvMotion(const AvMotion& source)
    : SkMotion(),
      _fileNameText(source._fileNameText),
      _motionSkeletonName(source._motionSkeletonName),
      _alignIndex(source._alignIndex),
      _metaData(source._metaData),
      _usageKind(source._usageKind) {
  setName(source.getName());
  filename(source.filename());
  // The channels must be in place before any frame is inserted, because they determine the posture
  // size used by the copy loop.
  init(source.channels());
  reserve_frames(source.frames());
  const size_t floats = size_t(posture_size());
  for (int f = 0; f < source.frames(); f++) {
    insert_frame(f, source.keytime(f));
    for (size_t i = 0; i < floats; i++) posture(f)[i] = source.posture(f)[i];
  }
  synch_points() = source.synch_points();
  // The cast only opens the non-const accessors; the source is read, not changed. Each event is
  // cloned, so the two motions do not share event objects.
  auto& self = const_cast<AvMotion&>(source);
  for (AvMotionEvent* event : self.getMotionEvents()) addMotionEvent(new AvMotionEvent(*event));
  registered_positions() = self.registered_positions();
  registered_rotations() = self.registered_rotations();
  registered(source.registered());
}

AvMotion::~AvMotion() {
  _metaData.clear();
  // The disconnect comes before unref, which may free the skeleton. It is skipped when the motion
  // has since been connected to another skeleton, but the reference taken in checkSkeleton is
  // released either way.
  if (_checkedSkeleton) {
    if (connected_skeleton() == _checkedSkeleton) SkMotion::disconnect();
    _checkedSkeleton->unref();
  }
}

void AvMotion::connect(float* buffer) { SkMotion::connect(buffer); }

void AvMotion::disconnect() { SkMotion::disconnect(); }

// Drops any earlier connection, records the skeleton for the joint queries, and lets the channel
// array match its channels to the joints.
int AvMotion::connect(AvSkeleton* skeleton) {
  SkMotion::disconnect();
  connected_skeleton(skeleton);
  return channels().connect(skeleton);
}

std::vector<float> AvMotion::getFrameData(int frame) const {
  std::vector<float> data;
  if (frame < 0 || frame >= frames()) return data;
  const float* values = posture(frame);
  data.assign(values, values + posture_size());
  return data;
}

std::vector<std::string> AvMotion::getChannels() const {
  std::vector<std::string> names;
  const SkChannelArray& array = channels();
  for (int i = 0; i < array.size(); i++)
    names.push_back(array.name(i) + "_" + avChannelTypeWord(array.type(i)));
  return names;
}

// Measured between the first and last key, so keys running from 2 to 5 seconds give 3, not 5.
double AvMotion::getDuration() const {
  if (frames() == 0) return 0.0;
  return double(keytime(frames() - 1) - keytime(0));
}

// Frames are separated by one interval fewer than their count: 31 frames over 1 second give 1/30,
// not 1/31. The joint queries divide by this value and so test it for 0 first.
double AvMotion::getFrameRate() const {
  if (frames() < 2) return 0.0;
  return getDuration() / double(frames() - 1);
}

// Works on the motion registered under this motion's name, which need not be this object. That
// motion stays connected to a newly created skeleton after the channel report is logged.
void AvMotion::checkSkeleton(const std::string& skeletonName) {
  AvAssetManager* assets = assetManager();
  AvMotion* motion = assets ? assets->getMotion(getName()) : nullptr;
  if (!motion) {
    LOG("checkSkeleton ERR: Motion %s NOT EXIST!", getName().c_str());
    return;
  }
  AvSkeleton* skeleton = assets->createSkeleton(skeletonName);
  if (!skeleton) {
    LOG("Skeleton %s does NOT exist!", skeletonName.c_str());
    return;
  }
  // The new skeleton is referenced and connected before the previously checked one is released, so
  // the motion has already left the old skeleton when unref may destroy it.
  skeleton->ref();
  motion->connect(skeleton);
  if (motion->_checkedSkeleton) motion->_checkedSkeleton->unref();
  motion->_checkedSkeleton = skeleton;

  SkChannelArray& motionChannels = motion->channels();
  LOG("Channels in skeleton %s's channel matching motion %s's channel are preceeded with '+'",
      skeletonName.c_str(), motion->getName().c_str());
  LOG("motion %s's Channel Info:", motion->getName().c_str());
  LOG("Channel Size: %d", motionChannels.size());
  SkChannelArray& skeletonChannels = skeleton->channels();
  for (int i = 0; i < motionChannels.size(); i++) {
    bool matched = skeletonChannels.search(motionChannels.name(i), motionChannels.type(i)) >= 0;
    std::string line = matched ? "+ " : "  ";
    line += std::to_string(i) + ": " + motionChannels.name(i) + " (" +
            avChannelTypeWord(motionChannels.type(i)) + ")";
    LOG("%s", line.c_str());
  }
}

AvJointMap* AvMotion::getJointMap() { return avFindJointMapAppliedToMotion(getName()); }

double AvMotion::syncTime(int index) const {
  return const_cast<AvMotion*>(this)->synch_points().get_time(index);
}

// The result does not report success: an unknown name and a stored time of 1.5 both give false,
// while storing -1 gives true.
bool AvMotion::setSyncPoint(const std::string& name, double time) {
  int index = gmSynchPoints::tag_index(name.c_str());
  if (index < 0) return false;
  synch_points().set_time(index, time);
  return time < 0;
}

// Clamps the named point between its neighbours, raising it to the one before and then lowering it
// to the one after. With ready at 0.5, stroke_start at 0.2 and stroke at 1.0, stroke_start becomes
// 0.5. Start and stop have one neighbour each. Names must match in case here, and an unknown name
// changes nothing.
void AvMotion::validateSyncPoint(const std::string& name) {
  int k = -1;
  for (int i = 0; i < 7; i++)
    if (name == kSyncNames[i]) k = i;
  if (k < 0) return;
  if (k > 0 && syncTime(k) < syncTime(k - 1)) setSyncPoint(name, syncTime(k - 1));
  if (k < 6 && syncTime(k) > syncTime(k + 1)) setSyncPoint(name, syncTime(k + 1));
}

void AvMotion::addEvent(double time, const std::string& type, const std::string& parameters,
                        bool onceOnly) {
  auto* event = new AvMotionEvent;
  event->setTime(time);
  event->setType(type);
  event->setParameters(parameters);
  event->setIsOnceOnly(onceOnly);
  addMotionEvent(event);
}

// An existing value is overwritten, so false still means the value was stored. The lookup has to
// come first because operator[] creates the tag.
bool AvMotion::addMetaData(const std::string& tag, const std::string& value) {
  bool added = _metaData.find(tag) == _metaData.end();
  _metaData[tag] = value;
  return added;
}

bool AvMotion::hasMetaData(const std::string& tag) const {
  return _metaData.find(tag) != _metaData.end();
}

bool AvMotion::removeMetaData(const std::string& tag) {
  if (_metaData.erase(tag) == 0) {
    LOG("Tag %s not found !", tag.c_str());
    return false;
  }
  return true;
}

std::string AvMotion::getMetaDataString(const std::string& tag) const {
  auto it = _metaData.find(tag);
  if (it == _metaData.end()) {
    LOG("Tag %s not found !", tag.c_str());
    return "";
  }
  return it->second;
}

double AvMotion::getMetaDataDouble(const std::string& tag) const {
  auto it = _metaData.find(tag);
  if (it == _metaData.end()) {
    LOG("Tag %s not found !", tag.c_str());
    return 0.0;
  }
  // The whole text must be the number: no surrounding blanks, nothing after it.
  const std::string& text = it->second;
  const char* begin = text.c_str();
  double value = 0.0;
  bool outOfRange = false;
  // Empty text or a leading blank leaves end equal to begin, which the test below rejects. Thus
  // "2.5" yields 2.5, while " 2.5" and "2.5s" are logged and yield 0. The cast is needed because
  // isspace is undefined for negative char values.
  const char* end = text.empty() || std::isspace(static_cast<unsigned char>(text[0]))
                        ? begin
                        : gm_read_number(begin, value, &outOfRange);
  if (end == begin || *end != '\0' || outOfRange) {
    LOG("ERROR: Metadata %s of motion %s is not a number: '%s'.", tag.c_str(), getName().c_str(),
        text.c_str());
    return 0.0;
  }
  return value;
}

std::vector<std::string> AvMotion::getMetaDataTags() const {
  std::vector<std::string> tags;
  for (const auto& entry : _metaData) tags.push_back(entry.first);
  return tags;
}

// The skeleton pointer is used unchecked, so callers must make sure of a connection first. Global
// matrices are recomputed only when they are stale and there is a root to start from.
void AvMotion::sampleFrame(int f) {
  apply_frame(f, connected_buffer(), nullptr);
  SkSkeleton* skeleton = connected_skeleton();
  if (!skeleton->global_matrices_uptodate() && skeleton->root()) skeleton->update_global_matrices();
}

bool AvMotion::framePairRange(AvJoint* joint, double startTime, double endTime,
                              const char* quantity, int& first, int& last) {
  if (!joint) return false;
  if (!connected_skeleton()) {
    LOG("Motion %s is not connected to any skeleton, cannot retrieve parameter %s.",
        getName().c_str(), quantity);
    return false;
  }
  // This is seconds per frame, so dividing a time by it gives a frame index.
  const double dt = getFrameRate();
  if (dt <= 0.0 || endTime == startTime) return false;
  // Frames past either end are clamped, so pairs outside the motion add nothing.
  first = std::max(int(startTime / dt), 0);
  // The end is exclusive and counts the first frame of each pair. With dt 0.5, times 1.0 to 2.0
  // give first 2 and last 5 in a long enough motion, so the pairs 2-3, 3-4 and 4-5 are walked.
  last = std::min(int(endTime / dt) + 1, frames());
  return true;
}

// A negative axis adds up the distance covered, whatever its direction; an axis of 0 to 2 adds
// signed displacement, so moving out and back cancels. A joint going 1 unit along X and back
// within 2 seconds has speed 1 overall but 0 along X.
float AvMotion::linearSpeed(AvJoint* joint, int axis, double startTime, double endTime) {
  int first = 0, last = 0;
  if (!framePairRange(joint, startTime, endTime, "speed", first, last)) return 0.0f;
  float sum = 0.0f;
  for (int i = first; i < last; i++) {
    sampleFrame(i);
    // Taken as a copy, because posing the next frame overwrites the joint's matrix.
    GmVec a = positionOf(joint);
    sampleFrame(i + 1);
    GmVec b = positionOf(joint);
    if (axis < 0) {
      GmVec d = b - a;
      sum += std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    } else {
      const float bv[3] = {b.x, b.y, b.z};
      const float av[3] = {a.x, a.y, a.z};
      sum += bv[axis] - av[axis];
    }
  }
  connected_skeleton()->clearJointValues();
  return float(sum / (endTime - startTime));
}

// Walks the same frame pairs as linearSpeed but sums signed changes of one Euler angle, so a turn
// and its return cancel. The sum is in radians and is converted to degrees per second at the end.
float AvMotion::angularSpeed(AvJoint* joint, int axis, double startTime, double endTime) {
  int first = 0, last = 0;
  if (!framePairRange(joint, startTime, endTime, "angular speed", first, last)) return 0.0f;
  float sum = 0.0f;
  for (int i = first; i < last; i++) {
    sampleFrame(i);
    float a = eulerComponent(joint->gmat(), axis);
    sampleFrame(i + 1);
    float b = eulerComponent(joint->gmat(), axis);
    // An angle that wrapped around between the frames is taken the short way.
    if (a * b < 0 && std::fabs(b) > 1.0f) b = -b;
    sum += b - a;
  }
  connected_skeleton()->clearJointValues();
  return float((sum / (endTime - startTime)) * 57.29577791868205);
}

GmVec AvMotion::getJointPosition(AvJoint* joint, double time) {
  if (!joint) return GmVec(0, 0, 0);
  SkSkeleton* skeleton = connected_skeleton();
  if (!skeleton) {
    LOG("Motion %s is not connected to any skeleton, cannot retrieve parameter speed.",
        getName().c_str());
    return GmVec(0, 0, 0);
  }
  double dt = getFrameRate();
  // The time is truncated to a frame without interpolation: with dt 0.5, time 1.2 reads frame 2.
  // Frame 0 is used when there is no positive interval to divide by.
  sampleFrame(dt > 0.0 ? int(time / dt) : 0);
  GmVec position = positionOf(joint);
  skeleton->clearJointValues();
  return position;
}

float AvMotion::getJointSpeed(AvJoint* joint, double startTime, double endTime) {
  return linearSpeed(joint, -1, startTime, endTime);
}

float AvMotion::getJointSpeedAxis(AvJoint* joint, const std::string& axis, double startTime,
                                  double endTime) {
  // avAxisIndex never returns a negative index, so linearSpeed takes its signed single-axis branch
  // here.
  int index = avAxisIndex(axis);
  return linearSpeed(joint, index, startTime, endTime);
}

float AvMotion::getJointAngularSpeed(AvJoint* joint, double startTime, double endTime) {
  // Without a named axis, the angle at index 1, the Y axis of avAxisIndex, is measured.
  return angularSpeed(joint, 1, startTime, endTime);
}

float AvMotion::getJointAngularSpeedAxis(AvJoint* joint, const std::string& axis,
                                         double startTime, double endTime) {
  int index = avAxisIndex(axis);
  return angularSpeed(joint, index, startTime, endTime);
}

// Expresses the joint's displacement between two times relative to the heading it has at the start
// time. Without a joint, a connection or a positive frame interval, the three components stay 0.
std::vector<float> AvMotion::getJointTransition(AvJoint* joint, double startTime,
                                                double endTime) {
  std::vector<float> result(3, 0.0f);
  if (!joint) {
    LOG("No joint found when determining joint transitions.");
    return result;
  }
  SkSkeleton* skeleton = connected_skeleton();
  if (!skeleton) {
    LOG("Motion %s is not connected to any skeleton, cannot retrieve parameter angular speed.",
        getName().c_str());
    return result;
  }
  double dt = getFrameRate();
  if (dt <= 0.0) return result;
  sampleFrame(int(startTime / dt));
  GmVec p0 = positionOf(joint);
  float rx, ry, rz, zeroY;
  gm_euler_angles(132, joint->gmat(), rx, ry, rz);
  // Subtracting the zero-pose heading makes h the turn away from rest. Only the Y angles are used,
  // so rx and rz may be overwritten. Both readings must come before the second sampleFrame, which
  // moves the joint.
  gm_euler_angles(132, joint->gmatZero(), rx, zeroY, rz);
  float h = ry - zeroY;
  sampleFrame(int(endTime / dt));
  GmVec d = positionOf(joint) - p0;
  // A quarter turn less than h gives the sideways direction. With h 0 and a displacement of (1, 0,
  // 2), the result is about -1 sideways at index 0 and 2 along the heading at index 2.
  float a = h - 1.57f;
  result[0] = std::sin(a) * d.x + std::cos(a) * d.z;
  // The vertical displacement is not part of the transition on the ground plane.
  result[1] = 0.0f;
  result[2] = std::sin(h) * d.x + std::cos(h) * d.z;
  skeleton->clearJointValues();
  return result;
}

void AvMotion::saveToSkm(const std::string& fileName) {
  GmOutput out(fileName.c_str(), "w");
  if (!out.valid()) {
    LOG("Cannot write to file %s", fileName.c_str());
    return;
  }
  save(out);
  out.close();
}

bool AvMotion::trim(int frontFrames, int backFrames) {
  if (frontFrames < 0 || backFrames < 0) {
    LOG("trim frames can not be negative");
    return false;
  }
  const int count = frames();
  // In 64 bits: two large counts would overflow an int and seem to leave frames.
  const long long kept = (long long)count - frontFrames - backFrames;
  if (kept <= 0) {
    LOG("Motion %s has only %d frames, can not be trimmed by %d frames at front and %d frames "
        "at back",
        getName().c_str(), count, frontFrames, backFrames);
    return false;
  }
  const int keep = int(kept);
  const size_t floats = size_t(posture_size());
  std::vector<float> times(static_cast<size_t>(keep));
  std::vector<float> values(size_t(keep) * floats);
  // Times are read from frame i but postures from frontFrames + i, which keeps the start time.
  // Trimming 2 in front and 3 at the back of 10 frames keeps postures 2 to 6 at the times of
  // frames 0 to 4. Both are copied out because init() discards the frames.
  for (int i = 0; i < keep; i++) {
    times[size_t(i)] = keytime(i);
    const float* source = posture(frontFrames + i);
    std::copy(source, source + floats, values.begin() + long(size_t(i) * floats));
  }
  // Rebuilding the frames resets the connection, which init() clears with the frames.
  SkSkeleton* skeleton = connected_skeleton();
  float* buffer = connected_buffer();
  // A copy by value, so that init() is not handed the very array it is replacing.
  SkChannelArray layout = channels();
  init(layout);
  for (int i = 0; i < keep; i++) {
    insert_frame(i, times[size_t(i)]);
    std::copy(values.begin() + long(size_t(i) * floats),
              values.begin() + long(size_t(i + 1) * floats), posture(i));
  }
  if (buffer) SkMotion::connect(buffer);
  // The cast gives null for a motion that had no skeleton, and nothing is reconnected then.
  if (auto* avSkeleton = dynamic_cast<AvSkeleton*>(skeleton)) connect(avSkeleton);
  return true;
}

int avAxisIndex(const std::string& axis) {
  if (axis == "X" || axis == "x") return 0;
  if (axis == "Y" || axis == "y") return 1;
  if (axis == "Z" || axis == "z") return 2;
  LOG("Bad axis specified '%s', defaulting to use the X-axis.", axis.c_str());
  return 0;
}
