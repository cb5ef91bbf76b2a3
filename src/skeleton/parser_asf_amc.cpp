#include "skeleton/parser_asf_amc.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "gm/gm.h"
#include "gm/gm_byte_order_mark.h"
#include "gm/gm_quat.h"
#include "gm/gm_vec.h"
#include "gm/kcom_log.h"
#include "skeleton/parser_text.h"
#include "skeleton/sk_channel_array.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_quat.h"
#include "skeleton/sk_motion.h"
#include "skeleton/sk_skeleton.h"

namespace {

const double kPi = 3.14159265358979323846;
const float kAmcFrameTime = 0.016777f;
// A bone line carries at most one value per degree of freedom.
const int kMaxBoneValues = 6;

struct Bone {
  std::string name;
  GmVec direction;
  float length = 0;
  GmVec axis;  // radians
  // The root's "order" or a bone's "dof" words: the first kMaxBoneValues of them (no AMC value
  // goes further) and how many the line listed.
  std::vector<std::string> channels;
  size_t channelCount = 0;
  // The posture index of each kept channel's value, found once per reading.
  std::vector<int> valueIds;
};

// A line holding something, with its first words split off; lists are walked in place.
struct Line {
  std::string text;
  std::vector<std::string> head;
  // False for a last line without its line end: the file was cut there.
  bool ended = true;
};

// Enough words for every fixed-size line (a keyword and three numbers).
const size_t kHeadWords = 4;

// The next line holding something: carriage returns, empty lines and "#" comments are skipped.
bool nextLine(std::ifstream& in, Line& line, int& lineNumber) {
  while (std::getline(in, line.text)) {
    lineNumber++;
    line.ended = !in.eof();
    if (!line.text.empty() && line.text.back() == '\r') line.text.pop_back();
    if (line.text.empty() || line.text[0] == '#') continue;
    line.head = parserSplitBlanks(line.text, kHeadWords);
    if (!line.head.empty()) return true;
  }
  return false;
}

// The words after the first.
ParserWords wordsAfterFirst(const Line& line) {
  ParserWords words(line.text);
  std::string_view first;
  words.next(first);
  return words;
}

// Keeps the first kMaxBoneValues channel words of a list and counts them all.
void addChannel(Bone& bone, std::string_view word) {
  if (bone.channels.size() < size_t(kMaxBoneValues)) bone.channels.emplace_back(word);
  bone.channelCount++;
}

bool parseVec(const std::vector<std::string>& t, size_t first, GmVec& v) {
  if (t.size() < first + 3) return false;
  for (size_t i = 0; i < 3; i++)
    if (!parserParseNumber(t[first + i], v[std::ptrdiff_t(i)])) return false;
  return true;
}

// The axis of a two-letter channel word ("tx" for translations, "rx" for rotations, in any
// case), or -1.
int axisOf(std::string_view word, char kind) {
  if (word.size() != 2 || (word[0] | 0x20) != kind) return -1;
  const char axis = char(word[1] | 0x20);
  return axis >= 'x' && axis <= 'z' ? axis - 'x' : -1;
}
int axisOfTranslation(std::string_view word) { return axisOf(word, 't'); }
int axisOfRotation(std::string_view word) { return axisOf(word, 'r'); }

// Euler order code (digits 1 x, 2 y, 3 z in list order) of the root's rotation words, which are
// exactly "RX" or "rx" and so on; -1 without a full triple.
class RotationOrder {
 public:
  void add(std::string_view word) {
    int digit = 0;
    if (word == "RX" || word == "rx") digit = 1;
    else if (word == "RY" || word == "ry") digit = 2;
    else if (word == "RZ" || word == "rz") digit = 3;
    if (digit == 0 || _digits == 3) return;
    _code = _code * 10 + digit;
    _digits++;
  }
  int code() const {
    switch (_code) {
      case 123: case 132: case 213: case 231: case 312: case 321: return _code;
      default: return -1;
    }
  }

