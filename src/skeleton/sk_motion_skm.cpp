// The .skm motion text format: reading and writing of SkMotion.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include "gm/gm.h"
#include "gm/gm_input.h"
#include "gm/gm_output.h"
#include "gm/gm_quat.h"
#include "gm/gm_vec.h"
#include "gm/kcom_log.h"
#include "skeleton/av_joint_map.h"
#include "skeleton/av_motion.h"
#include "skeleton/parser_bvh.h"
#include "skeleton/parser_text.h"
#include "skeleton/sk_motion.h"
#include "skeleton/sk_text.h"

namespace {

// Names and metadata values may be long; the tokenizer's default would cut them.
const int kMaxTokenSize = 1 << 16;

// One spelling of a sync-point entry in the text. Several rows may share a point and a bit, so
// files with different spellings fill the same slot.
struct SyncEntry {
  const char* word;
  bool suffixed;  // "readyTime 0.5" instead of "ready time: 0.5"
  // Index into SkmReader::_sync, where the time read for this entry is stored.
  int point;
  // Or-ed into SkmReader::_mask once a valid time has been read. A new bit must also be added to
  // kAllSyncBits.
  int bit;
};

// "stroke" is the stroke_stop point and "emphasis" the stroke point: the files say so.
const SyncEntry kSyncEntries[] = {
    {"ready", false, gmSynchPoints::READY, 1},
    {"stroke_start", false, gmSynchPoints::STROKE_START, 2},
    {"strokeStart", false, gmSynchPoints::STROKE_START, 2},
    {"stroke_emphasis", false, gmSynchPoints::STROKE, 4},
    {"emphasis", false, gmSynchPoints::STROKE, 4},
    {"stroke_end", false, gmSynchPoints::STROKE_STOP, 8},
    {"stroke", false, gmSynchPoints::STROKE_STOP, 8},
    {"strokeEnd", false, gmSynchPoints::STROKE_STOP, 8},
    {"relax", false, gmSynchPoints::RELAX, 16},
    {"readyTime", true, gmSynchPoints::READY, 1},
    {"strokeStartTime", true, gmSynchPoints::STROKE_START, 2},
    {"emphasisTime", true, gmSynchPoints::STROKE, 4},
    {"strokeTime", true, gmSynchPoints::STROKE_STOP, 8},
    {"relaxTime", true, gmSynchPoints::RELAX, 16},
};
// 1 + 2 + 4 + 8 + 16, the five points a text can state. The first and last sync times come from
// the key times instead.
const int kAllSyncBits = 31;

// Returns the first matching row, or null when the word is no sync entry and so may be a metadata
// tag. The pointer leads into the constant table and stays valid.
const SyncEntry* findSyncEntry(const char* word) {
  for (const SyncEntry& e : kSyncEntries) {
    const bool match = e.suffixed ? gm_compare_cs(word, e.word) == 0 : gm_compare(word, e.word) == 0;
    if (match) return &e;
  }
  return nullptr;
}

bool isHeaderWord(const char* word) {
  return gm_compare(word, "SkMotion") == 0 || gm_compare(word, "HoMotion") == 0 ||
         gm_compare(word, "KnMotion") == 0;
}

// The log calls print this with %s, which must not be given a null pointer.
const char* fileNameOf(const GmInput& in) { return in.filename() ? in.filename() : ""; }

bool isDelimiter(const GmInput& in, char c) {
  return in.last_token_type() == GmInput::TokDelimiter && in.last_token()[0] == c;
}

// Skips one ":" when it comes next.
void skipColon(GmInput& in) {
  // Any other token is given back, so the value is still next when the colon is left out.
  if (in.get_token() != GmInput::TokDelimiter || in.last_token()[0] != ':') in.unget_token();
}

// A name that reads back as one name token; anything else is written as a quoted string.
bool isPlainName(const std::string& s) {
  // The cast matters: isalpha is undefined for negative char values, which bytes above 127 can be.
  // An empty name is not plain, because written bare it would vanish and the channel type would be
  // read in its place.
  if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
  for (char c : s)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  return true;
}

// Escapes quotes, backslashes, newlines and tabs, so a"b is written as "a\"b". Other characters
// are copied unchanged.
void writeQuoted(GmOutput& out, const std::string& s) {
  std::string text = "\"";
  for (char c : s) {
    switch (c) {
      case '"': text += "\\\""; break;
      case '\\': text += "\\\\"; break;
      case '\n': text += "\\n"; break;
      case '\t': text += "\\t"; break;
      default: text += c;
    }
  }
  text += '"';
  out << text.c_str();
}

void writeName(GmOutput& out, const std::string& s) {
  if (isPlainName(s)) out << s.c_str();
  else writeQuoted(out, s);
}

// A metadata tag that the reader would take for a sync entry must be quoted too.
void writeTag(GmOutput& out, const std::string& tag) {
  // Written bare, a tag such as relax would reach readSyncEntry, which expects a time after it. A
  // quoted tag arrives as a string token, and readTail looks up only name tokens.
  if (isPlainName(tag) && !findSyncEntry(tag.c_str())) out << tag.c_str();
  else writeQuoted(out, tag);
}

// The next number, signs allowed; false when there is none (reading then stops, so the token
// is not given back). The bulk of a motion file is read here: the token's text is converted
// without strtod when it can be.
bool readNumber(GmInput& in, float& value) {
  const char* text = in.getn();
  if (in.had_error() || !*text) return false;
  double d = 0;
  // The whole token is the number: anything left over (hexadecimal, say) is no value.
  const char* end = parserReadNumber(text, d);
  // The finite test comes after narrowing to float, so 1e39, which is finite as a double, is
  // refused.
  value = float(d);
  return end != text && *end == 0 && std::isfinite(value);
}

// One channel's values in their text form into the posture; false when a number is missing.
bool readChannelValues(GmInput& in, SkChannel::Type type, double scale, float* values) {
  float f[3];
  // A quaternion has three numbers in the text but four floats in the posture, so its count can't
  // come from SkChannel::size.
  const int count = type == SkChannel::Quat ? 3 : SkChannel::size(type);
  for (int i = 0; i < count; i++)
    if (!readNumber(in, f[i])) return false;
  switch (type) {
    // Only positions are scaled: 250 with a scale of 0.01 is stored as 2.5.
    case SkChannel::XPos:
    case SkChannel::YPos:
    case SkChannel::ZPos:
      values[0] = float(f[0] * scale);
      break;
    case SkChannel::Quat: {
      // The three numbers go through GmQuat's vector constructor, and the result is stored in the
      // order w, x, y, z.
      const GmQuat q(GmVec(f[0], f[1], f[2]));
      values[0] = q.w;
      values[1] = q.x;
      values[2] = q.y;
      values[3] = q.z;
      break;
    }
    // Swing values are stored as read, without the conversion to radians that the default case
    // makes.
    case SkChannel::Swing:
      values[0] = f[0];
      values[1] = f[1];
      break;
    default:  // Euler angles, twist and undefined types: one angle in degrees
      values[0] = gm_torad(f[0]);
      break;
  }
  return true;
}

// Reads the parts of the text in their fixed order: channels, frame header, frames, tail. Each
// call continues at the token where the one before stopped, and readFrames relies on the posture
// layout that readChannels sets up. It holds references, so the motion and the input must outlive
// it.
class SkmReader {
 public:
  SkmReader(SkMotion& motion, GmInput& in, double scale) : _m(motion), _in(in), _scale(scale) {}

