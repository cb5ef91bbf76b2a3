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
  std::vector<std::string> channels;
};

using Tokens = std::vector<std::string>;

// The next line holding something: carriage returns, empty lines and "#" comments are skipped.
bool nextLine(std::ifstream& in, Tokens& tokens, int& lineNumber) {
  std::string line;
  while (std::getline(in, line)) {
    lineNumber++;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    tokens = parserSplitBlanks(line);
    if (!tokens.empty()) return true;
  }
  return false;
}

bool parseVec(const Tokens& t, size_t first, GmVec& v) {
  if (t.size() < first + 3) return false;
  for (size_t i = 0; i < 3; i++)
    if (!parserParseNumber(t[first + i], v[std::ptrdiff_t(i)])) return false;
  return true;
}

int axisOfTranslation(const std::string& c) {
  if (gm_compare(c.c_str(), "tx") == 0) return 0;
  if (gm_compare(c.c_str(), "ty") == 0) return 1;
  if (gm_compare(c.c_str(), "tz") == 0) return 2;
  return -1;
}

int axisOfRotation(const std::string& c) {
  if (gm_compare(c.c_str(), "rx") == 0) return 0;
  if (gm_compare(c.c_str(), "ry") == 0) return 1;
  if (gm_compare(c.c_str(), "rz") == 0) return 2;
  return -1;
}

// Euler order code (digits 1 x, 2 y, 3 z in list order) of the root's rotation tokens, which are
// exactly "RX" or "rx" and so on; -1 without a full triple.
int rotationOrderCode(const std::vector<std::string>& channels) {
  int code = 0, digits = 0;
  for (const std::string& c : channels) {
    int digit = 0;
    if (c == "RX" || c == "rx") digit = 1;
    else if (c == "RY" || c == "ry") digit = 2;
    else if (c == "RZ" || c == "rz") digit = 3;
    if (digit == 0 || digits == 3) continue;
    code = code * 10 + digit;
    digits++;
  }
  switch (code) {
    case 123: case 132: case 213: case 231: case 312: case 321: return code;
    default: return -1;
  }
}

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
  bool asfLine(const Tokens& t);
  bool unitLine(const Tokens& t);
  bool rootLine(const Tokens& t);
  bool hierarchyLine(const Tokens& t);
  SkJoint* addJoint(const std::string& name, SkJoint* parent);
  bool boneLine(const Tokens& t, int frame);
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
  std::map<std::string, Bone> _bones;
  Bone* _bone = nullptr;
  std::set<std::string> _jointNames;
  int _order = -1;
  bool _degrees = true;
};

SkJoint* AsfAmcReader::addJoint(const std::string& name, SkJoint* parent) {
  if (!_jointNames.insert(name).second) {
    // Channels are found by joint name: a second joint of one name would share them.
    LOG("ASF line %d: joint '%s' is placed twice in the hierarchy.", _line, name.c_str());
    return nullptr;
  }
  // An index past the joint list makes a root even in a skeleton that holds joints already.
  const int parentIndex = parent ? parent->index() : int(_skeleton.joints().size());
  SkJoint* j = _skeleton.add_joint(SkJoint::TypeQuat, parentIndex);
  j->name(name);
  j->quat()->active(true);
  return j;
}

bool AsfAmcReader::unitLine(const Tokens& t) {
  if (t.size() < 2) return fail("Problem parsing :units values...\n");
  LOG("Found parameter %s = %s.", t[0].c_str(), t[1].c_str());
  // The bone axes are given in the file's angle unit.
  if (t[0] == "angle") _angleInRadians = gm_compare(t[1].c_str(), "rad") == 0;
  return true;
}