 private:
  int _code = 0;
  int _digits = 0;
};

// The rotation of an Euler order code as a quaternion, the identity for no code. Code 123 turns
// about x first; in the toolkit's convention p * q rotates by q first. Built from quaternions
// rather than matrices, which lose precision near half turns.
GmQuat eulerRotation(int code, float rx, float ry, float rz) {
  if (code < 0) return GmQuat();
  static const GmVec kAxes[3] = {GmVec(1, 0, 0), GmVec(0, 1, 0), GmVec(0, 0, 1)};
  const float angles[3] = {rx, ry, rz};
  GmQuat q;
  for (int divisor = 100; divisor > 0; divisor /= 10) {
    const int axis = code / divisor % 10 - 1;
    q = GmQuat(kAxes[axis], angles[axis]) * q;
  }
  return q;
}

class AsfAmcReader {
 public:
  AsfAmcReader(SkSkeleton& skeleton, SkMotion& motion, float scale)
      : _skeleton(skeleton), _motion(motion), _scale(scale) {}

  bool readAsf(std::ifstream& asf);
  bool readAmc(std::ifstream& amc);

 private:
  bool asfLine(const Line& line);
  bool unitLine(const std::vector<std::string>& t);
  bool rootLine(const Line& line);
  bool hierarchyLine(const Line& line);
  SkJoint* addJoint(const std::string& name, SkJoint* parent);
  bool boneLine(const Line& line, int frame);
  const std::vector<int>& valueIds(Bone& bone);
  void convertRotations();
  void setSyncPoints();
  bool fail(const char* format, const std::string& word = std::string()) {
    LOG(format, word.c_str());
    return false;
  }

