// The C interface as a host calls it: this program links only libavatera.so.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "api/avm_host.h"
#include "host_api_test_support.h"
#include "scene/av_character_listener.h"
#include "scene/av_pawn.h"
#include "scene/av_scene.h"
#include "scene/av_simulation_manager.h"
#include "scene/avm_pawn.h"
#include "skeleton/av_joint_map.h"
#include "skeleton/av_joint_map_manager.h"
#include "skeleton/av_motion.h"
#include "skeleton/sk_joint.h"

namespace {

// What the C callbacks received, one line per call.
std::vector<std::string> g_events;
// Messages with their levels, in order of arrival. These lists are globals because the C callbacks
// get no user pointer through which they could reach the fixture.
std::vector<std::pair<std::string, int>> g_logLines;

// The handle goes into the line, so a test can check that an event came through the handle it
// registered with.
int onCreate(int handle, const char* name, const char* objectClass) {
  g_events.push_back("create " + std::to_string(handle) + " " + name + " " + objectClass);
  return 0;
}
int onDelete(int handle, const char* name) {
  g_events.push_back("delete " + std::to_string(handle) + " " + name);
  return 0;
}
int onChange(int handle, const char* name) {
  g_events.push_back("change " + std::to_string(handle) + " " + name);
  return 0;
}
// A stream prints 0.5 as "0.5", where std::to_string would give "0.500000"; the viseme test
// compares the whole line.
int onViseme(int handle, const char* name, const char* viseme, float weight, float blendTime) {
  std::ostringstream line;
  line << "viseme " << handle << " " << name << " " << viseme << " " << weight << " " << blendTime;
  g_events.push_back(line.str());
  return 0;
}
// Leaves the value out of the line, since the tests match channel events by name and count alone.
int onChannel(int handle, const char* name, const char* channel, float value) {
  std::ostringstream line;
  line << "channel " << handle << " " << name << " " << channel;
  g_events.push_back(line.str());
  (void)value;
  return 0;
}
int onLog(const char* message, int level) {
  g_logLines.emplace_back(message, level);
  return 0;
}
// Stands in for another host's callback: a line delivered here leaves no trace in g_logLines.
int onLogElsewhere(const char*, int) { return 0; }

// Finds the first line that contains the text. level is written only on a match, so a caller that
// reads it should check the result or preset it.
bool logged(const std::string& text, int* level = nullptr) {
  for (const auto& line : g_logLines)
    if (line.first.find(text) != std::string::npos) {
      if (level) *level = line.second;
      return true;
    }
  return false;
}

// Counts the events that begin with the prefix; each comparison adds 0 or 1. When
// countEvents("delete") equals the size of the list, nothing but deletions arrived.
size_t countEvents(const std::string& prefix) {
  size_t n = 0;
  for (const std::string& event : g_events) n += event.compare(0, prefix.size(), prefix) == 0;
  return n;
}

class AvmHostTest : public HostApiTest {
 protected:
  void SetUp() override {
    HostApiTest::SetUp();
    // The lists outlive a test, so whatever the previous one left would be counted in this one.
    g_events.clear();
    g_logLines.clear();
  }
  void TearDown() override {
    HostApiTest::TearDown();
    // The callback is the process's; later tests start without one.
    AVM_SetLogMessageCallback(nullptr);
    // The log listener goes when the last handle is shut down. Creating a handle and shutting it
    // down makes that happen once more, after the callback was cleared, so the next test's first
    // AVM_SetLogMessageCallback installs a listener and returns true.
    const int handle = AVM_CreateAVM();
    AVM_Shutdown(handle);
  }

