/*
 * Turns a byte stream into STOMP frames and escapes header text for frames being written. The
 * parser is a state machine whose state, partial line, partial frame and byte counts live between
 * calls, so a chunk may end at any byte. Lines are gathered until a blank one ends the headers;
 * content-length then decides whether the body is counted or runs to the next NUL. A complete
 * frame is moved to the caller's list, while a malformed one adds a fault and the parser drops
 * bytes until the next frame can start.
 */
#include "net/stomp_frame.h"

#include <cstring>

namespace parlo {

namespace {

// STOMP 1.2 header escapes; false for an escape the protocol does not define.
bool unescapeHeader(const std::string& text, size_t begin, size_t end, std::string& out) {
  // Decodes only the range from begin to end, so a backslash as its last character is refused even
  // when the line goes on: the name in "a\:b" fails, while "a\cb" gives "a:b".
  out.clear();
  out.reserve(end - begin);
  for (size_t i = begin; i < end; i++) {
    char c = text[i];
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i >= end) return false;
    switch (text[i]) {
      case 'c': out += ':'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case '\\': out += '\\'; break;
      default: return false;
    }
  }
  return true;
}

bool parseLength(const std::string& text, size_t& length) {
  // At most 18 digits stay below 10^18, which a 64-bit size_t holds without overflow. Signs and
  // spaces are refused, not skipped.
  if (text.empty() || text.size() > 18) return false;
  length = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    length = length * 10 + size_t(c - '0');
  }
  return true;
}

}  // namespace

// The pointer leads into headers and is valid only until they change.
const std::string* StompFrame::header(const std::string& name) const {
  for (const auto& entry : headers) {
    if (entry.first == name) return &entry.second;
  }
  return nullptr;
}

std::string stompEscapeHeader(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case ':': out += "\\c"; break;
      default: out += c;
    }
  }
  return out;
}

void StompFrameParser::reset() {
  _state = State::Command;
  _line.clear();
  _frame = StompFrame();
  _frameBytes = 0;
  _remaining = 0;
}

void StompFrameParser::skipFrame(const std::string& fault, std::vector<std::string>& faults) {
  // The fault text is built before the call from the frame's command, which reset clears; the new
  // state must come after reset, which would set it back to Command.
  faults.push_back(fault);
  reset();
  _state = State::SkipToNul;
}

void StompFrameParser::beginBody(std::vector<std::string>& faults) {
  const std::string* length = _frame.header("content-length");
  if (!length) {
    _state = State::BodyToNul;
    return;
  }
  size_t n = 0;
  if (!parseLength(*length, n)) {
    skipFrame("STOMP " + _frame.command + " frame with a bad content-length skipped", faults);
    return;
  }
  // The limit covers the bytes counted before the body too: after 100 of them a content-length of
  // 16777216 makes 16777316 and is refused, before anything is reserved for it.
  if (n > kMaxFrameBytes || _frameBytes + n > kMaxFrameBytes) {
    faults.push_back("STOMP " + _frame.command + " frame over 16 MiB skipped");
    reset();
    // The body's bytes may hold NULs: skip exactly them, then the terminator.
    _state = State::SkipBytes;
    _remaining = n + 1;
    return;
  }
  _frame.body.reserve(n);
  _remaining = n;
  _state = n == 0 ? State::Terminator : State::BodyByLength;
}

void StompFrameParser::finishLine(std::vector<std::string>& faults) {
  if (!_line.empty() && _line.back() == '\r') _line.pop_back();
  if (_state == State::Command) {
    // Blank lines between frames are heart-beats.
    if (_line.empty()) return;
    _frame.command = std::move(_line);
    _line.clear();
    // A broker's MESSAGE frame has about ten headers.
    _frame.headers.reserve(16);
    _state = State::Headers;
    return;
  }
  // Headers.
  if (_line.empty()) {
    beginBody(faults);
    return;
  }
  // The first colon splits: "a:b:c" is name "a" with value "b:c".
  size_t colon = _line.find(':');
  if (colon == std::string::npos) {
    _line.clear();
    skipFrame("STOMP " + _frame.command + " frame with a header line without ':' skipped", faults);
    return;
  }
  // Tested before storing, so 1000 headers pass and a line after them fails, even if it repeats a
  // name.
  if (_frame.headers.size() >= kMaxHeaders) {
    _line.clear();
    skipFrame("STOMP " + _frame.command + " frame with more than 1000 headers skipped", faults);
    return;
  }
  std::string name, value;
  if (!unescapeHeader(_line, 0, colon, name) ||
      !unescapeHeader(_line, colon + 1, _line.size(), value)) {
    _line.clear();
    skipFrame("STOMP " + _frame.command + " frame with an invalid header escape skipped", faults);
    return;
  }
  _line.clear();
  if (!_frame.header(name)) _frame.headers.emplace_back(std::move(name), std::move(value));
}

