// The character's face: face channels, viseme writers and the per-frame face and parameter
// output.
#include <cstdlib>

#include "controllers/av_face_definition.h"
#include "controllers/me_controller_tree_root.h"
#include "controllers/me_ct_channel_writer.h"
#include "controllers/me_ct_curve_writer.h"
#include "controllers/me_ct_face.h"
#include "controllers/me_ct_scheduler2.h"
#include "controllers/me_frame_data.h"
#include "gm/gm_linear_curve.h"
#include "gm/gm_spline_curve.h"
#include "gm/kcom_log.h"
#include "gm/sample_spline_to_linear.h"
#include "scene/av_character_listener.h"
#include "scene/av_scene.h"
#include "scene/av_skeleton_streamer.h"
#include "scene/avm_character.h"
#include "skeleton/av_joint.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/sk_channel_array.h"
#include "skeleton/sk_skeleton.h"

namespace {

constexpr int kFaceJoint = 1;
constexpr int kParameterJoint = 2;
// Face weights run from 0 (absent) to 2 (exaggerated).
constexpr float kFaceWeightMax = 2.0f;
constexpr float kShortestRamp = 0.05f;
// Spline-smoothed viseme curves are sampled this many times per second.
constexpr double kCurveSamplesPerSecond = 30.0;

const char* const kAllVisemes[] = {
    "Ao",           "D",          "EE",          "Er",           "f",
    "Ih",           "j",          "KG",          "oh",           "OO",
    "NG",           "R",          "Th",          "Z",            "base_lower_face",
    "base_upper_face", "fe103_effort", "fe107_surprised", "fe112_happy", "fe113_sad",
    "fe119_bored",  "fe124_dislike", "fe7_worried", "fe8_scared",  "fe9_thinking",
    "fe127_yawn",   "fe129_angry"};

AvCharacterListener* sceneListener() {
  AvScene* scene = AvScene::peekScene();
  return scene ? scene->getCharacterListener() : nullptr;
}

AvSkeletonStreamer* sceneStreamer() {
  AvScene* scene = AvScene::peekScene();
  return scene ? scene->getSkeletonStreamer() : nullptr;
}

std::string writerName(const std::string& channel) {
  return "Viseme \"" + channel + "\", Channel \"" + channel + "\"";
}

SkChannelArray weightChannel(const std::string& channel) {
  SkChannelArray channels;
  channels.add(channel, SkChannel::XPos);
  return channels;
}

void addDefaultEntries(AvmCharacter::VisemeNameTable& table) {
  table.emplace("_", std::vector<std::string>());
  table.emplace("F", std::vector<std::string>{"f"});
  table.emplace("OW", std::vector<std::string>{"oh"});
  table.emplace("ALL", std::vector<std::string>(std::begin(kAllVisemes), std::end(kAllVisemes)));
}

const AvmCharacter::VisemeNameTable& defaultVisemeNames() {
  static const AvmCharacter::VisemeNameTable table = [] {
    AvmCharacter::VisemeNameTable defaults;
    addDefaultEntries(defaults);
    return defaults;
  }();
  return table;
}

// The table of a character with face channels: each bilateral unit the face controller knows
// drives both its sides, then the defaults.
const AvmCharacter::VisemeNameTable& faceVisemeNames() {
  static const AvmCharacter::VisemeNameTable table = [] {
    AvmCharacter::VisemeNameTable names;
    using Side = AvFaceDefinition::Side;
    for (int unit : {1, 2, 4, 45})
      names[AvFaceDefinition::actionUnitChannelName(unit, Side::Both)] = {
          AvFaceDefinition::actionUnitChannelName(unit, Side::Left),
          AvFaceDefinition::actionUnitChannelName(unit, Side::Right)};
    addDefaultEntries(names);
    return names;
  }();
  return table;
}

// The unit number of "au_<n>" (n at least 1, digits only), else 0.
int actionUnitNumber(const std::string& name) {
  if (name.size() <= 3 || name.compare(0, 3, "au_") != 0) return 0;
  const std::string digits = name.substr(3);
  if (digits.empty() || digits.size() > 9) return 0;
  for (char c : digits)
    if (c < '0' || c > '9') return 0;
  return std::atoi(digits.c_str());
}

}  // namespace

void AvmCharacter::setFaceDefinition(AvFaceDefinition* definition) {
  if (!definition) return;
  // Copied before the old one goes: the caller may hand back the character's own definition.
  auto copy = std::make_unique<AvFaceDefinition>(definition);
  copy->setName(definition->getName());
  _faceDefinition = std::move(copy);
  if (skeleton()) initFaceChannels();
}