  // Uses EXPECT_TRUE because the ASSERT macros need a function that returns void. After a failed
  // load the handle is still returned.
  int handleWithSkeleton() {
    const int handle = initialisedHandle();
    EXPECT_TRUE(AVM_LoadSkeleton(handle, kThreeJointSk, int(std::strlen(kThreeJointSk)), "three.sk"));
    return handle;
  }
};

TEST_F(AvmHostTest, HandlesCountUpAndAreNeverReused) {
  const int first = createHandle();
  const int second = createHandle();
  // Not compared with 1, because handles count on through the whole process and earlier tests may
  // have used some.
  EXPECT_GE(first, 1);
  EXPECT_EQ(second, first + 1);
  EXPECT_TRUE(AVM_Shutdown(first));
  forget(first);
  // The handle after second is second + 1 although first is free again, so a stale handle kept by
  // a host cannot come to mean another instance.
  EXPECT_EQ(createHandle(), second + 1);
  EXPECT_FALSE(AVM_Shutdown(first));
}

TEST_F(AvmHostTest, AHandleThatDoesNotExistGivesTheFailureOfItsResultType) {
  initialisedHandle();
  AVM_SetLogMessageCallback(onLog);
  const int none = 99;
  EXPECT_EQ(AVM_GetNumberOfCharacters(none), -1);
  EXPECT_FALSE(AVM_Init(none, "", false));
  EXPECT_FALSE(AVM_Update(none, 1.0));
  EXPECT_FALSE(AVM_SetMediaPath(none, "."));
  EXPECT_FALSE(AVM_LoadSkeleton(none, kThreeJointSk, int(std::strlen(kThreeJointSk)), "x.sk"));
  EXPECT_FALSE(AVM_ProcessParlos(none, "echo", "hello"));
  EXPECT_FALSE(AVM_SetListener(none, onCreate, onDelete, onChange, onViseme, onChannel));
  EXPECT_FALSE(AVM_PythonCommandBool(none, "ret = True"));
  EXPECT_EQ(AVM_PythonCommandInt(none, "ret = 1"), 0);
  EXPECT_EQ(AVM_PythonCommandFloat(none, "ret = 1.5"), 0.0f);
  // Filled beforehand to show that a missing handle returns nullptr and leaves the buffer alone. A
  // failing statement on a valid handle differs: it empties the buffer and returns it.
  char buffer[8] = "kept";
  EXPECT_EQ(AVM_PythonCommandString(none, "ret = 'x'", buffer, sizeof buffer), nullptr);
  EXPECT_STREQ(buffer, "kept");
  char name[8];
  EXPECT_FALSE(AVM_IsCharacterCreated(none, name, sizeof name, name, sizeof name));
  // This call has no result to check; the empty log below is the evidence that it passed quietly.
  AVM_SetDebuggerCameraValues(none, 0, 0, 0, 0, 0, 0, 1, 45, 1, 1, 100);
  EXPECT_FALSE(AVM_Shutdown(none));
  // Only the pose read says so in the log.
  EXPECT_TRUE(g_logLines.empty());

  AVM_CharacterFrameData data = {};
  EXPECT_FALSE(AVM_GetCharacter(none, "bob", &data));
  EXPECT_TRUE(logged("AVM_GetCharcter : Handle 99 does not exist"));
}

TEST_F(AvmHostTest, LogLinesReachTheCallbackWithTheirLevel) {
  initialisedHandle();
  EXPECT_TRUE(AVM_SetLogMessageCallback(onLog));
  // The expected levels are 2 for warnings, 1 for errors and 0 for the rest. The rows fix the
  // edges: WARNING: wins over ERROR: in the same line, case matters, ERR counts as a word of its
  // own but not inside ERRand or TERRAIN, and Problem counts only at the start of the line.
  const struct {
    const char* line;
    int level;
  } cases[] = {
      {"ERROR: and WARNING: in one line", 2},
      {"WARNING: a warning", 2},
      {"ERROR: an error", 1},
      {"NOTICE: a notice", 0},
      {"an error and a warning in lower case", 0},
      {"MeCtSaccade::initBufferIndex ERR: channel id not correct!", 1},
      {"Problem loading skeleton from file 'x.sk'.", 1},
      {"an ERRand in the TERRAIN", 0},
      {"a Problem in the middle", 0},
  };
  for (const auto& c : cases) {
    g_logLines.clear();
    LOG("%s", c.line);
    // An ASSERT, because the next lines index element 0 and must not run on an empty list.
    ASSERT_EQ(g_logLines.size(), 1u) << c.line;
    EXPECT_EQ(g_logLines[0].first, std::string(c.line) + "\n");
    EXPECT_EQ(g_logLines[0].second, c.level) << c.line;
  }
  g_logLines.clear();
  // A line from the host passes through as given: its level is not worked out from the text and no
  // newline is added, unlike the LOG lines above.
  AVM_LogMessage("from the host", 1);
  ASSERT_EQ(g_logLines.size(), 1u);
  EXPECT_EQ(g_logLines[0], std::make_pair(std::string("from the host"), 1));
}

TEST_F(AvmHostTest, TheLogListenerIsInstalledOnceAndTheCallbackReplaced) {
  initialisedHandle();
  EXPECT_TRUE(AVM_SetLogMessageCallback(onLogElsewhere));
  // False is no failure here. It says that the listener was already there and that only the
  // callback behind it changed.
  EXPECT_FALSE(AVM_SetLogMessageCallback(onLog));
  LOG("once");
  // One listener: the line arrives once, at the callback set last.
  ASSERT_EQ(g_logLines.size(), 1u);
  EXPECT_EQ(g_logLines[0].first, "once\n");
}

TEST_F(AvmHostTest, NothingRunsBeforeInitAndAMissingPythonFolderIsSaid) {
  const int handle = createHandle();
  EXPECT_TRUE(AVM_SetLogMessageCallback(onLog));
  EXPECT_FALSE(AVM_Update(handle, 0.5));
  EXPECT_TRUE(logged("Avatera_dll::Update: Init has not run; no frame run."));
  // Zeroed first, because AVM_GetCharacter reads the record's joint count and this one has not
  // been through AVM_InitCharacter.
  AVM_CharacterFrameData data = {};
  EXPECT_FALSE(AVM_GetCharacter(handle, "bob", &data));
  // The preset -1 is not one of the levels used here, so the check below shows that the log search
  // really wrote one.
  int level = -1;
  EXPECT_TRUE(logged("AVM_GetCharacter: handle " + std::to_string(handle) + " is not initialised",
                     &level));
  EXPECT_EQ(level, 1);

  g_logLines.clear();
  // Init returns false for the missing folder but still starts the engine, so a host cannot take
  // false to mean that the handle is unusable.
  EXPECT_FALSE(AVM_Init(handle, "/no/such/python/lib", false));
  EXPECT_TRUE(logged("the Python library folder '/no/such/python/lib' does not exist", &level));
  EXPECT_EQ(level, 2);
  // The engine runs all the same.
  EXPECT_TRUE(AVM_Update(handle, 0.5));
  // Succeeds although no bob exists: the result speaks for the handle and the record, not for the
  // character.
  EXPECT_TRUE(AVM_GetCharacter(handle, "bob", &data));
  EXPECT_TRUE(AVM_Shutdown(handle));
  forget(handle);
}

TEST_F(AvmHostTest, ACallbackSetBeforeInitHearsTheEngineAfterIt) {
  const int handle = createHandle();
  // The order matters in this test: the callback is set while there is no scene yet, so Init has
  // to put the listener back after creating one.
  EXPECT_TRUE(AVM_SetLogMessageCallback(onLog));
  // Init creates the scene, which empties the log's listeners.
  AVM_Init(handle, "", false);
  LOG("after init");
  EXPECT_TRUE(logged("after init"));
}

TEST_F(AvmHostTest, ShuttingDownOneHandleKeepsTheLogCallbackForTheOthers) {
  const int first = initialisedHandle();
  const int second = initialisedHandle();
  EXPECT_TRUE(AVM_SetLogMessageCallback(onLog));
  // One handle is still alive, so the process-wide listener has to survive this shutdown.
  EXPECT_TRUE(AVM_Shutdown(first));
  forget(first);
  LOG("still heard");
  EXPECT_TRUE(logged("still heard"));

  // With the last handle the listener goes, and a new one can be installed.
  EXPECT_TRUE(AVM_Shutdown(second));
  forget(second);
  g_logLines.clear();
  LOG("nobody hears this");
  EXPECT_TRUE(g_logLines.empty());
  initialisedHandle();
  // True means a fresh listener was installed. Had the old one survived the last shutdown, this
  // call would only replace the callback and return false.
  EXPECT_TRUE(AVM_SetLogMessageCallback(onLog));
}

TEST_F(AvmHostTest, CharacterEventsReachTheCallbacksOfTheHandle) {
  const int handle = handleWithSkeleton();
  EXPECT_TRUE(AVM_SetListener(handle, onCreate, onDelete, onChange, onViseme, onChannel));
  AvScene* scene = AvScene::getScene();
  scene->createPawn("box");
  EXPECT_EQ(countEvents("create"), 0u) << "a pawn's creation reaches no C callback";
  ASSERT_NE(buildCharacter("bob", "three.sk"), nullptr);
  EXPECT_EQ(AVM_GetNumberOfCharacters(handle), 1);
  const std::string h = std::to_string(handle);
  // At least one is asked for, so a creation that is announced more than once passes as well.
  EXPECT_GE(countEvents("create " + h + " bob doctor"), 1u);
  EXPECT_GE(countEvents("change " + h + " bob"), 1u);

  // Every frame each parameter joint's value; the breathing joints are parameter joints.
  g_events.clear();
  EXPECT_TRUE(AVM_Update(handle, 0.1));
  // Exactly one per update: a second event for the same joint in the frame would fail here.
  EXPECT_EQ(countEvents("channel " + h + " bob breathX"), 1u);
  EXPECT_EQ(countEvents("channel " + h + " bob breathY"), 1u);

  g_events.clear();
  // Calls the scene's listener directly, so the way from the bridge to the C callback is tested
  // without a character that speaks.
  scene->getCharacterListener()->OnViseme("bob", "open", 0.5f, 0.25f);
  EXPECT_EQ(g_events, std::vector<std::string>{"viseme " + h + " bob open 0.5 0.25"});

  g_events.clear();
  scene->removeCharacter("bob");
  EXPECT_GE(countEvents("delete " + h + " bob"), 1u);
  // Taking the character away must send deletions and nothing else.
  EXPECT_EQ(countEvents("delete"), g_events.size());
}

TEST_F(AvmHostTest, ANewListenerReplacesTheOldAndNullCallbacksAreSkipped) {
  const int handle = handleWithSkeleton();
  EXPECT_TRUE(AVM_SetListener(handle, onCreate, onDelete, onChange, onViseme, onChannel));
  // Replaces the whole set, not callback by callback: with null for creation, change and channels,
  // the earlier functions must not be called either. Were they kept, building bob and the update
  // would add lines to the list.
  EXPECT_TRUE(AVM_SetListener(handle, nullptr, onDelete, nullptr, nullptr, nullptr));
  ASSERT_NE(buildCharacter("bob", "three.sk"), nullptr);
  AVM_Update(handle, 0.1);
  AvScene::getScene()->removeCharacter("bob");
  EXPECT_GE(countEvents("delete " + std::to_string(handle) + " bob"), 1u);
  EXPECT_EQ(countEvents("delete"), g_events.size());
}

// Takes a record through its life: prepared once, filled, refreshed without new arrays, read for
// an unknown name, then released.
TEST_F(AvmHostTest, AFrameRecordIsAllocatedOnceAndRefreshedInPlace) {
  const int handle = handleWithSkeleton();
  AvCharacter* bob = buildCharacter("bob", "three.sk");
  ASSERT_NE(bob, nullptr);
  bob->setPosition(GmVec(10.0f, 0.0f, 0.0f));
  AVM_Update(handle, 0.1);

  AVM_CharacterFrameData data;
  // With arbitrary bytes in the record, AVM_InitCharacter has to set its fields without reading or
  // freeing the old pointers.
  std::memset(&data, 0x5a, sizeof data);  // the host's memory, never read
  ASSERT_TRUE(AVM_InitCharacter(handle, "bob", &data));
  EXPECT_STREQ(data.name, "bob");
  EXPECT_EQ(data.numJoints, 0);
  EXPECT_EQ(data.jnames, nullptr);
  EXPECT_EQ(data.x, 0.0f);

  ASSERT_TRUE(AVM_GetCharacter(handle, "bob", &data));
  const int joints = int(bob->skeleton()->joints().size());
  ASSERT_EQ(data.numJoints, joints);
  // Copied into strings, because the name array belongs to the record and later calls may write to
  // it.
  std::vector<std::string> names(data.jnames, data.jnames + data.numJoints);
  for (int i = 0; i < joints; ++i)
    EXPECT_EQ(names[size_t(i)], bob->skeleton()->joints()[size_t(i)]->name());
  EXPECT_NE(std::find(names.begin(), names.end(), "head"), names.end());
  // A joint's index is its place in the record's arrays, so the character's position shows up
  // twice: in data.x and in jx at the world offset's place.
  const int place = bob->skeleton()->search_joint("world_offset")->index();
  EXPECT_FLOAT_EQ(data.x, 10.0f);
  EXPECT_FLOAT_EQ(data.jx[place], 10.0f);
  EXPECT_FLOAT_EQ(data.rw, 1.0f);

  // Kept to prove that the next read with the same joints reuses the arrays, so a host may hold
  // these pointers from frame to frame.
  char** const jnames = data.jnames;
  float* const jx = data.jx;
  bob->setPosition(GmVec(20.0f, 0.0f, 0.0f));
  AVM_Update(handle, 0.2);
  ASSERT_TRUE(AVM_GetCharacter(handle, "bob", &data));
  EXPECT_EQ(data.jnames, jnames);
  EXPECT_EQ(data.jx, jx);
  EXPECT_FLOAT_EQ(data.x, 20.0f);
  EXPECT_FLOAT_EQ(data.jx[place], 20.0f);

  // No such character: zero values, the joint data as it was.
  ASSERT_TRUE(AVM_GetCharacter(handle, "nobody", &data));
  EXPECT_EQ(data.x, 0.0f);
  EXPECT_EQ(data.rw, 0.0f);
  EXPECT_EQ(data.numJoints, joints);
  EXPECT_EQ(data.jx, jx);
  EXPECT_FLOAT_EQ(data.jx[place], 20.0f);

  EXPECT_TRUE(AVM_ReleaseCharacter(&data));
  // Release also clears the pointers and the count, so the record does not go on pointing at freed
  // memory.
  EXPECT_EQ(data.name, nullptr);
  EXPECT_EQ(data.numJoints, 0);
  EXPECT_EQ(data.jnames, nullptr);
  EXPECT_EQ(data.jrz, nullptr);
  EXPECT_FALSE(AVM_ReleaseCharacter(nullptr));
}

// No host listener is installed, so nobody drops the record when the skeleton is replaced.
TEST_F(AvmHostTest, AFrameRecordFollowsAChangeOfTheJointCountAndNames) {
  const int handle = handleWithSkeleton();
  const char* const twoJoints =
      "skeleton\nroot hips { offset 0 90 0 channel Quat joint neck { offset 0 40 0 channel Quat } }\n";
  ASSERT_TRUE(AVM_LoadSkeleton(handle, twoJoints, int(std::strlen(twoJoints)), "two.sk"));
  AvCharacter* bob = buildCharacter("bob", "three.sk");
  ASSERT_NE(bob, nullptr);
  AVM_CharacterFrameData data;
  ASSERT_TRUE(AVM_InitCharacter(handle, "bob", &data));
  ASSERT_TRUE(AVM_GetCharacter(handle, "bob", &data));
  // The skeleton's four, the world offset and the two breathing joints.
  ASSERT_EQ(data.numJoints, 7);

  AvSkeleton* two = AvScene::getScene()->createSkeleton("two.sk");
  bob->setSkeleton(two);
  ASSERT_TRUE(AVM_GetCharacter(handle, "bob", &data));
  // Going from 7 joints to 3 shows that a read rebuilds the arrays when the count no longer fits,
  // without another AVM_InitCharacter.
  ASSERT_EQ(data.numJoints, 3);
  std::vector<std::string> names(data.jnames, data.jnames + 3);
  // Sorted because this check is about which names are there, not about the skeleton's order.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"hips", "neck", "world_offset"}));

  // The same count under other names, seen by a second record first.
  AVM_CharacterFrameData second;
  ASSERT_TRUE(AVM_InitCharacter(handle, "bob", &second));
  ASSERT_TRUE(AVM_GetCharacter(handle, "bob", &second));
  SkJoint* neck = bob->skeleton()->search_joint("neck");
  neck->alt_name(0, "Neck_1");
  // The second record picks up the new name first, and data must still get it afterwards. What has
  // changed is thus judged for each record; a single flag cleared by the first reader would leave
  // data with the old name.
  ASSERT_TRUE(AVM_GetCharacter(handle, "bob", &second));
  EXPECT_STREQ(second.jnames[neck->index()], "Neck_1");
  ASSERT_TRUE(AVM_GetCharacter(handle, "bob", &data));
  EXPECT_STREQ(data.jnames[neck->index()], "Neck_1");
  AVM_ReleaseCharacter(&data);
  AVM_ReleaseCharacter(&second);
}

TEST_F(AvmHostTest, BadFrameRecordsAndNamesAreRefused) {
  const int handle = initialisedHandle();
  AVM_CharacterFrameData data;
  EXPECT_FALSE(AVM_InitCharacter(handle, "bob", nullptr));
  EXPECT_FALSE(AVM_InitCharacter(handle, nullptr, &data));
  EXPECT_FALSE(AVM_GetCharacter(handle, nullptr, &data));
  EXPECT_FALSE(AVM_GetCharacter(handle, "bob", nullptr));
  data = AVM_CharacterFrameData{};
  // AVM_InitCharacter leaves the count at 0 and a read sets the number of joints, so a negative
  // one shows a record that was not prepared. It is refused before the count is used.
  data.numJoints = -3;
  EXPECT_FALSE(AVM_GetCharacter(handle, "bob", &data));
  EXPECT_TRUE(log.saw("prepare it with AVM_InitCharacter"));
}

TEST_F(AvmHostTest, UpdateStepsByTheDifferenceOfTheHostsTimes) {
  const int handle = initialisedHandle();
  AvSimulationManager* clock = AvScene::getScene()->getSimulationManager();
  EXPECT_TRUE(AVM_Update(handle, 1.0));
  // The clock starts at 0, so the first update steps by the full 1.0 and the next by 1.25 - 1.0 =
  // 0.25.
  EXPECT_DOUBLE_EQ(clock->getTimeDt(), 1.0);
  EXPECT_TRUE(AVM_Update(handle, 1.25));
  EXPECT_DOUBLE_EQ(clock->getTimeDt(), 0.25);
  // Were NaN or infinity taken over as the time, later differences would be spoilt too. The clock
  // therefore has to stay at 1.25 after both refusals.
  EXPECT_FALSE(AVM_Update(handle, std::nan("")));
  EXPECT_FALSE(AVM_Update(handle, HUGE_VAL));
  EXPECT_DOUBLE_EQ(clock->getTime(), 1.25);
  EXPECT_TRUE(log.saw("is not a finite number"));
}

TEST_F(AvmHostTest, InitWritesTheLogFileOnlyWhenAsked) {
  const std::string file = scratch() + "/avatera.log";
  const int quiet = createHandle();
  AVM_Init(quiet, "", false);
  LOG("not in a file");
  // Checked before the second handle is created, because its Init is the one that makes the file.
  EXPECT_FALSE(std::filesystem::exists(file));

  const int logging = createHandle();
  AVM_Init(logging, "", true);
  LOG("in the file");
  // Read while the handle is still open, so the line must already have reached the file and not
  // wait in a buffer for the shutdown.
  std::ifstream in(file);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("in the file"), std::string::npos);
  EXPECT_EQ(text.find("not in a file"), std::string::npos);
}