void StompFrameParser::feed(const char* data, size_t size, std::vector<StompFrame>& frames,
                            std::vector<std::string>& faults) {
  size_t i = 0;
  while (i < size) {
    switch (_state) {
      case State::Command:
      case State::Headers: {
        const char* start = data + i;
        const void* nl = std::memchr(start, '\n', size - i);
        const void* nul = std::memchr(start, '\0', size - i);
        size_t lineEnd = nl ? size_t(static_cast<const char*>(nl) - data) : size;
        size_t nulAt = nul ? size_t(static_cast<const char*>(nul) - data) : size;
        // With neither byte found both positions equal size, so the rest of the chunk is kept as a
        // partial line.
        if (nulAt < lineEnd) {
          // A NUL inside a command or header line: the frame ends before its body.
          _frameBytes += nulAt - i;
          faults.push_back(_state == State::Command && _line.empty() && nulAt == i
                               ? "stray NUL between STOMP frames ignored"
                               : "STOMP frame cut short before its body skipped");
          // This NUL already ended the broken frame, so parsing resumes right after it instead of
          // skipping to another.
          reset();
          i = nulAt + 1;
          break;
        }
        size_t take = lineEnd - i;
        if (_frameBytes + take > kMaxFrameBytes) {
          faults.push_back("STOMP frame over 16 MiB skipped");
          reset();
          // Nothing was consumed here: the next turn looks for the NUL from the same byte.
          _state = State::SkipToNul;
          break;
        }
        _line.append(start, take);
        _frameBytes += take + (nl ? 1 : 0);
        i = lineEnd;
        if (nl) {
          i++;
          finishLine(faults);
        }
        break;
      }
      case State::BodyToNul: {
        const void* nul = std::memchr(data + i, '\0', size - i);
        size_t end = nul ? size_t(static_cast<const char*>(nul) - data) : size;
        size_t take = end - i;
        if (_frameBytes + take > kMaxFrameBytes) {
          faults.push_back("STOMP " + _frame.command + " frame over 16 MiB skipped");
          reset();
          _state = State::SkipToNul;
          break;
        }
        _frame.body.append(data + i, take);
        _frameBytes += take;
        i = end;
        if (nul) {
          i++;
          frames.push_back(std::move(_frame));
          reset();
        }
        break;
      }
      case State::BodyByLength: {
        size_t take = std::min(_remaining, size - i);
        // Counted bytes are copied without a look at them, so a body may hold NULs.
        _frame.body.append(data + i, take);
        _remaining -= take;
        i += take;
        if (_remaining == 0) _state = State::Terminator;
        break;
      }
      case State::Terminator:
        if (data[i] == '\0') {
          i++;
          frames.push_back(std::move(_frame));
          reset();
        } else {
          // The byte that is not NUL is left in place for SkipToNul to pass over.
          skipFrame("STOMP " + _frame.command + " frame longer than its content-length skipped",
                    faults);
        }
        break;
      case State::SkipToNul: {
        const void* nul = std::memchr(data + i, '\0', size - i);
        if (!nul) {
          i = size;
        } else {
          i = size_t(static_cast<const char*>(nul) - data) + 1;
          reset();
        }
        break;
      }
      case State::SkipBytes: {
        size_t take = std::min(_remaining, size - i);
        _remaining -= take;
        i += take;
        if (_remaining == 0) reset();
        break;
      }
    }
  }
}

}  // namespace parlo
