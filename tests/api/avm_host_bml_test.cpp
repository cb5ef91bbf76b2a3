// A host that follows a BML block without a message bus, through libavatera.so only.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "api/avm_host.h"
#include "host_api_test_support.h"

namespace {

std::vector<std::string> g_hostLog;

int onHostLog(const char* message, int /*level*/) {
  g_hostLog.emplace_back(message ? message : "");
  return 0;
}

bool hostLogged(const std::string& text) {
  for (const std::string& line : g_hostLog)
    if (line.find(text) != std::string::npos) return true;
  return false;
}

class AvmHostBmlTest : public HostApiTest {
 protected:
  void TearDown() override {
    HostApiTest::TearDown();
    AVM_SetLogMessageCallback(nullptr);
    g_hostLog.clear();
  }
};

TEST_F(AvmHostBmlTest, AHostFollowsABlockThroughStatusEventsInItsLog) {
  const std::string path = "/usr/share/assimp/models/BVH/01_01.bvh";
  std::ifstream file(path, std::ios::binary);
  if (!file) GTEST_SKIP() << path << " is missing (Debian package assimp-testmodels)";
  const std::string bvh((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());

  const int handle = initialisedHandle();
  ASSERT_TRUE(AVM_SetLogMessageCallback(onHostLog));
  ASSERT_TRUE(AVM_LoadSkeleton(handle, bvh.data(), int(bvh.size()), "01_01.bvh"));
  ASSERT_NE(buildCharacter("anna", "01_01.bvh"), nullptr);

  ASSERT_TRUE(AVM_ProcessParlos(handle, "bp", "feedback on"));
  ASSERT_TRUE(AVM_ProcessParlos(handle, "registerevent", "bmlstatus \"echo status $1\""));
  ASSERT_TRUE(AVM_Update(handle, 10.0));
  ASSERT_TRUE(AVM_ProcessParlos(handle, "vrAgentBML", "anna m1 request <act><bml/></act>"));
  EXPECT_FALSE(hostLogged("status blockstart"));

  ASSERT_TRUE(AVM_Update(handle, 10.05));
  // The block starts at the scene time it arrived at, and its messages go at the next update.
  EXPECT_TRUE(hostLogged("status blockstart anna m1: 10 "));
  EXPECT_TRUE(hostLogged("status blockend anna m1: 10 "));

  // The block is over: its id is free again, and a duplicate is refused while it runs.
  ASSERT_TRUE(AVM_ProcessParlos(handle, "vrAgentBML", "anna m1 request <act><bml/></act>"));
  ASSERT_TRUE(AVM_ProcessParlos(handle, "vrAgentBML", "anna m1 request <act><bml/></act>"));
  EXPECT_TRUE(hostLogged("Duplicate BML Request Message ID: anna|m1"));
  g_hostLog.clear();
  ASSERT_TRUE(AVM_Update(handle, 10.1));
  EXPECT_TRUE(hostLogged("status blockstart anna m1: 10.05"));

  // A failure reaches no one on the bus, but the log says it.
  EXPECT_FALSE(AVM_ProcessParlos(handle, "vrAgentBML", "anna m2 request not-xml"));
  EXPECT_TRUE(hostLogged("XML parser returned NULL document."));
}

}  // namespace