  bool readChannels();
  // The optional start time and the frame count; count 0 when the text announces no frames.
  bool readFrameHeader(long& count);
  bool readFrames(long count);
  // Sync entries and metadata up to the end of the text.
  bool readTail();
  void setSyncPoints();

 private:
  const char* file() const { return fileNameOf(_in); }
  bool readSyncEntry(const SyncEntry& e, const std::string& word);
  bool readMetaData(const std::string& tag);
  void logValueError(const std::string& word);

  SkMotion& _m;
  GmInput& _in;
  double _scale;
  // Stays at -1 when the text has no start_kt. readFrames shifts the key times only for a value
  // above -1.
  double _start = -1;
  // Times by sync point; -1 marks one that was not read.
  double _sync[gmSynchPoints::NUM_SYNCH_TAGS] = {-1, -1, -1, -1, -1, -1, -1};
  // Bits of the sync entries read so far, compared with kAllSyncBits at the end of the text.
  int _mask = 0;
};

// An unknown type name would silently read as XPos and shift every later value.
bool isChannelTypeName(const char* word) {
  // Any result but XPos proves that the name is known. An XPos result counts only when the word is
  // one of that type's own spellings.
  return SkChannel::get_type(word) != SkChannel::XPos || gm_compare(word, "XPos") == 0 ||
         gm_compare(word, "XPosition") == 0;
}

bool SkmReader::readChannels() {
  const GmInput::TokenType keywordType = _in.get_token();
  // Copied because the next get_token replaces the last token, and the error message needs both.
  const GmString keyword = _in.last_token();
  const GmInput::TokenType t = _in.get_token();
  const long count = t == GmInput::TokInteger ? atol(_in.last_token()) : -1;
  // A count that is not an integer became -1 above. One larger than the input's size can't be
  // genuine and is refused before the loop.
  if (keywordType != GmInput::TokName || count < 0 || count > _in.size()) {
    LOG("ERROR: SkMotion::load(): File \"%s\", line %d: expected the channel list, found \"%s %s\".",
        file(), _in.curline(), (const char*)keyword, (const char*)_in.last_token());
    return false;
  }
  SkChannelArray channels;
  // The cap keeps a large announced count from reserving much memory up front; a longer list still
  // grows as channels are added.
  channels.reserve(int(std::min<long>(count, 256)));
  for (long i = 0; i < count; i++) {
    const GmInput::TokenType nameType = _in.get_token();
    // The name is copied since the type is read next. The type can stay a pointer, as no further
    // token is read while it is in use.
    const std::string name = (const char*)_in.last_token();
    const GmInput::TokenType typeType = _in.get_token();
    const char* type = _in.last_token();
    if (nameType == GmInput::TokEof || nameType == GmInput::TokError ||
        typeType != GmInput::TokName || !isChannelTypeName(type)) {
      LOG("ERROR: SkMotion::load(): File \"%s\", line %d: channel %ld of %ld is not a joint name "
          "and a channel type (found \"%s %s\").", file(), _in.curline(), i, count, name.c_str(),
          type);
      return false;
    }
    // A repeated channel shows by the list not growing. Accepting it would leave fewer channels
    // than the text has values for, and every later value would land in the wrong place.
    const int before = channels.size();
    channels.add(name, SkChannel::get_type(type));
    if (channels.size() == before) {
      LOG("ERROR: SkMotion::load(): File \"%s\", line %d: channel %s %s is listed twice.", file(),
          _in.curline(), name.c_str(), type);
      return false;
    }
  }
  // Reached only when the whole list is good; after a fault the motion keeps the empty state that
  // load gave it.
  _m.init(channels);
  return true;
}

bool SkmReader::readFrameHeader(long& count) {
  count = 0;
  GmInput::TokenType t = _in.get_token();
  if (t == GmInput::TokName && gm_compare(_in.last_token(), "start_kt") == 0) {
    if (!sk_read_number(_in, _start)) {
      LOG("ERROR: SkMotion::load(): File \"%s\", line %d: start_kt without a time.", file(),
          _in.curline());
      return false;
    }
    t = _in.get_token();
  }
  if (t != GmInput::TokName || gm_compare(_in.last_token(), "frames") != 0) {
    // The token may be the first sync entry or metadata tag, so it is given back for readTail. A
    // text without frames is valid and leaves count at 0.
    _in.unget_token();
    return true;
  }
  if (_in.get_token() != GmInput::TokInteger) {
    LOG("ERROR: SkMotion::load(): File \"%s\", line %d: frames without a count (found \"%s\").",
        file(), _in.curline(), (const char*)_in.last_token());
    return false;
  }
  count = atol(_in.last_token());
  return true;
}

bool SkmReader::readFrames(long count) {
  const SkChannelArray& channels = _m.channels();
  const int nch = channels.size();
  // Offset of each channel's first float in the posture. For XPos, YPos and Quat these are 0, 1
  // and 2, in a posture of six floats.
  const std::vector<int> positions = channels.float_positions();
  // A frame is stored only once all its values have been read.
  std::vector<float> values(size_t(_m.posture_size()));
  for (long i = 0; i < count; i++) {
    // Takes the word before the key time ("kt" as save writes it). Only the end of the text is
    // tested here, not the word itself.
    if (_in.get_token() == GmInput::TokEof) {
      LOG("ERROR: SkMotion::load(): File \"%s\": the text ends after %ld of %ld frames.", file(),
          i, count);
      return false;
    }
    float kt = 0;
    if (!readNumber(_in, kt)) {
      LOG("ERROR: SkMotion::load(): File \"%s\", line %d: frame %ld has no key time.", file(),
          _in.curline(), i);
      return false;
    }
    const int f = _m.frames();
    // Equal key times are allowed, smaller ones are not: after 0.5, another 0.5 is accepted and
    // 0.4 ends the load. This keeps the frames sorted by time.
    if (f > 0 && kt < _m.keytime(f - 1)) {
      LOG("ERROR: SkMotion::load(): File \"%s\", line %d: key time %g of frame %ld goes back "
          "in time.", file(), _in.curline(), double(kt), i);
      return false;
    }
    _in.get_token();  // "fr"
    for (int c = 0; c < nch; c++) {
      const SkChannel::Type type = channels.type(c);
      if (!readChannelValues(_in, type, _scale, values.data() + positions[size_t(c)])) {
        LOG("ERROR: SkMotion::load(): File \"%s\", line %d: frame %ld lacks values for channel "
            "%d (%s %s); the %d frames before it are kept.", file(), _in.curline(), i, c,
            channels.name(c).c_str(), SkChannel::type_name(type), f);
        return false;
      }
    }
    // insert_frame leaves the new posture unfilled, so the copy must follow at once.
    _m.insert_frame(f, kt);
    std::copy(values.begin(), values.end(), _m.posture(f));
  }
  // Done after the loop, because the order test there compares times as written in the text. With
  // start_kt 0, key times 2.0 and 2.5 become 0 and 0.5. An early return skips this, so frames kept
  // after a fault have their written times.
  if (_start > -1) _m.move_keytimes(float(_start));
  return true;
}

// Prints the input's last token, so the caller must have consumed the offending one first.
void SkmReader::logValueError(const std::string& word) {
  LOG("ERROR: SkMotion::load(): File \"%s\", line %d: Invalid \"%s\" time value. Expected "
      "number, but recieved \"%s\" (token_type %d).",
      file(), _in.curline(), word.c_str(), (const char*)_in.last_token(),
      int(_in.last_token_type()));
}

bool SkmReader::readSyncEntry(const SyncEntry& e, const std::string& word) {
  // The plain form needs the word "time" after it. On a mismatch the token is already consumed,
  // and readTail then skips the rest of the line.
  if (!e.suffixed) {
    const GmInput::TokenType t = _in.get_token();
    if (t != GmInput::TokName || gm_compare(_in.last_token(), "time") != 0) {
      LOG("ERROR: SkMotion::load(): File \"%s\", line %d: Invalid \"%s\" line. Expected "
          "\"time:\" before value, but recieved \"%s\" (token_type %d).",
          file(), _in.curline(), word.c_str(), (const char*)_in.last_token(), int(t));
      return false;
    }
  }
  skipColon(_in);
  double value;
  if (!sk_read_number(_in, value)) {
    // The offending token is consumed so that it is not taken for a metadata tag.
    _in.get_token();
    logValueError(word);
    return false;
  }
  // Stored only after a valid read. When a point is given twice the later one wins: "stroke_end
  // time: 1.2" and then "stroke time: 1.3" leave 1.3.
  _sync[e.point] = value;
  _mask |= e.bit;
  return true;
}

// Reads an optional separator and one value. A sign is a token of its own, so "tag: -5" is read as
// ":", "-" and "5" and joined to "-5".
bool SkmReader::readMetaData(const std::string& tag) {
  GmInput::TokenType t = _in.get_token();
  if (t == GmInput::TokDelimiter && !isDelimiter(_in, '-') && !isDelimiter(_in, '+'))
    t = _in.get_token();
  std::string value;
  if (t == GmInput::TokDelimiter && (isDelimiter(_in, '-') || isDelimiter(_in, '+'))) {
    value = (const char*)_in.last_token();
    t = _in.get_token();
    if (t != GmInput::TokInteger && t != GmInput::TokReal) {
      // A sign without a number after it is the whole value. The token behind it is given back and
      // becomes the next tag.
      _in.unget_token();
      t = GmInput::TokDelimiter;
    }
  }
  if (t != GmInput::TokName && t != GmInput::TokString && t != GmInput::TokInteger &&
      t != GmInput::TokReal && value.empty()) {
    LOG("ERROR: SkMotion::load(): File \"%s\", line %d: metadata tag \"%s\" has no value "
        "(found \"%s\").", file(), _in.curline(), tag.c_str(), (const char*)_in.last_token());
    return false;
  }
  if (t != GmInput::TokDelimiter) value += (const char*)_in.last_token();
  // For a motion that is not an AvMotion the value is read but dropped, so the reader still stands
  // at the next tag.
  if (AvMotion* av = dynamic_cast<AvMotion*>(&_m)) av->addMetaData(tag, value);
  return true;
}

bool SkmReader::readTail() {
  bool ok = true;
  for (;;) {
    const GmInput::TokenType t = _in.get_token();
    if (t == GmInput::TokEof) break;
    const std::string word = (const char*)_in.last_token();
    if (t == GmInput::TokName) {
      // A bad entry does not make the load fail. Its time stays -1 and its bit stays clear, which
      // the warning after the loop reports.
      if (const SyncEntry* e = findSyncEntry(word.c_str())) {
        // A bad entry is logged and skipped with the rest of its line; the motion is intact.
        if (!readSyncEntry(*e, word)) _in.skip_line();
        continue;
      }
    }
    // Reading goes on after a fault here, so one pass logs all the faults in the tail, but the
    // result is false.
    if (t == GmInput::TokError || t == GmInput::TokDelimiter) {
      LOG("ERROR: SkMotion::load(): File \"%s\", line %d: unexpected \"%s\"%s%s.", file(),
          _in.curline(), word.c_str(), t == GmInput::TokError ? ": " : "",
          t == GmInput::TokError ? GmInput::error_desc(_in.last_error()) : "");
      ok = false;
      continue;
    }
    if (!readMetaData(word)) ok = false;
  }
  // Only a warning. With relax alone missing, for instance, the mask is 15.
  if (_mask != kAllSyncBits)
    LOG("WARNING: SkMotion::load(): File \"%s\": Timing Metadata incomplete before end of file "
        "(metadata_flags: %d).", file(), _mask);
  return ok;
}

void SkmReader::setSyncPoints() {
  const int n = _m.frames();
  gmSynchPoints& sp = _m.synch_points();
  // The outer two times are the first and last key times, or -1 without frames. An error in the
  // combination is logged and does not change what load returns.
  sp.set_all(n ? _m.keytime(0) : -1, _sync[gmSynchPoints::READY],
             _sync[gmSynchPoints::STROKE_START], _sync[gmSynchPoints::STROKE],
             _sync[gmSynchPoints::STROKE_STOP], _sync[gmSynchPoints::RELAX],
             n ? _m.keytime(n - 1) : -1);
  if (sp.error() != gmSynchPoints::ERR_NONE)
    LOG("SkMotion::load ERR: reading synch points in '%s': %s", file(),
        gmSynchPoints::error_label(sp.error()));
}

}  // namespace

