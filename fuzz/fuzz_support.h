#pragma once

// Helpers shared by the fuzz targets. Each target is a libFuzzer entry point; the same source
// also builds with g++ into a replay program (replay_main.cpp) that CI runs over the seeds and
// the regression inputs.

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

// A check of the target's own failed: report it the way a sanitizer would, so that libFuzzer
// keeps the input and the replay test fails.
[[noreturn]] inline void fuzzFail(const char* what, const std::string& detail = std::string()) {
  std::fprintf(stderr, "FUZZ CHECK FAILED: %s\n%s\n", what, detail.c_str());
  std::fflush(stderr);
  std::abort();
}

inline std::string fuzzText(const uint8_t* data, size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

// An in-memory file with a path, for readers that open files by name: the bytes never reach a
// disk, and nothing is left behind.
class FuzzFile {
 public:
  explicit FuzzFile(const char* label) : _fd(memfd_create(label, 0)) {
    if (_fd < 0) fuzzFail("memfd_create");
    _path = "/proc/self/fd/" + std::to_string(_fd);
  }
  FuzzFile(const FuzzFile&) = delete;
  FuzzFile& operator=(const FuzzFile&) = delete;
  ~FuzzFile() { ::close(_fd); }

  // Replaces the file's content; its path then reads exactly these bytes.
  const std::string& write(const std::string& bytes) {
    if (ftruncate(_fd, 0) != 0) fuzzFail("ftruncate");
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = pwrite(_fd, bytes.data() + done, bytes.size() - done, done);
      if (n <= 0) fuzzFail("pwrite");
      done += static_cast<size_t>(n);
    }
    return _path;
  }

 private:
  int _fd;
  std::string _path;
};

// The text of a FILE* reader's input: a stream over a copy of the bytes.
class FuzzStream {
 public:
  explicit FuzzStream(const std::string& bytes) : _bytes(bytes) {
    // fmemopen refuses an empty buffer; an empty file is an open stream at its end.
    _file = _bytes.empty() ? std::fopen("/dev/null", "r")
                           : fmemopen(&_bytes[0], _bytes.size(), "r");
    if (!_file) fuzzFail("fmemopen");
  }
  FuzzStream(const FuzzStream&) = delete;
  FuzzStream& operator=(const FuzzStream&) = delete;
  ~FuzzStream() { std::fclose(_file); }
  FILE* get() const { return _file; }

 private:
  std::string _bytes;
  FILE* _file;
};

// Reads an input as a run of fields; past its end every field is zero or empty. A text is a
// length byte (taken modulo the longest text) and that many bytes.
class FuzzFieldReader {
 public:
  FuzzFieldReader(const uint8_t* data, size_t size, size_t longestText)
      : _data(data), _size(size), _textLengths(longestText + 1) {}
  bool more() const { return _at < _size; }
  uint8_t byte() { return _at < _size ? _data[_at++] : 0; }
  bool flag() { return byte() & 1; }
  std::string text() {
    const size_t length = std::min<size_t>(byte() % _textLengths, _size - _at);
    std::string out(reinterpret_cast<const char*>(_data + _at), length);
    _at += length;
    return out;
  }
  // The next sizeof(T) bytes as they lie in memory.
  template <class T>
  T bits() {
    T value{};
    unsigned char raw[sizeof(T)] = {};
    for (unsigned char& b : raw) b = byte();
    std::memcpy(&value, raw, sizeof(T));
    return value;
  }

 private:
  const uint8_t* _data;
  size_t _size;
  size_t _textLengths;
  size_t _at = 0;
};
