#pragma once

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

// A folder of a test's own for the files it writes, removed with everything in it when the
// object goes. Folders sit under $AVATERA_TEST_SCRATCH_DIR when it is set, else under the build
// tree's scratch folder; each is unique per process and object, since CTest runs tests in
// parallel.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& label) : _owner(::getpid()) {
    static std::atomic<int> counter{0};
    _path = root() / (label + "_" + std::to_string(_owner) + "_" + std::to_string(counter++));
    std::error_code ignored;
    std::filesystem::remove_all(_path, ignored);
    std::filesystem::create_directories(_path);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  // A death test's child leaves the folder to the process that made it.
  ~ScratchDir() {
    if (::getpid() != _owner) return;
    std::error_code ignored;
    std::filesystem::remove_all(_path, ignored);
  }

  const std::filesystem::path& path() const { return _path; }
  std::string str() const { return _path.string(); }
  std::string file(const std::string& name) const { return (_path / name).string(); }

  static std::filesystem::path root() {
    const char* fromEnvironment = std::getenv("AVATERA_TEST_SCRATCH_DIR");
    if (fromEnvironment && *fromEnvironment) return fromEnvironment;
    return AVATERA_TEST_SCRATCH_ROOT;
  }

 private:
  std::filesystem::path _path;
  pid_t _owner;
};

// One scratch folder for the whole test process, removed when the process ends.
inline const ScratchDir& processScratchDir() {
  static const ScratchDir dir("process");
  return dir;
}