bool SkMotion::load(GmInput& in, double scale) {
  // These settings must be made before the first token is read. They stay on the input afterwards,
  // and the token size is only ever raised.
  in.comment_style('#');
  in.lowercase_tokens(false);
  if (in.max_token_size() < kMaxTokenSize) in.max_token_size(kMaxTokenSize);
  // Comes before the header test, so a text that is no motion still leaves this motion without
  // frames and channels.
  init();

  const GmInput::TokenType t = in.get_token();
  // The HIERARCHY token is already consumed when the BVH parser takes over.
  if (t == GmInput::TokName && gm_compare(in.last_token(), "HIERARCHY") == 0)
    return ParserBVH::parseMotion(in, *this);
  if (t != GmInput::TokName || !isHeaderWord(in.last_token())) {
    LOG("ERROR: SkMotion::load(): File \"%s\": not a motion text (it starts with \"%s\").",
        fileNameOf(in), (const char*)in.last_token());
    return false;
  }

  // The name is optional. Any other token here is the channel list's keyword and goes back for
  // readChannels.
  if (in.get_token() == GmInput::TokName && gm_compare(in.last_token(), "name") == 0) {
    const GmInput::TokenType nt = in.get_token();
    if (nt == GmInput::TokEof || nt == GmInput::TokError) {
      LOG("ERROR: SkMotion::load(): File \"%s\", line %d: the motion name is missing or "
          "malformed.", fileNameOf(in), in.curline());
      return false;
    }
    setName((const char*)in.last_token());
  } else {
    in.unget_token();
  }

  SkmReader reader(*this, in, scale);
  long frameCount = 0;
  bool ok = reader.readChannels() && reader.readFrameHeader(frameCount);
  if (ok) {
    // A frame takes several characters of text: the reservation must not trust a count beyond
    // what the text can hold.
    reserve_frames(int(std::min<long>(frameCount, in.size() / 4 + 1)));
    // The tail is read only when all frames were, since after a fault the input stands in the
    // middle of a frame.
    ok = reader.readFrames(frameCount) && reader.readTail();
  }
  // Runs after a failure too, so that the sync points match the frames that were kept instead of
  // those of an earlier load.
  reader.setSyncPoints();
  return ok;
}

