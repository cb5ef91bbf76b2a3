// The world-state protocol between two processes over the run's ActiveMQ broker: a provider
// program, and this test as the consumer with a clock it moves by hand.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "dvx_test_support.h"
#include "net/dvx_impl.h"
#include "net/parlo_qxu.h"

namespace {

struct Heard {
  std::vector<std::string> values;
  std::vector<int> errors;
};

// Keeps the code alone, so a test can compare the errors with a plain list of ints.
void onError(const std::string&, const std::string&, int code, const std::string&, void* user) {
  static_cast<Heard*>(user)->errors.push_back(code);
}
void onInt(const std::string&, const std::string&, const int* value, void* user,
           const std::string& process) {
  static_cast<Heard*>(user)->values.push_back(std::to_string(*value) + " from " + process);
}
void onRaycast(const DVX::Vector&, const DVX::Vector&, const std::string* answer, void* user,
               const std::string& process) {
  static_cast<Heard*>(user)->values.push_back(*answer + " from " + process);
}

// The manager arrives as the untyped user pointer given to qxu_set_callback, so what is registered
// there must be a DVX_Impl that lives as long as the callback does.
void deliver(const char* kind, const char* args, void* manager) {
  if (std::string(kind) == "dvx") static_cast<DVX::DVX_Impl*>(manager)->processMessage(args);
}

// The provider program, started with a pipe on its standard output.
class ProviderProcess {
 public:
  bool start(const std::string& port, const std::string& scope) {
    int out[2];
    if (::pipe(out) != 0) return false;
    _pid = ::fork();
    // The child makes the write end its standard output and becomes the provider program.
    // _exit(127) is reached only if execl fails, and it ends the child without running the exit
    // handlers inherited from the test.
    if (_pid == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      ::close(out[1]);
      ::execl(AVATERA_DVX_PROVIDER, AVATERA_DVX_PROVIDER, port.c_str(), scope.c_str(),
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    if (_pid < 0) {
      ::close(out[0]);
      return false;
    }
    // The parent has closed its own write end by now, so a provider that dies before printing
    // gives end of file here instead of a read that blocks forever.
    FILE* in = ::fdopen(out[0], "r");
    char line[64] = {};
    const bool ready = in && std::fgets(line, sizeof line, in) && std::string(line) == "ready\n";
    if (in) std::fclose(in);
    return ready;
  }
  bool kill() {
    // Guards ::kill against pids with a special meaning: 0 would signal the test's own process
    // group, and -1 every process it may signal.
    if (_pid <= 0) return false;
    const bool killed = ::kill(_pid, SIGKILL) == 0;
    int status = 0;
    ::waitpid(_pid, &status, 0);
    // With the child reaped, the pid may be reused. Resetting it makes a second call, such as the
    // destructor's after a test has killed the provider, do nothing.
    _pid = -1;
    return killed;
  }
  ~ProviderProcess() { kill(); }

 private:
  pid_t _pid = -1;
};

std::string runBrokerPort() {
  std::ifstream in(AVATERA_TEST_BROKER_DIR "/broker.port");
  std::string port;
  std::getline(in, port);
  return port;
}

TEST(DvxBrokerTest, AProviderProcessAnswersUntilItIsKilled) {
  const std::string port = runBrokerPort();
  if (port.empty()) GTEST_SKIP() << "no broker for this run (run it through CTest)";
  // The process id keeps this run's scope apart from that of another test process on the same
  // broker.
  const std::string scope = "DVX" + std::to_string(::getpid());
  ManualMsClock clock(50000);
  DVX::DVX_Impl consumer;
  consumer.init("CONSUMER");
  ASSERT_EQ(qxu_open("127.0.0.1", scope.c_str(), port.c_str()), 0);
  ASSERT_EQ(qxu_register("dvx"), 0);
  qxu_set_callback(&deliver, &consumer);

  ProviderProcess provider;
  ASSERT_TRUE(provider.start(port, scope));
  Heard query, raycast, subscription;
  consumer.queryIntAttribute("brad", "health", &onError, &onInt, &query);
  consumer.queryRaycast(DVX::Vector(0, 1, 0), DVX::Vector(0, 0, -1), &onError, &onRaycast,
                        &raycast);
  ASSERT_EQ(consumer.subscribeIntAttribute("brad", "health", 50, &onError, &onInt,
                                           &subscription),
            0);
  // At most 400 rounds, so a silent provider fails the checks below instead of hanging the test.
  // The hand-moved clock stands still here, so no request can time out however slow the broker is.
  for (int i = 0; i < 400 && subscription.values.size() < 3; i++) {
    qxu_wait(0.01);
    consumer.broadcastUpdate();
  }
  EXPECT_EQ(query.values, std::vector<std::string>{"42 from PROVIDER"});
  EXPECT_EQ(raycast.values, std::vector<std::string>{"hit from PROVIDER"});
  ASSERT_GE(subscription.values.size(), 3u);
  EXPECT_EQ(subscription.values[0], "42 from PROVIDER");

  ASSERT_TRUE(provider.kill());
  // Late answers must arrive before the count is taken, or one of them would look like an answer
  // from a dead provider.
  for (int i = 0; i < 20; i++) qxu_wait(0.01);  // what was still in flight
  const size_t answers = subscription.values.size();
  // 5051 ms is beyond the five-second timeout by more than one 50 ms interval.
  clock.ms += 5000 + 51;
  consumer.broadcastUpdate();
  EXPECT_EQ(subscription.errors, std::vector<int>{DVX::TIMEOUT});
  EXPECT_EQ(subscription.values.size(), answers);
  EXPECT_EQ(consumer.consumerRequestCount(), 0u);
  EXPECT_TRUE(query.errors.empty());

  qxu_close();
  qxu_set_callback(nullptr, nullptr);
}

}  // namespace