void AvmCharacter::initFaceChannels() {
  SkSkeleton* sk = skeleton();
  if (!_faceDefinition || !sk) return;
  sk->make_active_channels();

  for (const auto& entry : _faceDefinition->actionUnits())
    addActionUnitChannels(entry.second.get(), entry.first);
  for (const auto& entry : _faceDefinition->visemes()) addVisemeChannel(entry.first);

  _faceChannelFirst = _faceChannelLast = -1;
  _faceChannelNames.clear();
  SkChannelArray& channels = sk->channels();
  for (int i = 0; i < channels.size(); i++) {
    SkJoint* joint = channels.joint(i);
    if (!joint || joint->kind() != kFaceJoint) continue;
    if (_faceChannelFirst < 0) _faceChannelFirst = i;
    _faceChannelLast = i;
    _faceChannelNames.push_back(channels.name(i));
  }
  _faceChannelNames.shrink_to_fit();
  // One slot per face channel found: those of an earlier definition stay in the skeleton and
  // are forwarded too.
  _faceTreeChannels.assign(_faceChannelNames.size(), -1);
  _lastSent.assign(_faceChannelNames.size(), -1.0f);

  _visemeNames = &faceVisemeNames();

  // The tree's buffer must take the new joints' channels before anything writes them.
  ct_tree_root()->child_channels_updated(nullptr);
  if (MeCtFace* face = getFaceController()) face->init(_faceDefinition.get());
}

void AvmCharacter::addDefaultVisemeNames() {
  // Either shared table with entries already has every default.
  if (!_visemeNames) _visemeNames = &defaultVisemeNames();
}

const AvmCharacter::VisemeNameTable& AvmCharacter::getVisemeNameTable() const {
  static const VisemeNameTable none;
  return _visemeNames ? *_visemeNames : none;
}

void AvmCharacter::resetLastSentFaceValues() { _lastSent.assign(_lastSent.size(), -1.0f); }

bool AvmCharacter::addFaceJoint(const std::string& name, const char* what,
                                const std::string& label) {
  SkSkeleton* sk = skeleton();
  if (!sk) {
    LOG("No skeleton for character %s. %s %s cannot be added.", getName().c_str(), what,
        label.c_str());
    return false;
  }
  auto* root = dynamic_cast<AvJoint*>(sk->root());
  if (!root) {
    LOG("No root joint for character %s. %s %s cannot be added.", getName().c_str(), what,
        label.c_str());
    return false;
  }
  // A definition set again, or one sharing names with an earlier one, reuses the face joint:
  // two joints of one name would leave the second without a channel.
  if (SkJoint* existing = sk->search_joint(name)) {
    if (existing->kind() != kFaceJoint)
      LOG("WARNING: Character %s already has a joint '%s' that is no face channel. %s %s has no "
          "face channel.",
          getName().c_str(), name.c_str(), what, label.c_str());
    return true;
  }
  // Made by the skeleton so that it owns the joint whatever kind of skeleton it is.
  SkJoint* joint = sk->add_joint(SkJoint::TypeQuat, root->index());
  joint->name(name);
  joint->kind(kFaceJoint);
  SkJointPos* position = joint->pos();
  position->limits(0, true);
  position->setLimits(0, 0.0f, kFaceWeightMax);
  position->value(0, position->value(0));
  if (AvSkeleton* scriptable = sk->asAvSkeleton()) {
    scriptable->update();
  } else {
    sk->refresh_joints();
    sk->make_active_channels();
  }
  return true;
}

void AvmCharacter::addVisemeChannel(const std::string& viseme) {
  addFaceJoint(viseme, "Viseme", viseme);
}

void AvmCharacter::addActionUnitChannels(ActionUnit* unit, int number) {
  if (!unit) return;
  using Side = AvFaceDefinition::Side;
  const std::string label = std::to_string(number);
  if (unit->is_left() &&
      !addFaceJoint(AvFaceDefinition::actionUnitChannelName(number, Side::Left), "Action unit", label))
    return;
  if (unit->is_right() &&
      !addFaceJoint(AvFaceDefinition::actionUnitChannelName(number, Side::Right), "Action unit", label))
    return;
  if (unit->is_bilateral())
    addFaceJoint(AvFaceDefinition::actionUnitChannelName(number, Side::Both), "Action unit", label);
}

std::vector<std::string> AvmCharacter::getVisemeChannelNames(const std::string& name) const {
  std::vector<std::string> names;
  const VisemeNameTable& table = getVisemeNameTable();
  auto found = table.find(name);
  if (found != table.end())
    names = found->second;
  else
    names.push_back(name);
  const int number = actionUnitNumber(name);
  const ActionUnit* unit = number >= 1 && _faceDefinition ? _faceDefinition->getAU(number) : nullptr;
  if (unit && unit->is_left() && unit->is_right()) names = {name + "_left", name + "_right"};
  return names;
}

float AvmCharacter::visemeWeightFactor(const std::string& channel) const {
  if (!_faceDefinition || !_faceDefinition->hasViseme(channel)) return 1.0f;
  return _faceDefinition->getVisemeWeight(channel);
}

void AvmCharacter::setViseme(const char* name, float weight, float blendTime, double time) {
  if (!name) return;
  // The weight is scaled once, per channel, by scheduleVisemeWriter: scaling it here as well
  // would square the viseme's weight.
  const float blendKeys[4] = {0.0f, 0.0f, blendTime, 1.0f};
  scheduleVisemeWriter(blendKeys, name, weight, time);
}