  SkSkeleton& _skeleton;
  SkMotion& _motion;
  float _scale;
  int _state = 0;
  int _line = 0;
  bool _angleInRadians = false;
  std::map<std::string, Bone, std::less<>> _bones;
  Bone* _bone = nullptr;
  // The joints made so far by name: the skeleton's own name map is rebuilt after every added
  // joint, and searching it per hierarchy line would make the reading quadratic.
  std::map<std::string, SkJoint*, std::less<>> _joints;
  RotationOrder _rootOrder;
  std::vector<int> _floatPositions;
  int _order = -1;
  bool _degrees = true;
};

SkJoint* AsfAmcReader::addJoint(const std::string& name, SkJoint* parent) {
  if (_joints.count(name)) {
    // Channels are found by joint name: a second joint of one name would share them.
    LOG("ASF line %d: joint '%s' is placed twice in the hierarchy.", _line, name.c_str());
    return nullptr;
  }
  // An index past the joint list makes a root even in a skeleton that holds joints already.
  const int parentIndex = parent ? parent->index() : int(_skeleton.joints().size());
  SkJoint* j = _skeleton.add_joint(SkJoint::TypeQuat, parentIndex);
  j->name(name);
  j->quat()->active(true);
  _joints.emplace(name, j);
  return j;
}

bool AsfAmcReader::unitLine(const std::vector<std::string>& t) {
  if (t.size() < 2) return fail("Problem parsing :units values...\n");
  LOG("Found parameter %s = %s.", t[0].c_str(), t[1].c_str());
  // The bone axes are given in the file's angle unit.
  if (t[0] == "angle") _angleInRadians = gm_compare(t[1].c_str(), "rad") == 0;
  return true;
}

bool AsfAmcReader::rootLine(const Line& line) {
  const std::vector<std::string>& t = line.head;
  const std::string& k = t[0];
  if (k == ":bonedata") {
    _order = _rootOrder.code();
    _state = 6;
  } else if (k == "order") {
    SkJoint* root = _skeleton.root();
    Bone& bone = _bones["root"];
    ParserWords words = wordsAfterFirst(line);
    for (std::string_view word; words.next(word);) {
      addChannel(bone, word);
      _rootOrder.add(word);
      const int axis = axisOfTranslation(word);
      if (axis >= 0) root->pos()->limits(axis, false);
      else if (axisOfRotation(word) < 0)
        LOG("Unrecognized channel '%s', continuing...", std::string(word).c_str());
    }
  } else if (k == "position") {
    GmVec p;
    if (!parseVec(t, 1, p)) return fail("ASF: bad root position line.\n");
    _skeleton.root()->offset(p * _scale);
  } else if (k != "axis" && k != "orientation") {
    return fail("Unknown token '%s', expected ':bonedata', 'order', 'axis', 'position', "
                "'orientation'...\n", k);
  }
  return true;
}

bool AsfAmcReader::hierarchyLine(const Line& line) {
  const std::string& parentName = line.head[0];
  const auto parentBone = _bones.find(parentName);
  const auto parentJoint = _joints.find(parentName);
  if (parentJoint == _joints.end() || parentBone == _bones.end())
    return fail("Unknown parent '%s' when determining joint hierarchy...\n", parentName);
  SkJoint* parent = parentJoint->second;
  const Bone& pb = parentBone->second;
  ParserWords words = wordsAfterFirst(line);
  for (std::string_view word; words.next(word);) {
    const std::string child(word);
    if (_bones.find(child) == _bones.end())
      return fail("Unknown child '%s' when determining joint hierarchy...\n", child);
    SkJoint* j = addJoint(child, parent);
    if (!j) return false;
    for (int axis = 0; axis < 3; axis++) j->pos()->limits(axis, false);
    j->offset(pb.direction * (pb.length * _scale));
  }
  return true;
}

bool AsfAmcReader::asfLine(const Line& line) {
  const std::vector<std::string>& t = line.head;
  const std::string& k = t[0];
  switch (_state) {
    case 0:
      if (k != ":version") return fail(":version not found...\n");
      _state = 1;
      return true;
    case 1:
      if (k != ":name") return fail(":name not found...\n");
      if (t.size() > 1) _skeleton.setName(t[1]);
      _state = 2;
      return true;
    case 2:
      if (k != ":units") return fail(":units not found...\n");
      _state = 3;
      return true;
    case 3:
      if (k == ":documentation") {
        _state = 4;
        return true;
      }
      return unitLine(t);
    case 4:
      if (k == ":root") {
        if (!addJoint("root", nullptr)) return false;
        _bones["root"].name = "root";
        _state = 5;
      }
      return true;
    case 5:
      return rootLine(line);
    case 6:
      if (k == ":hierarchy") _state = 15;
      else if (k == "begin") _state = 7;
      else return fail("Unknown token '%s', expected ':hierarchy' or 'begin'...\n", k);
      return true;
    case 7:
      if (k != "id") return fail("Unknown token '%s', expected 'id'...\n", k);
      _state = 8;
      return true;
    case 8:
      if (k != "name") return fail("Unknown token '%s', expected 'name'...\n", k);
      if (t.size() < 2) return fail("Unknown name for joint....\n");
      if (_bones.count(t[1])) return fail("ASF: bone '%s' is described twice.\n", t[1]);
      _bone = &_bones[t[1]];
      _bone->name = t[1];
      _state = 9;
      return true;
    case 9:
      if (k != "direction" || !parseVec(t, 1, _bone->direction))
        return fail("Unknown token '%s', expected 'direction'...\n", k);
      _state = 10;
      return true;
    case 10:
      if (k != "length" || t.size() < 2 || !parserParseNumber(t[1], _bone->length))
        return fail("Unknown token '%s', expected 'length'...\n", k);
      _state = 11;
      return true;
    case 11:
      if (k != "axis" || !parseVec(t, 1, _bone->axis))
        return fail("Unknown token '%s', expected 'axis'...\n", k);
      if (!_angleInRadians) _bone->axis *= float(kPi / 180.0);
      _state = 12;
      return true;
    case 12:
      if (k == "dof") {
        _bone->channels.clear();
        _bone->channelCount = 0;
        ParserWords words = wordsAfterFirst(line);
        for (std::string_view word; words.next(word);) addChannel(*_bone, word);
        _state = 13;
      } else if (k == "limits") {
        _state = 14;
      } else if (k == "end") {
        _state = 6;
      } else {
        return fail("Unknown token '%s', expected 'dof'...\n", k);
      }
      return true;
    case 13:
      // A bone may list its degrees of freedom without limits.
      if (k == "limits") _state = 14;
      else if (k == "end") _state = 6;
      else return fail("Unknown token '%s', expected 'limits'...\n", k);
      return true;
    case 14:
      if (k == "end") _state = 6;
      else if (k[0] != '(')
        return fail("Unknown token '%s', expected ':hierarchy' or limit data...\n", k);
      return true;
    case 15:
      if (k != "begin") return fail("Unknown token '%s', expected 'begin'...\n", k);
      _state = 16;
      return true;
    case 16:
      if (k == "end") {
        _state = 17;
        return true;
      }
      return hierarchyLine(line);
    default:
      LOG("State %d not expected...", _state);
      return false;
  }
}

bool AsfAmcReader::readAsf(std::ifstream& asf) {
  gmSkipByteOrderMark(asf);
  Line line;
  while (_state != 17 && nextLine(asf, line, _line))
    if (!asfLine(line)) return false;
  if (_state != 17) {
    LOG("ASF: the file ends before its hierarchy is complete (state %d).", _state);
    return false;
  }
  _skeleton.make_active_channels();
  _skeleton.updateGlobalMatricesZero();
  return true;
}

bool AsfAmcReader::boneLine(const Line& line, int frame) {
  const auto it = _bones.find(line.head[0]);
  if (it == _bones.end()) {
    LOG("Unknow joint '%s', continue...", line.head[0].c_str());
    return true;
  }
  Bone& bone = it->second;
  const std::vector<int>& ids = valueIds(bone);
  float* posture = _motion.posture(frame);
  ParserWords words = wordsAfterFirst(line);
  size_t given = 0;
  bool ok = true;
  for (std::string_view word; words.next(word); given++) {
    // Values past the bone's channels (or past what a line carries) are counted, not taken.
    if (given >= ids.size()) continue;
    const std::string text(word);
    float v;
    if (!parserParseNumber(text, v)) {
      LOG("AMC line %d: '%s' is not a number.", _line, text.c_str());
      ok = false;
      continue;
    }
    const int id = ids[given];
    if (id < 0) {
      LOG("getMotionChannelId returning -1.");
      continue;
    }
    // Lengths follow the scale; angles are converted after the last frame.
    posture[id] = axisOfTranslation(bone.channels[given]) >= 0 ? v * _scale : v;
  }
  if (given != bone.channelCount) {
    // Capture files have such lines: the values given are kept and reading goes on. A last
    // line without its line end is a file cut short, though.
    LOG("Unmatched number of channels.");
    if (!line.ended) {
      LOG("AMC line %d: the file ends inside the values of bone '%s'.", _line, bone.name.c_str());
      ok = false;
    }
  }
  return ok;
}

bool AsfAmcReader::readAmc(std::ifstream& amc) {
  gmSkipByteOrderMark(amc);
  _motion.init(_skeleton.channels());
  _line = 0;
  bool ok = true;
  bool inFrames = false;
  int bonesOfFrame = 0, bonesOfFirstFrame = -1;
  auto closeFrame = [&]() {
    if (!inFrames) return;
    const int f = _motion.frames() - 1;
    if (bonesOfFirstFrame < 0) bonesOfFirstFrame = bonesOfFrame;
    else if (bonesOfFrame < bonesOfFirstFrame) {
      LOG("AMC frame %d lists %d of %d bones.", f + 1, bonesOfFrame, bonesOfFirstFrame);
      ok = false;
    }
  };
  Line line;
  while (nextLine(amc, line, _line)) {
    const std::string& k = line.head[0];
    char* end = nullptr;
    const long n = std::strtol(k.c_str(), &end, 10);
    const bool frameNumber = *end == 0 && end != k.c_str();
    if (frameNumber) {
      closeFrame();
      if (n != _motion.frames() + 1) {
        LOG("AMC line %d: frame %ld where frame %d was expected.", _line, n, _motion.frames() + 1);
        ok = false;
        break;
      }
      const int f = _motion.frames();
      _motion.insert_frame(f, kAmcFrameTime * float(f));
      std::fill(_motion.posture(f), _motion.posture(f) + _motion.posture_size(), 0.0f);
      inFrames = true;
      bonesOfFrame = 0;
    } else if (inFrames) {
      if (!boneLine(line, _motion.frames() - 1)) ok = false;
      bonesOfFrame++;
    } else if (gm_compare(k.c_str(), ":DEGREES") == 0) {
      _degrees = true;
    } else if (gm_compare(k.c_str(), ":RADIANS") == 0) {
      _degrees = false;
    } else if (k != ":FULLY-SPECIFIED") {
      LOG("Unknown token '%s', continuing...", k.c_str());
    }
  }
  if (ok) closeFrame();
  if (inFrames) {
    LOG("Finished parsing motion with %d frames...", _motion.frames());
  } else {
    LOG("Motion incompletely parsed, finished at state %d...", 0);
    ok = false;
  }
  convertRotations();
  setSyncPoints();
  return ok;
}

void AsfAmcReader::convertRotations() {
  SkChannelArray& channels = _motion.channels();
  std::vector<GmQuat> axisFrames(size_t(channels.size()));
  for (int c = 0; c < channels.size(); c++) {
    const auto it = _bones.find(channels.name(c));
    const GmVec axis = it == _bones.end() ? GmVec() : it->second.axis;
    axisFrames[size_t(c)] = eulerRotation(_order, axis.x, axis.y, axis.z);
  }
  const float toRad = _degrees ? float(kPi / 180.0) : 1.0f;
  const std::vector<int> positions = channels.float_positions();
  for (int f = 0; f < _motion.frames(); f++) {
    float* posture = _motion.posture(f);
    for (int c = 0; c < channels.size(); c++) {
      if (channels.type(c) != SkChannel::Quat) continue;
      float* v = posture + positions[size_t(c)];
      // The values turn in the bone's axis frame C: C inverse first, then the values, then C.
      const GmQuat& frame = axisFrames[size_t(c)];
      GmQuat q = frame * eulerRotation(_order, v[0] * toRad, v[1] * toRad, v[2] * toRad) *
                 frame.inverse();
      if (q.w < 0) q = GmQuat(-q.w, -q.x, -q.y, -q.z);
      v[0] = q.w;
      v[1] = q.x;
      v[2] = q.y;
      v[3] = q.z;
    }
  }
}

void AsfAmcReader::setSyncPoints() {
  const double d = _motion.frames() ? _motion.duration() : 0.0;
  _motion.synch_points().set_all(0, d / 4, d / 3, d / 2, 2 * d / 3, 3 * d / 4, d);
}

}  // namespace

