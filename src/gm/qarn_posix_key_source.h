#pragma once

#include <memory>

#include "avatera_export.h"
#include "gm/qarn_key_source.h"

namespace qarn {

// Reads keys from a terminal file descriptor without blocking. While it lives the terminal is in
// raw mode (no line buffering, no echo; signals and output processing kept); the saved mode is
// restored by the destructor and, should the process exit first, at exit.
class AVATERA_API posix_key_source : public key_source {
 public:
  explicit posix_key_source(int fd = 0);
  ~posix_key_source() override;
  posix_key_source(const posix_key_source&) = delete;
  posix_key_source& operator=(const posix_key_source&) = delete;

  bool key_ready() override;
  int read_byte() override;
  bool at_end() override { return eof_; }
  // False when the descriptor is not a terminal (keys are still read, the mode is untouched).
  bool raw() const;

 private:
  struct saved_mode;
  int fd_;
  bool eof_ = false;
  std::unique_ptr<saved_mode> saved_;
};

}  // namespace qarn