TEST_F(AvmHostTest, SkeletonsAndMotionsLoadFromMemory) {
  const int handle = initialisedHandle();
  EXPECT_TRUE(AVM_LoadSkeleton(handle, kThreeJointSk, int(std::strlen(kThreeJointSk)), "a.sk"));
  EXPECT_NE(AvScene::getScene()->getSkeleton("a.sk"), nullptr);
  // One rotation channel for head with two frames, at times 0 and 1.
  const char* const skm =
      "SkMotion\nname \"nod\"\nchannels 1\nhead Quat\nframes 2\n"
      "kt 0 fr 0 0 0\nkt 1 fr 0.5 0 0\n";
  EXPECT_TRUE(AVM_LoadMotion(handle, skm, int(std::strlen(skm)), "nod.skm"));
  // The motion is registered under the name inside its data, nod, and not under the nod.skm passed
  // to the call; the skeleton above goes by the passed name.
  EXPECT_NE(AvScene::getScene()->getMotion("nod"), nullptr);

  const char* const garbage = "skeleton { root";
  // The calls run in order while the array is being filled, after a.sk was loaded, which is what
  // makes the first row a duplicate.
  const struct {
    const char* label;
    bool result;
  } refused[] = {
      {"same name", AVM_LoadSkeleton(handle, kThreeJointSk, int(std::strlen(kThreeJointSk)), "a.sk")},
      {"garbage skeleton", AVM_LoadSkeleton(handle, garbage, int(std::strlen(garbage)), "b.sk")},
      {"garbage motion", AVM_LoadMotion(handle, garbage, int(std::strlen(garbage)), "b.skm")},
      {"no data", AVM_LoadSkeleton(handle, nullptr, 10, "c.sk")},
      {"no size", AVM_LoadMotion(handle, skm, 0, "c.skm")},
      {"negative size", AVM_LoadMotion(handle, skm, -5, "c.skm")},
      {"no name", AVM_LoadSkeleton(handle, kThreeJointSk, int(std::strlen(kThreeJointSk)), nullptr)},
  };
  for (const auto& c : refused) EXPECT_FALSE(c.result) << c.label;
  // A skeleton that fails to parse must not stay registered half built.
  EXPECT_EQ(AvScene::getScene()->getSkeleton("b.sk"), nullptr);
}

