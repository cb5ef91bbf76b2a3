// An engine followed by a remote viewer in another process (tools/debugger_viewer), over the
// run's broker and the loopback stream, both linking only libavatera.so: this process is the
// engine, playing a motion on a character, with Python requests on.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "api/avatera_dll.h"
#include "api/host_api_test_support.h"
#include "net/av_debugger_server.h"
#include "net/av_parlo_manager.h"
#include "net/parlo_qxu.h"
#include "net/parlo_test_support.h"
#include "skeleton/sk_joint_quat.h"

// Plays a motion in this process and checks that a viewer in a second process arrives at the same
// pose. Commands go down one pipe and the viewer's report lines come back on another, while the
// test keeps pumping engine frames, because the bus is polled and the scene updated only inside
// that loop. The bus environment has to be set before the engine starts and the viewer is spawned.
// Without a broker port on file the test is skipped.
extern char** environ;

namespace {

// A missing or empty file gives an empty string, which the test takes as its reason to skip.
std::string runBrokerPort() {
  std::ifstream in(AVATERA_TEST_BROKER_DIR "/broker.port");
  std::string port;
  std::getline(in, port);
  return port;
}

// Counts the entries of /proc/self/fd, one for each open descriptor, passing over "." and "..". If
// the folder cannot be opened the result is -1.
int openDescriptors() {
  int count = 0;
  if (DIR* dir = ::opendir("/proc/self/fd")) {
    while (dirent* entry = ::readdir(dir))
      if (entry->d_name[0] != '.') ++count;
    ::closedir(dir);
  }
  return count - 1;  // the listing's own
}

// The viewer program with its standard input and output on pipes; killed if still running.
class ViewerProcess {
 public:
  bool start(const std::string& fullId) {
    int in[2], out[2];
    // Close-on-exec keeps the pipe ends themselves out of the viewer; the copies dup2 makes on its
    // standard input and output do not carry the flag and stay open there.
    if (::pipe2(in, O_CLOEXEC) != 0) return false;
    if (::pipe2(out, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    const std::string program = AVATERA_DEBUGGER_VIEWER;
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(fullId.c_str()),
                    nullptr};
    const int spawned = ::posix_spawn(&_pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    // Only this side's ends are kept. With the child's ends closed here, reading reports end of
    // file once the viewer is gone.
    _toViewer = in[1];
    _fromViewer = out[0];
    // posix_spawn returns an error number directly, so zero means the process was made.
    return spawned == 0;
  }
  // A viewer already reaped by exited() has _pid 0 and is not signalled again. Otherwise the kill
  // comes first, so that the blocking wait is short and no zombie is left.
  ~ViewerProcess() {
    if (_pid > 0) {
      ::kill(_pid, SIGKILL);
      wait();
    }
    closePipes();
  }
  // Setting both to -1 lets the test close the pipes early and the destructor call this again
  // without closing a reused descriptor.
  void closePipes() {
    if (_toViewer >= 0) ::close(_toViewer);
    if (_fromViewer >= 0) ::close(_fromViewer);
    _toViewer = _fromViewer = -1;
  }
  void order(const std::string& line) {
    const std::string text = line + "\n";
    EXPECT_EQ(::write(_toViewer, text.data(), text.size()), ssize_t(text.size()));
  }
  // The viewer's lines read so far (its "viewer:" lines, without the prefix).
  void read() {
    // A zero timeout means this takes what is there and never holds up the frame loop.
    pollfd p{_fromViewer, POLLIN, 0};
    while (_fromViewer >= 0 && ::poll(&p, 1, 0) > 0) {
      char buffer[4096];
      const ssize_t n = ::read(_fromViewer, buffer, sizeof buffer);
      // At end of file poll() goes on reporting the pipe as ready, so this break is what ends the
      // loop.
      if (n <= 0) break;
      _pending.append(buffer, size_t(n));
    }
    // A line cut by the buffer stays in _pending: "viewer: fol" gives nothing until "lowing" and
    // its newline arrive, then "following" is added.
    size_t newline;
    while ((newline = _pending.find('\n')) != std::string::npos) {
      const std::string line = _pending.substr(0, newline);
      _pending.erase(0, newline + 1);
      if (line.rfind("viewer: ", 0) == 0) lines.push_back(line.substr(8));
    }
  }
  bool saw(const std::string& line) const {
    for (const std::string& l : lines)
      if (l == line) return true;
    return false;
  }
  // The exit status once the process ended, or -1 while it runs.
  int exited() {
    // Once the process has been reaped its status is kept, so later calls give the same answer. An
    // end by signal counts as 128.
    if (_pid <= 0) return _status;
    int status = 0;
    if (::waitpid(_pid, &status, WNOHANG) == _pid) {
      _pid = 0;
      _status = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    }
    return _pid <= 0 ? _status : -1;
  }
  void wait() {
    int status = 0;
    ::waitpid(_pid, &status, 0);
    _pid = 0;
  }

  std::vector<std::string> lines;

 private:
  pid_t _pid = 0;
  int _status = -1;
  int _toViewer = -1, _fromViewer = -1;
  std::string _pending;
};

class RemoteViewerTest : public HostApiTest {
 protected:
  void TearDown() override {
    HostApiTest::TearDown();
    qxu_close();
  }
};

TEST_F(RemoteViewerTest, AViewerFollowsAnEnginePlayingAMotion) {
  const std::string brokerPort = runBrokerPort();
  if (brokerPort.empty()) GTEST_SKIP() << "no broker for this run (package activemq missing)";
  // The process id keeps test programs that share a broker at the same time in separate scopes.
  const std::string scope = "H" + std::to_string(::getpid()) + "_viewer";
  // These must be set before Init, and the viewer inherits them through environ.
  ScopedEnvironment server("PARLO_SERVER", "127.0.0.1");
  ScopedEnvironment port("PARLO_PORT", brokerPort.c_str());
  ScopedEnvironment scopeKey("PARLO_SCOPE", scope.c_str());

  Avatera_dll engine;
  ASSERT_TRUE(engine.Init("", false));
  AvScene* scene = AvScene::getScene();
  ASSERT_TRUE(scene->getParloManager() && scene->getParloManager()->isEnable());
  scene->setBoolAttribute("debuggerPythonRequests", true);
  scene->setScale(0.25f);
  scene->addAssetPath("motion", scratch() + "/motions");
  ASSERT_TRUE(engine.LoadSkeleton(kThreeJointSk, int(std::strlen(kThreeJointSk)), "three.sk"));
  // Three keys at 0, 1 and 2, each with three numbers for the spine and three for the head.
  const char* const skm =
      "SkMotion\nname \"nod\"\nchannels 2\nspine Quat\nhead Quat\nframes 3\n"
      "kt 0 fr 0 0 0 0 0 0\nkt 1 fr 0.4 0 0 0 0.3 0\nkt 2 fr 0 0.8 0 -0.6 0 0.2\n";
  ASSERT_TRUE(engine.LoadMotion(skm, int(std::strlen(skm)), "nod.skm"));
  AvCharacter* character = buildCharacter("doctor", "three.sk");
  ASSERT_NE(character, nullptr);
  ASSERT_TRUE(engine.ProcessParlos("motionplayer", "doctor on"));
  const std::string fullId = scene->getDebuggerServer()->GetID();
  ASSERT_FALSE(fullId.empty());
  // Taken with the engine up but before the viewer's pipes exist, so both the pipes and the stream
  // must be gone for the count to match again.
  const int descriptors = openDescriptors();

  ViewerProcess viewer;
  ASSERT_TRUE(viewer.start(fullId));
  double time = 0;
  double frame = 0;
  bool playing = true;
  // Engine frames (the motion advancing while playing) until the condition or the time out.
  auto runUntil = [&](auto done, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done() && std::chrono::steady_clock::now() < end) {
      // Steps of 0.05 wrap at 2.0, the time of the motion's last key.
      if (playing) frame = std::fmod(frame + 0.05, 2.0);
      char args[64];
      std::snprintf(args, sizeof args, "doctor nod %.3f", frame);
      engine.ProcessParlos("motionplayer", args);
      time += 0.01;
      scene->getParloManager()->poll();
      engine.Update(time);
      viewer.read();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Asked once more after the deadline, so a condition met by the last frame still counts.
    return done();
  };
  // The wait also ends when the viewer exits or its latest line begins with "failed", so a true
  // result does not prove the line came; the caller checks that separately. The line is captured
  // by value because the returned lambda outlives the argument.
  auto failedOrSaw = [&](const std::string& line) {
    return [&viewer, line] {
      return viewer.saw(line) || viewer.exited() >= 0 ||
             (!viewer.lines.empty() && viewer.lines.back().rfind("failed", 0) == 0);
    };
  };
  ASSERT_TRUE(runUntil(failedOrSaw("following"), 60));
  ASSERT_TRUE(viewer.saw("following")) << ::testing::PrintToString(viewer.lines);

  // The scene script made the character; the resource requests were answered.
  AvSkeleton* skeleton = character->getSkeleton();
  EXPECT_TRUE(viewer.saw("character doctor joints " + std::to_string(skeleton->joints().size())))
      << ::testing::PrintToString(viewer.lines);
  EXPECT_TRUE(viewer.saw("motion path " + scratch() + "/motions"));
  EXPECT_TRUE(viewer.saw("motion name nod"));
  EXPECT_TRUE(viewer.saw("scale 0.2500"));

  // Updates while the motion plays, then the pose held until a few have gone out.
  runUntil([] { return false; }, 0.5);
  playing = false;
  // Between the keys at 1 and 2 the head is on its way from 0 0.3 0 to -0.6 0 0.2, so its x part
  // is clearly not zero.
  frame = 1.4;
  runUntil([] { return false; }, 0.6);
  viewer.order("dump");
  ASSERT_TRUE(runUntil(failedOrSaw("joints end"), 10));
  std::map<std::string, std::vector<double>> remote;
  // Picks out lines of the form "joint doctor <name>" followed by seven numbers; a joint reported
  // twice keeps its latest values.
  for (const std::string& line : viewer.lines) {
    std::istringstream in(line);
    std::string word, name, joint;
    in >> word >> name >> joint;
    if (word != "joint" || name != "doctor") continue;
    std::vector<double> v(7);
    for (double& x : v) in >> x;
    remote[joint] = v;
  }
  ASSERT_EQ(remote.size(), skeleton->joints().size());
  // The pose held is not the rest pose, so following it shows.
  EXPECT_GT(std::fabs(skeleton->search_joint("head")->quat()->value().x), 0.05);
  for (SkJoint* joint : skeleton->joints()) {
    SCOPED_TRACE(joint->name());
    ASSERT_TRUE(remote.count(joint->name()));
    // The seven numbers are the quaternion as w, x, y, z and then the three position values.
    const std::vector<double>& v = remote[joint->name()];
    const GmQuat& q = joint->quat()->value();
    // The stream writes three decimals.
    const double tolerance = 0.001 + 1e-6;
    EXPECT_NEAR(v[0], q.w, tolerance);
    EXPECT_NEAR(v[1], q.x, tolerance);
    EXPECT_NEAR(v[2], q.y, tolerance);
    EXPECT_NEAR(v[3], q.z, tolerance);
    for (int axis = 0; axis < 3; ++axis) EXPECT_NEAR(v[4 + axis], joint->pos()->value(axis), tolerance);
  }

  // The viewer ends its updates and disconnects; its stream and bus connection go.
  viewer.order("end");
  ASSERT_TRUE(runUntil([&] { return viewer.exited() >= 0; }, 20));
  // The exit can be noticed after the loop's last read, so whatever is left in the pipe, "done"
  // included, is collected here.
  viewer.read();
  EXPECT_EQ(viewer.exited(), 0) << ::testing::PrintToString(viewer.lines);
  EXPECT_TRUE(viewer.saw("done"));
  viewer.closePipes();
  // Frames go on for up to five seconds, giving the engine time to notice the disconnect and close
  // its end of the stream.
  runUntil([&] { return openDescriptors() == descriptors; }, 5);
  EXPECT_EQ(openDescriptors(), descriptors);
  engine.Shutdown();
}

}  // namespace