bool SkMotion::save(GmOutput& out) {
  out << "SkMotion\n\n";
  if (!getName().empty()) {
    out << "name ";
    writeQuoted(out, getName());
    out << "\n\n";
  }
  AvMotion* av = dynamic_cast<AvMotion*>(this);
  // A motion renamed by a joint map is saved under the map's source names.
  AvJointMap* map = av ? av->getJointMap() : nullptr;
  out << "channels " << _channels.size() << '\n';
  for (int i = 0; i < _channels.size(); i++) {
    // An empty source means the map has no entry for this name, and the channel's own name is
    // written.
    const std::string source = map ? map->getMapSource(_channels.name(i)) : std::string();
    writeName(out, source.empty() ? _channels.name(i) : source);
    out << ' ' << SkChannel::type_name(_channels.type(i)) << '\n';
  }
  out << "frames " << frames() << '\n';
  for (const Frame& fr : _frames) {
    out << "kt " << fr.keytime << " fr ";
    const float* values = fr.posture;
    for (int i = 0; i < _channels.size(); i++) {
      if (i) out << ' ';
      // The pointer moves by the size in memory, which for a quaternion is four floats although
      // three numbers are read back. Channels must therefore be visited in list order.
      SkChannel::save(_channels.type(i), values, out);
      values += SkChannel::size(_channels.type(i));
    }
    out << '\n';
  }
  // Indexed by point minus READY, so the labels must keep the order of the points. "stroke" is the
  // label for STROKE_STOP, as in kSyncEntries.
  static const char* const kSyncLines[] = {"ready time: ", "strokeStart time: ",
                                           "emphasis time: ", "stroke time: ", "relax time: "};
  for (int p = gmSynchPoints::READY; p <= gmSynchPoints::RELAX; p++) {
    const double t = _synch_points.get_time(p);
    // Every negative time is written as -1, the reader's own mark for a time not set.
    out << kSyncLines[p - gmSynchPoints::READY] << (t < 0 ? -1.0 : t) << '\n';
  }
  out << '\n';
  if (av) {
    for (const auto& [tag, value] : av->getMetaData()) {
      writeTag(out, tag);
      out << ": ";
      // Quoting makes the value one token, so "-5" or a text with spaces reads back whole.
      writeQuoted(out, value);
      out << '\n';
    }
  }
  return true;
}