TEST_F(AvmHostTest, JointMapsApplyToRegisteredAssetsAndMissingOnesAreNamed) {
  const int handle = handleWithSkeleton();
  const char* const skm = "SkMotion\nname \"nod\"\nchannels 1\nhead Quat\nframes 1\nkt 0 fr 0 0 0\n";
  ASSERT_TRUE(AVM_LoadMotion(handle, skm, int(std::strlen(skm)), "nod.skm"));
  AvJointMap* map = AvScene::getScene()->getJointMapManager()->createJointMap("renamer");
  ASSERT_NE(map, nullptr);
  // Renames the joint head to Head. The checks at the end look for the new spelling in the
  // motion's channel and in the skeleton.
  map->setMapping("head", "Head");

  // The four calls have run by the time the loop starts, so each message is looked up in a log
  // that holds them together. Every row misses just one of the two names, which shows which lookup
  // reported it.
  const struct {
    bool result;
    const char* message;
  } cases[] = {
      {AVM_MapMotion(handle, "nomap", "nod"), "Cannot find bone map name 'nomap'."},
      {AVM_MapMotion(handle, "renamer", "nomotion"), "Cannot find motion name nomotion."},
      {AVM_MapSkeleton(handle, "nomap", "three.sk"), "Cannot find joint map name 'nomap'."},
      {AVM_MapSkeleton(handle, "renamer", "noskeleton"), "Cannot find skeleton named noskeleton."},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(c.result) << c.message;
    EXPECT_TRUE(log.saw(c.message)) << c.message;
  }

  EXPECT_TRUE(AVM_MapMotion(handle, "renamer", "nod"));
  EXPECT_TRUE(log.saw("Applied bone map renamer to motion nod."));
  // The motion already in the scene has been changed in place; no renamed copy has to be fetched.
  EXPECT_EQ(AvScene::getScene()->getMotion("nod")->channels().name(0), "Head");
  EXPECT_TRUE(AVM_MapSkeleton(handle, "renamer", "three.sk"));
  EXPECT_TRUE(log.saw("Applied joint map renamer to skeleton three.sk."));
  EXPECT_NE(AvScene::getScene()->getSkeleton("three.sk")->search_joint("Head"), nullptr);
}