bool AsfAmcReader::rootLine(const Tokens& t) {
  const std::string& k = t[0];
  if (k == ":bonedata") {
    _order = rotationOrderCode(_bones["root"].channels);
    _state = 6;
  } else if (k == "order") {
    SkJoint* root = _skeleton.root();
    for (size_t i = 1; i < t.size(); i++) {
      _bones["root"].channels.push_back(t[i]);
      const int axis = axisOfTranslation(t[i]);
      if (axis >= 0) root->pos()->limits(axis, false);
      else if (axisOfRotation(t[i]) < 0) LOG("Unrecognized channel '%s', continuing...", t[i].c_str());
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

bool AsfAmcReader::hierarchyLine(const Tokens& t) {
  const auto parentBone = _bones.find(t[0]);
  SkJoint* parent = _skeleton.search_joint(t[0]);
  if (!parent || parentBone == _bones.end())
    return fail("Unknown parent '%s' when determining joint hierarchy...\n", t[0]);
  const Bone& pb = parentBone->second;
  for (size_t i = 1; i < t.size(); i++) {
    if (_bones.find(t[i]) == _bones.end())
      return fail("Unknown child '%s' when determining joint hierarchy...\n", t[i]);
    SkJoint* j = addJoint(t[i], parent);
    if (!j) return false;
    for (int axis = 0; axis < 3; axis++) j->pos()->limits(axis, false);
    j->offset(pb.direction * (pb.length * _scale));
  }
  return true;
}

bool AsfAmcReader::asfLine(const Tokens& t) {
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
      return rootLine(t);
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
        _bone->channels.assign(t.begin() + 1, t.end());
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
      return hierarchyLine(t);
    default:
      LOG("State %d not expected...", _state);
      return false;
  }
}

bool AsfAmcReader::readAsf(std::ifstream& asf) {
  Tokens t;
  while (_state != 17 && nextLine(asf, t, _line))
    if (!asfLine(t)) return false;
  if (_state != 17) {
    LOG("ASF: the file ends before its hierarchy is complete (state %d).", _state);
    return false;
  }
  _skeleton.make_active_channels();
  _skeleton.updateGlobalMatricesZero();
  return true;
}

bool AsfAmcReader::boneLine(const Tokens& t, int frame) {
  const auto it = _bones.find(t[0]);
  if (it == _bones.end()) {
    LOG("Unknow joint '%s', continue...", t[0].c_str());
    return true;
  }
  const Bone& bone = it->second;
  const int given = int(t.size()) - 1;
  bool ok = true;
  if (given != int(bone.channels.size())) {
    LOG("Unmatched number of channels.");
    ok = false;
  }
  float* posture = _motion.posture(frame);
  SkChannelArray& channels = _motion.channels();
  const int n = std::min(std::min(given, int(bone.channels.size())), kMaxBoneValues);
  for (int j = 0; j < n; j++) {
    float v;
    if (!parserParseNumber(t[size_t(j) + 1], v)) {
      LOG("AMC line %d: '%s' is not a number.", _line, t[size_t(j) + 1].c_str());
      ok = false;
      continue;
    }
    const int id = ParserASFAMC::getMotionChannelId(bone.name, bone.channels[size_t(j)], channels);
    if (id < 0) {
      LOG("getMotionChannelId returning -1.");
      continue;
    }
    // Lengths follow the scale; angles are converted after the last frame.
    posture[id] = axisOfTranslation(bone.channels[size_t(j)]) >= 0 ? v * _scale : v;
  }
  return ok;
}

bool AsfAmcReader::readAmc(std::ifstream& amc) {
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
  Tokens t;
  while (nextLine(amc, t, _line)) {
    const std::string& k = t[0];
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
      if (!boneLine(t, _motion.frames() - 1)) ok = false;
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
  std::vector<int> positions(static_cast<size_t>(channels.size()));
  for (int c = 0; c < channels.size(); c++) positions[size_t(c)] = channels.float_position(c);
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

int ParserASFAMC::getMotionChannelId(const std::string& boneName, const std::string& channelName,
                                     SkChannelArray& channels) {
  const int t = axisOfTranslation(channelName);
  if (t >= 0) {
    const int c = channels.search(boneName, SkChannel::Type(SkChannel::XPos + t));
    return c < 0 ? -1 : channels.float_position(c);
  }
  const int r = axisOfRotation(channelName);
  if (r < 0) return -1;
  const int c = channels.search(boneName, SkChannel::Quat);
  return c < 0 ? -1 : channels.float_position(c) + r;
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
