/*
 * Turns BVH text into a skeleton and its motion, or into a motion alone. ParserBVH::parse hands
 * the file to a BvhReader, whose read() feeds it line by line to line(), a state machine in which
 * each accepted line decides what the next may be. The hierarchy lines create joints and build, in
 * step, the channel list, the per-joint records and the float count; the Frame Time line then
 * sizes the motion from them, so it must come before the first frame. Frame lines are decoded
 * through those records into one reused buffer and appended. parseMotion is a separate,
 * token-based path that shares only the small helpers.
 */
#include "skeleton/parser_bvh.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "gm/gm.h"
#include "gm/gm_byte_order_mark.h"
#include "gm/gm_input.h"
#include "gm/gm_quat.h"
#include "gm/gm_vec.h"
#include "gm/kcom_log.h"
#include "skeleton/sk_channel_array.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_quat.h"
#include "skeleton/parser_text.h"
#include "skeleton/sk_motion.h"
#include "skeleton/sk_skeleton.h"
#include "skeleton/sk_text.h"

namespace {

const float kDegToRad = 3.14159265358979f / 180.0f;

// The order matters: the position values 0 to 2 double as axis indices, and subtracting RotX from
// a rotation gives its index into kAxes.
enum BvhChannel { PosX, PosY, PosZ, RotX, RotY, RotZ, NotAChannel };

BvhChannel channelOf(const char* word) {
  // Must stay in the order of BvhChannel, since the index found is cast straight to the enum.
  static const char* const kNames[] = {"Xposition", "Yposition", "Zposition",
                                       "Xrotation", "Yrotation", "Zrotation"};
  for (int i = 0; i < 6; i++)
    if (gm_compare(word, kNames[i]) == 0) return BvhChannel(i);
  return NotAChannel;
}

bool isRotation(BvhChannel c) { return c >= RotX && c <= RotZ; }

const GmVec kAxes[3] = {GmVec(1, 0, 0), GmVec(0, 1, 0), GmVec(0, 0, 1)};

// The rotation of a joint's Euler channels in file order. BVH applies the rotation listed last
// first; in the toolkit's convention p * q rotates by q first, so the product keeps file order.
GmQuat eulerRotation(const BvhChannel* types, const float* degrees, int count) {
  // Starts as the identity, which is also the result when no rotation channel is listed. Position
  // entries are skipped, so degrees can be the joint's raw numbers in file order, mixed kinds
  // included.
  GmQuat q;
  for (int i = 0; i < count; i++)
    if (isRotation(types[i])) q = q * GmQuat(kAxes[types[i] - RotX], degrees[i] * kDegToRad);
  // q and -q are the same rotation; the one with w >= 0 is kept. 270 degrees about X gives w =
  // -0.707, x = 0.707, and becomes w = 0.707, x = -0.707, which is -90 degrees.
  if (q.w < 0) q = GmQuat(-q.w, -q.x, -q.y, -q.z);
  return q;
}

// A number of a motion-only text, which ends at a blank or the end of the text: the tokenizer
// stops "0x1A" and "5junk" after their leading digits, and the full reader refuses both.
bool readSeparateNumber(GmInput& in, double& value) {
  if (!sk_read_number(in, value)) return false;
  const int c = in.get();
  if (c < 0) return true;
  // The character was only peeked at; it goes back so that the next read starts where this number
  // ended.
  in.unget(char(c));
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Key times of frameCount frames frameTime apart stay finite floats, and apart: a later time
// of infinity would make every sample of the motion a NaN.
bool frameTimeFits(double frameTime, long frameCount) {
  // Written as !(x > 0) so that a NaN fails too. The test on the float catches a positive double
  // too small for one: 1e-50 would become 0 and put all frames at the same time.
  if (!(frameTime > 0) || !std::isfinite(frameTime) || !(float(frameTime) > 0)) return false;
  // The last of n frames lies n - 1 steps after the first: at 1e38 apart, 4 frames end at 3e38 and
  // fit, 5 end at 4e38 and do not. No frames count as 0.
  const double last = frameTime * double(frameCount > 0 ? frameCount - 1 : 0);
  return last <= double(std::numeric_limits<float>::max());
}

// Namespaced rig names ("rig:LeftArm") keep the part after the first ":".
std::string jointName(const std::string& raw) {
  // Only the first colon splits, so "a:b:c" gives "b:c". A name such as "rig:" comes out empty,
  // which the callers refuse.
  std::string name = parserTrim(raw);
  const size_t colon = name.find(':');
  if (colon != std::string::npos) name = parserTrim(name.substr(colon + 1));
  return name;
}

// Keywords are compared over their own length, so ROOTS counts as ROOT.
bool startsWith(const std::string& token, const char* keyword) {
  return token.compare(0, std::strlen(keyword), keyword) == 0;
}

// Numbers of a frame line, read in place: the hot path of a long file.
class NumberScanner {
 public:
  // Keeps only the pointer: the text must end in a zero and outlive the scanner.
  explicit NumberScanner(const char* text) : _p(text) {}
  // False at the end of the line; bad is set when the next word is not a number.
  bool next(float& value) {
    while (*_p == ' ' || *_p == '\t') _p++;
    if (*_p == 0) return false;
    double number = 0;
    const char* end = parserReadNumber(_p, number);
    value = float(number);
    // A word counts only when the number fills it up to a blank or the end, so "12abc" is bad. The
    // finite test is made on the float: 1e39 is a fine double but becomes infinity here.
    if (end == _p || (*end != 0 && *end != ' ' && *end != '\t') || !std::isfinite(value)) {
      const char* stop = _p;
      while (*stop && *stop != ' ' && *stop != '\t') stop++;
      // The word has at least one character, because blanks and the end of the line were dealt
      // with above. That is why bad() can rely on _bad not being empty.
      _bad.assign(_p, size_t(stop - _p));
      return false;
    }
    _p = end;
    return true;
  }
  bool bad() const { return !_bad.empty(); }
  const std::string& badWord() const { return _bad; }

 private:
  const char* _p;
  std::string _bad;
};

// How one joint's numbers map to the posture. types holds the first count channels in file order;
// firstFloat is where the joint's floats begin, its positions first and then the four of its
// quaternion.
struct JointChannels {
  SkJoint* joint = nullptr;
  BvhChannel types[6];
  int count = 0;
  int firstFloat = 0;
  bool hasRotation = false;
};

// Reads one file: the state and counters start at zero and are never reset, so a second file needs
// a new reader.
class BvhReader {
 public:
  BvhReader(SkSkeleton& skeleton, SkMotion& motion, float scale, int firstFrame, int lastFrame)
      : _skeleton(skeleton), _motion(motion), _scale(scale), _first(firstFrame), _last(lastFrame) {}

  bool read(std::ifstream& file);

 private:
  bool line(const std::string& text);
  // The result is false in every case, so that an error can be logged and returned in one
  // statement.
  bool fail(const char* message) {
    LOG("%s", message);
    return false;
  }
  bool createJoint(const std::string& rawName, bool root);
  bool readChannels(const std::vector<std::string>& tokens);
  bool readFrameHeader(const std::string& text, bool frames);
  bool readFrame(const std::string& text);
  void setSyncPoints();

  SkSkeleton& _skeleton;
  SkMotion& _motion;
  float _scale;
  int _first;
  int _last;

  // What the next line must be: 0 HIERARCHY, 1 ROOT, 2 to 4 a joint's brace, OFFSET and CHANNELS,
  // 5 a child joint, End Site, closing brace or MOTION, 6 to 8 the end site's block, 9 Frames, 10
  // Frame Time, 11 a frame. From 12 on, lines are ignored.
  int _state = 0;
  int _lineNumber = 0;
  SkJoint* _current = nullptr;
  // Joints whose brace is still open, outermost first; the last one is the parent of the next
  // joint and the owner of an end site.
  std::vector<SkJoint*> _stack;
  std::set<std::string> _names;
  std::vector<JointChannels> _records;
  // The motion's channels, added in the same order as those of the skeleton. _floats is their
  // running size in floats and gives each record its firstFloat.
  SkChannelArray _channels;
  int _floats = 0;
  // Numbers on a frame line, which differs from _floats: a joint with three positions and three
  // rotations reads 6 numbers but stores 3 + 4 = 7 floats.
  int _numbersPerFrame = 0;
  long _frameCount = 0;
  float _frameTime = 0;
  // Counts frame lines met, skipped ones included, so it is the index in the file and not in the
  // motion.
  long _frameIndex = 0;
  std::vector<float> _values;
};

bool BvhReader::createJoint(const std::string& rawName, bool root) {
  const std::string name = jointName(rawName);
  if (name.empty()) return fail("ROOT name not found...\n");
  if (!_names.insert(name).second) {
    // Channels are found by joint name: a second joint of the same name would share them.
    LOG("BVH line %d: joint name '%s' is used twice.", _lineNumber, name.c_str());
    return false;
  }
  // A JOINT after the root's closing brace has no open parent; the test also guards the back()
  // below.
  if (!root && _stack.empty()) return fail("JOINT or End Site not found...\n");
  // An index past the joint list makes a root even in a skeleton that holds joints already.
  const int parent = root ? int(_skeleton.joints().size()) : _stack.back()->index();
  SkJoint* j = _skeleton.add_joint(SkJoint::TypeQuat, parent);
  j->name(name);
  j->quat()->active(true);
  _current = j;
  return true;
}

bool BvhReader::readChannels(const std::vector<std::string>& tokens) {
  if (tokens.empty() || !startsWith(tokens[0], "CHANNELS")) return fail("CHANNELS not found...\n");
  // -1 stands for a count that is missing or not a number, and falls through to the message below.
  float count = -1;
  if (tokens.size() >= 2 && !parserParseNumber(tokens[1].c_str(), count)) count = -1;
  // Accepts whole numbers from 0 to 6, the size of rec.types: "6" gives 6, while "3.5" and "7"
  // give -1.
  const int n = count >= 0 && count <= 6 && count == std::floor(count) ? int(count) : -1;
  // The size is made signed before 2 is taken off: a line with only the keyword gives -1 instead
  // of a huge unsigned value. Names beyond the count are ignored.
  if (n < 0 || int(tokens.size()) - 2 < n) {
    LOG("BVH line %d: a CHANNELS line needs a count of at most 6 and that many channel names.",
        _lineNumber);
    return false;
  }
  JointChannels rec;
  rec.joint = _current;
  rec.count = n;
  rec.firstFloat = _floats;
  bool axisSeen[3] = {false, false, false};
  for (int i = 0; i < n; i++) {
    const BvhChannel c = channelOf(tokens[size_t(i) + 2].c_str());
    if (c == NotAChannel) {
      LOG("Unknown channel: %s...\n", tokens[size_t(i) + 2].c_str());
      return false;
    }
    rec.types[i] = c;
    // A rotation axis may repeat, as in Z X Z Euler angles, since all rotations of the joint are
    // multiplied into one quaternion. A position axis has a channel of its own and may not.
    if (isRotation(c)) {
      rec.hasRotation = true;
      continue;
    }
    if (axisSeen[c]) {
      LOG("BVH line %d: joint '%s' lists a position channel twice.", _lineNumber,
          _current->name().c_str());
      return false;
    }
    axisSeen[c] = true;
    _current->pos()->limits(int(c), false);
    // Relies on XPos, YPos and ZPos following one another in SkChannel::Type.
    const SkChannel::Type type = SkChannel::Type(SkChannel::XPos + int(c));
    _skeleton.channels().add(_current, _current->name(), type);
    _channels.add(_current->name(), type);
    _floats += 1;
  }
  // Added after the loop, so the quaternion follows the positions even when the file lists
  // rotations first. readFrame writes its floats in this same order.
  if (rec.hasRotation) {
    _skeleton.channels().add(_current, _current->name(), SkChannel::Quat);
    _channels.add(_current->name(), SkChannel::Quat);
    _floats += 4;
  }
  // A joint with no channels has no numbers on a frame line, so it needs no record.
  if (n > 0) _records.push_back(rec);
  _numbersPerFrame += n;
  return true;
}

bool BvhReader::readFrameHeader(const std::string& text, bool frames) {
  // Without a colon the key is the whole text, and the test below refuses the line.
  const size_t colon = text.find(':');
  const std::string key = parserTrim(text.substr(0, colon));
  const char* keyword = frames ? "Frames" : "Frame Time";
  const char* message = frames ? "Frames: not found...\n" : "Frame Time: not found...\n";
  if (colon == std::string::npos || !startsWith(key, keyword)) return fail(message);
  const std::string number = parserTrim(text.substr(colon + 1));
  float value = 0;
  if (!parserParseNumber(number.c_str(), value)) return fail(message);
  if (frames) {
    // Read as an integer: a float would round large counts.
    char* end = nullptr;
    const long count = std::strtol(number.c_str(), &end, 10);
    // strtol must reach the end of the text, so "3.5" and "1e3", which pass as numbers above, are
    // refused as counts. The upper limit keeps frame indices within an int.
    if (*end != 0 || count < 0 || count > 2147483647L) {
      LOG("BVH line %d: bad frame count '%s'.", _lineNumber, number.c_str());
      return false;
    }
    _frameCount = count;
    return true;
  }
  if (!(value > 0)) {
    LOG("BVH line %d: the frame time must be positive, not '%s'.", _lineNumber, number.c_str());
    return false;
  }
  if (!frameTimeFits(value, _frameCount)) {
    LOG("BVH line %d: a frame time of '%s' gives %ld frames key times beyond a float.",
        _lineNumber, number.c_str(), _frameCount);
    return false;
  }
  _frameTime = value;
  // All joints are known by now, so the posture has its final size. _values matches it, and the
  // offsets in the records index both.
  _motion.init(_channels);
  _values.assign(size_t(_motion.posture_size()), 0.0f);
  _skeleton.make_active_channels();
  return true;
}

bool BvhReader::readFrame(const std::string& text) {
  // Advances before any test, so that skipped frames keep their place in the count and in the key
  // times.
  const long f = _frameIndex++;
  // Skipped lines are not parsed, so a bad word in one goes unreported.
  if (f < _first || f > _last) return true;
  // A line past the announced count ends the motion: the state moves on, and this line and the
  // later ones are ignored without an error.
  if (f >= _frameCount) {
    _state = 12;
    return true;
  }
  NumberScanner scan(text.c_str());
  // Holds one joint's numbers, at most 6 as readChannels ensures. They are all read before any is
  // stored, because eulerRotation needs them together.
  float raw[6];
  for (const JointChannels& rec : _records) {
    for (int i = 0; i < rec.count; i++) {
      if (!scan.next(raw[i])) {
        if (scan.bad())
          LOG("BVH frame %ld (line %d): '%s' is not a number.", f, _lineNumber,
              scan.badWord().c_str());
        else
          LOG("BVH frame %ld (line %d): the line ends before its %d values.", f, _lineNumber,
              _numbersPerFrame);
        return false;
      }
    }
    const bool isRoot = rec.joint == _skeleton.root();
    float* out = _values.data() + rec.firstFloat;
    for (int i = 0; i < rec.count; i++) {
      // out moves on only for positions, so after the loop it points at the quaternion's first
      // float.
      if (isRotation(rec.types[i])) continue;
      const int axis = int(rec.types[i]);
      // Positions are stored relative to the joint's (scaled) offset.
      *out++ = isRoot ? raw[i] * _scale - rec.joint->offset()[axis] : 0.0f;
    }
    if (rec.hasRotation) {
      const GmQuat q = eulerRotation(rec.types, raw, rec.count);
      out[0] = q.w;
      out[1] = q.x;
      out[2] = q.y;
      out[3] = q.z;
    }
  }
  float extra;
  // Surplus words are only logged; the frame has all its values and is kept.
  if (scan.next(extra) || scan.bad())
    LOG("Data on frame %ld at position %d exceeds channel size of %d.", f, _numbersPerFrame,
        _numbersPerFrame);
  const int index = _motion.frames();
  // The time comes from the file index, not the motion index: with firstFrame 10 and 0.1 between
  // frames, the first stored key is at 1.0.
  _motion.insert_frame(index, _frameTime * float(f));
  std::copy(_values.begin(), _values.end(), _motion.posture(index));
  return true;
}

// Handles one line that is not empty and moves _state on. False stops the reading, with the state
// left at the line that was expected.
bool BvhReader::line(const std::string& text) {
  // Frame lines, the bulk of a file, are read in place.
  if (_state == 11) return readFrame(text);
  if (_state >= 12) {
    _state = 50;
    return true;
  }
  // A keyword, a count and six channel names at the most: the rest of a huge line stays unsplit.
  const std::vector<std::string> tokens = parserSplitBlanks(text, 8);
  if (tokens.empty()) return true;
  const std::string& first = tokens[0];
  switch (_state) {
    case 0:
      if (!startsWith(first, "HIERARCHY")) return fail("HIERARCHY not found...\n");
      _state = 1;
      return true;
    case 1:
      if (!startsWith(first, "ROOT")) return fail("ROOT not found...\n");
      if (tokens.size() < 2) return fail("ROOT name not found...\n");
      if (!createJoint(tokens[1], true)) return false;
      _state = 2;
      return true;
    case 2:
      if (first != "{") return fail("{ not found...\n");
      // Pushed at the brace, not at creation, so that the joint becomes a parent only once its
      // block is open.
      _stack.push_back(_current);
      _state = 3;
      return true;
    case 3: {
      GmVec offset;
      if (!startsWith(first, "OFFSET") || tokens.size() < 4) return fail("OFFSET not found...\n");
      for (int i = 0; i < 3; i++)
        if (!parserParseNumber(tokens[size_t(i) + 1].c_str(), offset[i]))
          return fail("OFFSET not found...\n");
      _current->offset(offset * _scale);
      _state = 4;
      return true;
    }
    case 4:
      if (!readChannels(tokens)) return false;
      _state = 5;
      return true;
    // The state between blocks: reached after a joint's CHANNELS, after an end site and after each
    // closing brace. ROOT is not accepted here, so a file has one root.
    case 5:
      if (startsWith(first, "JOINT")) {
        // The name is the rest of the line, so "JOINT Left Arm" is named "Left Arm"; the ROOT name
        // is a single word.
        const size_t at = text.find("JOINT") + 5;
        if (!createJoint(text.substr(at), false)) return false;
        _state = 2;
        return true;
      }
      if (startsWith(first, "End")) {
        if (tokens.size() < 2 || !startsWith(tokens[1], "Site"))
          return fail("End site not found...\n");
        if (_stack.empty()) return fail("JOINT or End Site not found...\n");
        // An end site makes no joint and is not pushed: states 6 to 8 read its block, and its
        // offset goes to the joint on top of the stack.
        _state = 6;
        return true;
      }
      if (first == "}") {
        if (_stack.empty()) {
          LOG("BVH line %d: '}' closes no joint.", _lineNumber);
          return false;
        }
        _stack.pop_back();
        return true;
      }
      if (startsWith(first, "MOTION")) {
        if (!_stack.empty()) {
          LOG("BVH line %d: MOTION before the hierarchy is closed.", _lineNumber);
          return false;
        }
        _state = 9;
        return true;
      }
      return fail("JOINT or End Site not found...\n");
    case 6:
      if (first != "{") return fail("{ not found for end effector...\n");
      _state = 7;
      return true;
    case 7: {
      GmVec offset;
      if (!startsWith(first, "OFFSET") || tokens.size() < 4)
        return fail("End effector OFFSET not found...\n");
      for (int i = 0; i < 3; i++)
        if (!parserParseNumber(tokens[size_t(i) + 1].c_str(), offset[i]))
          return fail("End effector OFFSET not found...\n");
      _stack.back()->end_offset(offset * _scale);
      _state = 8;
      return true;
    }
    case 8:
      if (first != "}") return fail("} not found for end effector...\n");
      _state = 5;
      return true;
    case 9:
      if (!readFrameHeader(text, true)) return false;
      _state = 10;
      return true;
    case 10:
      if (!readFrameHeader(text, false)) return false;
      // With no frames announced there is nothing to wait for, and read() must not report the file
      // as cut short.
      _state = _frameCount > 0 ? 11 : 12;
      return true;
    case 11:
      return readFrame(text);
    default:
      _state = 50;
      return true;
  }
}

void BvhReader::setSyncPoints() {
  const int n = _motion.frames();
  if (n == 0) {
    // Without frames the duration is undefined, and so is every point.
    _motion.synch_points().set_all(-1, -1, -1, -1, -1, -1, -1);
    return;
  }
  const double d = _motion.duration();
  const double ready = d > 1 ? 0.2 : d / 3;
  const double relax = d > 1 ? d - 0.2 : 2 * d / 3;
  _motion.synch_points().set_all(0, ready, d / 2, d / 2, d / 2, relax, d);
}

bool BvhReader::read(std::ifstream& file) {
  // Must come before the first line is read, or the mark would stand in front of HIERARCHY and the
  // keyword would not match.
  gmSkipByteOrderMark(file);
  std::string text;
  bool ok = true;
  while (ok && std::getline(file, text)) {
    _lineNumber++;
    // getline leaves the carriage return of a CR LF line ending. Without this an empty line would
    // not count as empty, and would be taken for a frame.
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (text.empty()) continue;
    ok = line(text);
  }
  // The skeleton's channels are laid out from its active degrees of freedom once the joints
  // are known: at the frame header, or here when the reading stopped before it. (Laying them
  // out again after every joint made a file of n joints take n^2 steps.)
  if (_state < 11) _skeleton.make_active_channels();
  // Tested only while ok holds, so that an error already logged is not followed by a second
  // message about the end of the file.
  if (ok && _state < 11) {
    LOG("BVH: the file ends before its motion data (reading stopped in state %d).", _state);
    ok = false;
  } else if (ok && _state == 11 && _frameIndex < _frameCount) {
    LOG("BVH: the file ends after %ld of its %ld frames.", _frameIndex, _frameCount);
    ok = false;
  }
  // Done after a failed frame too, so the frames kept before it have their points. From state 11
  // on the motion has its channels.
  if (_state >= 11) setSyncPoints();
  return ok;
}

}  // namespace

bool ParserBVH::parse(SkSkeleton& skeleton, SkMotion& motion, std::string name,
                      std::ifstream& file, float scale, int firstFrame, int lastFrame) {
  if (!file.good()) {
    LOG("Could not open file\n");
    return false;
  }
  skeleton.setName(name);
  BvhReader reader(skeleton, motion, scale, firstFrame, lastFrame);
  return reader.read(file);
}

// Follows only the words it needs; braces, offsets and end sites pass by unchecked. Channels keep
// the file's order, so the numbers of a frame can be stored one after another as they come.
bool ParserBVH::parseMotion(GmInput& in, SkMotion& motion) {
  motion.init();
  SkChannelArray channels;
  std::string joint;
  long frameCount = -1;
  double frameTime = -1;
  const char* file = in.filename() ? in.filename() : "";
  for (;;) {
    const GmInput::TokenType t = in.get_token();
    if (t == GmInput::TokEof) {
      LOG("BVH motion \"%s\": the text ends before its MOTION block.", file);
      return false;
    }
    if (t != GmInput::TokName) continue;
    const char* word = in.last_token();
    if (gm_compare(word, "ROOT") == 0 || gm_compare(word, "JOINT") == 0) {
      GmString rest;
      in.getline(rest);
      joint = jointName((const char*)rest);
      if (joint.empty()) {
        LOG("BVH motion \"%s\", line %d: a joint without a name.", file, in.curline());
        return false;
      }
    } else if (gm_compare(word, "CHANNELS") == 0) {
      double count = 0;
      if (!sk_read_number(in, count) || count < 0 || count > 6 || count != std::floor(count)) {
        LOG("BVH motion \"%s\", line %d: bad channel count.", file, in.curline());
        return false;
      }
      for (int i = 0; i < int(count); i++) {
        const GmInput::TokenType ct = in.get_token();
        const BvhChannel c = ct == GmInput::TokName ? channelOf(in.last_token()) : NotAChannel;
        const SkChannel::Type type = SkChannel::get_type(in.last_token());
        // Channels belong to the joint named last, so one must have been named. Each may occur
        // once per joint, rotations included, since here every one is a channel of its own.
        if (c == NotAChannel || joint.empty() || channels.search(joint, type) >= 0) {
          LOG("BVH motion \"%s\", line %d: bad channel '%s' of joint '%s'.", file,
              in.curline(), (const char*)in.last_token(), joint.c_str());
          return false;
        }
        channels.add(joint, type);
      }
    } else if (gm_compare(word, "MOTION") == 0) {
      break;
    }
  }
  // "Frames: n" and "Frame Time: t"; the first word that is not a name ends the header.
  for (;;) {
    const GmInput::TokenType t = in.get_token();
    if (t != GmInput::TokName) {
      // This token is normally the first value of the first frame, and goes back for the loop
      // below.
      in.unget_token();
      break;
    }
    const bool frames = gm_compare(in.last_token(), "Frames") == 0;
    const bool time = gm_compare(in.last_token(), "Time") == 0;
    // "Frame Time" arrives as two words: "Frame" is passed over here and "Time" is the one acted
    // on.
    if (!frames && !time) continue;
    double value = 0;
    // A frame count is whole and counts frames of an int index; anything else would not convert.
    if (in.get_token() != GmInput::TokDelimiter || !readSeparateNumber(in, value) ||
        (frames && !(value >= 0 && value <= 2147483647.0 && value == std::floor(value)))) {
      LOG("BVH motion \"%s\", line %d: bad %s line.", file, in.curline(),
          frames ? "Frames:" : "Frame Time:");
      return false;
    }
    if (frames) frameCount = long(value);
    else frameTime = value;
  }
  // Both values start at -1, so a header line that never came is caught here as well.
  if (channels.size() == 0 || frameCount < 0 || !(frameTime > 0)) {
    LOG("BVH motion \"%s\": channels, a frame count and a positive frame time are needed.", file);
    return false;
  }
  if (!frameTimeFits(frameTime, frameCount)) {
    LOG("BVH motion \"%s\": a frame time of %g gives %ld frames key times beyond a float.", file,
        frameTime, frameCount);
    return false;
  }
  motion.init(channels);
  std::vector<float> values(size_t(channels.size()));
  float kt = 0;
  for (long f = 0; f < frameCount; f++) {
    for (int c = 0; c < channels.size(); c++) {
      double read = 0;
      // Also false for a NaN, which compares false with everything. Line ends are not checked,
      // only the number of values.
      const bool number = readSeparateNumber(in, read) &&
                          std::fabs(read) <= double(std::numeric_limits<float>::max());
      const float v = float(read);
      if (!number) {
        LOG("BVH motion \"%s\", line %d: frame %ld of %ld lacks value %d (\"%s\").", file,
            in.curline(), f, frameCount, c, (const char*)in.last_token());
        return false;
      }
      const SkChannel::Type type = channels.type(c);
      const bool rotation = type == SkChannel::XRot || type == SkChannel::YRot ||
                            type == SkChannel::ZRot;
      values[size_t(c)] = rotation ? v * kDegToRad : v;
    }
    // kt is a running float sum and can round differently from the product that frameTimeFits
    // checked. Testing it before use, not after the addition, lets the step past the last frame
    // overflow without harm.
    if (!std::isfinite(kt)) {
      LOG("BVH motion \"%s\": frame %ld has no finite key time.", file, f);
      return false;
    }
    motion.insert_frame(int(f), kt);
    std::copy(values.begin(), values.end(), motion.posture(int(f)));
    kt += float(frameTime);
  }
  return true;
}