TEST_F(AvmHostTest, MessagesRunAsCommandsAndFailuresAreSaid) {
  const int handle = initialisedHandle();
  EXPECT_TRUE(AVM_ProcessParlos(handle, "echo", "hello host"));
  EXPECT_TRUE(log.saw("hello host"));
  EXPECT_FALSE(AVM_ProcessParlos(handle, "nosuchcommand", "x"));
  EXPECT_TRUE(log.saw("ERROR: no command 'nosuchcommand'."));
  // The command itself exists; it fails because of its arguments, and that failure has to reach
  // the return value too.
  EXPECT_FALSE(AVM_ProcessParlos(handle, "char", "nobody frobnicate"));
  EXPECT_TRUE(log.saw("nobody"));
  // A null command is refused, while null arguments count as none, so a command can be run without
  // any.
  EXPECT_FALSE(AVM_ProcessParlos(handle, nullptr, "x"));
  EXPECT_TRUE(AVM_ProcessParlos(handle, "echo", nullptr));
}

TEST_F(AvmHostTest, PythonCommandsReadTheRetTheirStatementBinds) {
  const int handle = initialisedHandle();
  // Names bound by one call stay for the later ones: count is read again by the next three
  // statements.
  EXPECT_TRUE(AVM_PythonCommandVoid(handle, "count = 6"));
  EXPECT_EQ(AVM_PythonCommandInt(handle, "ret = count + 1"), 7);
  // Python's / is true division even between integers, so 6 / 4 gives 1.5.
  EXPECT_FLOAT_EQ(AVM_PythonCommandFloat(handle, "ret = count / 4"), 1.5f);
  char buffer[16];
  EXPECT_STREQ(AVM_PythonCommandString(handle, "ret = 'n=%d' % count", buffer, sizeof buffer),
               "n=6");
  // The boolean form runs its statement too, and answers the truth of ret.
  EXPECT_TRUE(AVM_PythonCommandBool(handle, "count = 0; ret = [1]"));
  EXPECT_EQ(AVM_PythonCommandInt(handle, "ret = count"), 0);
  EXPECT_FALSE(AVM_PythonCommandBool(handle, "ret = ''"));
  EXPECT_TRUE(AVM_ExecutePython(handle, "executed = True"));
  EXPECT_TRUE(AVM_PythonCommandBool(handle, "ret = executed"));
}

