#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "avatera_export.h"

namespace parlo {

struct AVATERA_API StompFrame {
  std::string command;
  // In the order received, escapes decoded; of a repeated header only the first counts.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // The first header of that name, or null.
  const std::string* header(const std::string& name) const;
};

// Header values with ':', line ends and '\' written as STOMP 1.2 escapes.
AVATERA_API std::string stompEscapeHeader(const std::string& text);

// Splits a byte stream into STOMP frames, fed in chunks of any size; linear in its input.
// Malformed frames are skipped up to their terminating NUL, each with one line in faults:
// a header line without ':', an unknown header escape, more than kMaxHeaders headers, a bad
// content-length, a frame over kMaxFrameBytes. Memory stays within about one frame.
class AVATERA_API StompFrameParser {
 public:
  static constexpr size_t kMaxFrameBytes = size_t(16) << 20;
  static constexpr size_t kMaxHeaders = 1000;

  void feed(const char* data, size_t size, std::vector<StompFrame>& frames,
            std::vector<std::string>& faults);
  // True between frames (no partial frame waiting for more bytes).
  bool idle() const { return _state == State::Command && _line.empty(); }

 private:
  enum class State { Command, Headers, BodyToNul, BodyByLength, Terminator, SkipToNul, SkipBytes };

  void finishLine(std::vector<std::string>& faults);
  void skipFrame(const std::string& fault, std::vector<std::string>& faults);
  void beginBody(std::vector<std::string>& faults);
  void reset();

  State _state = State::Command;
  std::string _line;
  StompFrame _frame;
  size_t _frameBytes = 0;
  size_t _remaining = 0;
};

}  // namespace parlo
