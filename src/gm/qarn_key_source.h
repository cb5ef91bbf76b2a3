#pragma once

#include "avatera_export.h"

namespace qarn {

// Non-blocking keyboard: whether a key byte is waiting, and reading one.
class AVATERA_API key_source {
 public:
  virtual ~key_source() = default;
  virtual bool key_ready() = 0;
  // The next byte (0 .. 255); -1 when there is none after all.
  virtual int read_byte() = 0;
  // True once no key can ever come (end of input); interactive loops stop then.
  virtual bool at_end() { return false; }
};

// The process's terminal (raw mode while in use).
AVATERA_API key_source& console_key_source();

}  // namespace qarn