TEST_F(AvmHostTest, APythonResultNeverComesFromAnEarlierStatement) {
  const int handle = initialisedHandle();
  ASSERT_EQ(AVM_PythonCommandInt(handle, "ret = 7"), 7);
  // The statement binds no ret, so the answer is 0 and not the 7 left by the call before. A host
  // cannot tell this 0 from a real one.
  EXPECT_EQ(AVM_PythonCommandInt(handle, "unrelated = 1"), 0);
  ASSERT_TRUE(AVM_PythonCommandBool(handle, "ret = True"));
  EXPECT_FALSE(AVM_PythonCommandBool(handle, "unrelated = 2"));

  char buffer[8] = "kept";
  // The failing statement returns the buffer itself, now empty: the old "kept" is gone, and the
  // reason is in the log.
  EXPECT_EQ(AVM_PythonCommandString(handle, "raise ValueError('no text')", buffer, sizeof buffer),
            buffer);
  EXPECT_STREQ(buffer, "");
  EXPECT_TRUE(log.saw("ValueError: no text"));
  EXPECT_FALSE(AVM_PythonCommandVoid(handle, "raise ValueError('void')"));
  EXPECT_FALSE(AVM_ExecutePython(handle, "this is not python"));
  // A ret that is not a number gives 0 instead of an error for the host.
  EXPECT_EQ(AVM_PythonCommandFloat(handle, "ret = 'text'"), 0.0f);
}