void AvmCharacter::setVisemeBlendRamp(const char* name, double startTime, float weight,
                                      float rampTime, float blendIn, float blendOut) {
  if (!name) return;
  if (rampTime <= 0.0f) rampTime = kShortestRamp;
  const float keys[4] = {0.0f, weight, rampTime, weight};
  setVisemeCurve(name, keys, 2, 2, blendIn, blendOut, startTime);
}

int AvmCharacter::setVisemeCurve(const char* name, const float* keys, int keyCount, int stride,
                                 float blendIn, float blendOut, double startTime) {
  if (!name) return 0;
  const std::vector<std::string> channels = getVisemeChannelNames(name);
  if (keyCount <= 0) return int(channels.size());
  if (!keys || stride < 2) {
    LOG("ERROR: Viseme curve for '%s' on character %s has no keys or a stride below 2.", name,
        getName().c_str());
    return 0;
  }
  for (const std::string& channel : channels) {
    auto* writer = new MeCtCurveWriter;
    writer->ref();
    writer->setName(writerName(channel));
    writer->init(this, weightChannel(channel));
    gmLinearCurve& curve = writer->curve(0);
    const float factor = visemeWeightFactor(channel);
    auto keyTime = [&](int k) { return double(keys[k * stride]); };
    auto keyValue = [&](int k) { return double(keys[k * stride + 1] * factor); };

    bool sampled = false;
    if (keyCount > 2 && _diphoneSplineCurve) {
      // Phantom keys beyond both ends give the first and last real keys their own slopes.
      gmSplineCurve spline;
      spline.phantom = true;
      spline.extension = true;
      for (int k = 0; k < keyCount; k++) spline.insert(keyTime(k), keyValue(k));
      spline.update();
      double start = 0.0, end = 0.0;
      if (spline.query_span(&start, &end)) {
        const int samples = int((end - start) * kCurveSamplesPerSecond) + 1;
        sampled = sampleSplineToLinear(&spline, &curve, samples) > 0;
      }
    }
    // A spline without a span to sample keeps the keys as they are.
    if (!sampled)
      for (int k = 0; k < keyCount; k++) curve.insert(keyTime(k), keyValue(k));

    const double in = double(_visemeTimeOffset) + startTime;
    const double out = in + writer->controller_duration();
    if (MeCtScheduler2* head = getHeadScheduler()) head->schedule(writer, in, out, blendIn, blendOut);
    writer->unref();
  }
  return int(channels.size());
}

int AvmCharacter::scheduleVisemeWriter(const float* blendKeys, const char* name, float weight,
                                       double time) {
  if (!name || !blendKeys) return 0;
  const std::vector<std::string> channels = getVisemeChannelNames(name);
  for (const std::string& channel : channels) {
    auto* writer = new MeCtChannelWriter;
    writer->ref();
    writer->setName(writerName(channel));
    writer->init(this, weightChannel(channel));
    const float value = weight * visemeWeightFactor(channel);
    writer->set_data(&value);
    // No time warp: a held value is the same at every time, so a clock of its own would change
    // nothing but the track's size.
    if (MeCtScheduler2* head = getHeadScheduler())
      head->schedule_untimed(writer, double(_visemeTimeOffset) + time,
                             {blendKeys[0], blendKeys[1]}, {blendKeys[2], blendKeys[3]});
    writer->unref();
  }
  return int(channels.size());
}

int AvmCharacter::faceChannelBufferIndex(size_t k) {
  MeControllerTreeRoot* root = ct_tree_root();
  SkChannelArray& channels = root->channels();
  const std::string& name = _faceChannelNames[k];
  // The cached place is checked by name: joints added since may have moved the channel.
  int channel = _faceTreeChannels[k];
  if (channel < 0 || channel >= channels.size() || channels.type(channel) != SkChannel::XPos ||
      channels.name(channel) != name) {
    channel = channels.search(name, SkChannel::XPos);
    _faceTreeChannels[k] = channel;
  }
  return channel < 0 ? -1 : root->buffer_index(channel);
}

void AvmCharacter::forwardVisemes() {
  AvCharacterListener* listener = sceneListener();
  AvStreamEntry* entry = getStreamEntry();
  AvSkeletonStreamer* streamer = entry ? sceneStreamer() : nullptr;
  if ((!streamer && !listener) || _faceChannelNames.empty()) return;
  const GmBuffer<float>& buffer = ct_tree_root()->getFrameData().buffer();
  for (size_t k = 0; k < _faceChannelNames.size(); k++) {
    const int b = faceChannelBufferIndex(k);
    if (b < 0 || b >= buffer.size()) continue;
    const float value = buffer[b];
    if (value == _lastSent[k]) continue;
    const std::string& name = _faceChannelNames[k];
    if (streamer) streamer->setActorViseme(entry, name, value, 0.0f);
    if (listener) listener->OnViseme(getName(), name, value, 0.0f);
    _lastSent[k] = value;
  }
}

void AvmCharacter::forwardChannels() {
  AvCharacterListener* listener = sceneListener();
  SkSkeleton* sk = skeleton();
  if (!listener || !sk) return;
  for (SkJoint* joint : sk->joints())
    if (joint->kind() == kParameterJoint) listener->OnChannel(getName(), joint->name(), joint->pos()->value(0));
}