namespace {

// The posture index of one AMC value, with the channels' float positions given.
int motionChannelId(const std::string& boneName, std::string_view channelName,
                    SkChannelArray& channels, const std::vector<int>& positions) {
  const int t = axisOfTranslation(channelName);
  if (t >= 0) {
    const int c = channels.search(boneName, SkChannel::Type(SkChannel::XPos + t));
    return c < 0 ? -1 : positions[size_t(c)];
  }
  const int r = axisOfRotation(channelName);
  if (r < 0) return -1;
  const int c = channels.search(boneName, SkChannel::Quat);
  return c < 0 ? -1 : positions[size_t(c)] + r;
}

}  // namespace

const std::vector<int>& AsfAmcReader::valueIds(Bone& bone) {
  if (bone.valueIds.size() != bone.channels.size()) {
    SkChannelArray& channels = _motion.channels();
    // Found once per reading: a float position counts the channels before it.
    if (_floatPositions.size() != size_t(channels.size())) _floatPositions = channels.float_positions();
    bone.valueIds.clear();
    for (const std::string& channel : bone.channels)
      bone.valueIds.push_back(motionChannelId(bone.name, channel, channels, _floatPositions));
  }
  return bone.valueIds;
}

int ParserASFAMC::getMotionChannelId(const std::string& boneName, const std::string& channelName,
                                     SkChannelArray& channels) {
  return motionChannelId(boneName, channelName, channels, channels.float_positions());
}

bool ParserASFAMC::parse(std::ifstream& amcFile, SkSkeleton& skeleton, SkMotion& motion,
                         std::ifstream& asfFile, float scale) {
  if (!asfFile.good()) {
    LOG("ParserASFAMC::parse ERR: Could not open meta file.\n");
    return false;
  }
  AsfAmcReader reader(skeleton, motion, scale);
  if (!reader.readAsf(asfFile)) return false;
  asfFile.close();
  if (!amcFile.good()) return true;
  return reader.readAmc(amcFile);
}