TEST_F(AvmHostTest, EveryTextCopiedIntoABufferIsTerminated) {
  const int handle = initialisedHandle();
  const struct {
    int length;
    const char* expected;
  } cases[] = {{16, "abcde"}, {6, "abcde"}, {5, "abcd"}, {4, "abc"}, {1, ""}};
  for (const auto& c : cases) {
    // One byte more than the longest length, so that buffer[c.length] can be read in every case.
    // It must still hold the x it was filled with.
    char buffer[17];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(AVM_PythonCommandString(handle, "ret = 'abcde'", buffer, c.length), buffer);
    EXPECT_STREQ(buffer, c.expected) << "buffer of " << c.length;
    EXPECT_EQ(buffer[c.length], 'x') << "written past a buffer of " << c.length;
  }
  // No room at all, or no buffer: nothing is written.
  char untouched[2] = {'y', 'y'};
  // With length 0 not even a terminator fits, so the buffer comes back as it was. A caller must
  // not read it as a string then.
  EXPECT_EQ(AVM_PythonCommandString(handle, "ret = 'abcde'", untouched, 0), untouched);
  EXPECT_EQ(untouched[0], 'y');
  EXPECT_EQ(AVM_PythonCommandString(handle, "ret = 'abcde'", nullptr, 4), nullptr);
}

TEST_F(AvmHostTest, NothingWaitsInThePollingQueues) {
  const int handle = handleWithSkeleton();
  ASSERT_NE(buildCharacter("bob", "three.sk"), nullptr);
  // By now a character has been created and a frame run, so creation and channel events have had
  // their chance to queue up. The polling calls still report nothing.
  AVM_Update(handle, 0.1);
  char name[16], other[16];
  float weight, blend;
  int level;
  EXPECT_FALSE(AVM_IsCharacterCreated(handle, name, sizeof name, other, sizeof other));
  EXPECT_FALSE(AVM_IsCharacterDeleted(handle, name, sizeof name));
  EXPECT_FALSE(AVM_IsCharacterChanged(handle, name, sizeof name));
  EXPECT_FALSE(AVM_IsVisemeSet(handle, name, sizeof name, other, sizeof other, &weight, &blend));
  EXPECT_FALSE(AVM_IsChannelSet(handle, name, sizeof name, other, sizeof other, &weight));
  // Here the handle does not exist either, and the answer is the same false.
  EXPECT_FALSE(AVM_IsLogMessageWaiting(99, name, sizeof name, &level));
}

}  // namespace
