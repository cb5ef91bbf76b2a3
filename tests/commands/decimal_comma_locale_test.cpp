// Command text under a host locale whose decimal mark is a comma: .seq times, argument numbers
// and the scene time that "echo" writes read and write as in the "C" locale.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "av_command_test_fixture.h"
#include "commands/gm_arg_buffer.h"
#include "commands/gm_arg_number.h"
#include "commands/gm_cmd_seq.h"
#include "gm/decimal_comma_locale.h"

namespace {

class DecimalCommaCommandTest : public AvCommandTest {};

TEST_F(DecimalCommaCommandTest, SequenceTimesArgumentsAndEcho) {
  DecimalCommaLocale locale;
  if (!locale.active()) GTEST_SKIP() << locale.why();

  gmCmdSeq seq;
  FILE* file = std::tmpfile();
  const char text[] = "0.5 rec half\n1.25 rec later\n2e-1 rec early\n";
  std::fwrite(text, 1, sizeof text - 1, file);
  std::rewind(file);
  ASSERT_EQ(seq.read_file(file), 0);
  std::fclose(file);
  seq.reset();
  const gmCmdSeq::event_t* e = seq.next();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->time, 0.2f);
  EXPECT_EQ(seq.last_time(), 1.25f);
  FILE* printed = std::tmpfile();
  seq.print(printed);
  std::rewind(printed);
  char line[64] = {0};
  ASSERT_NE(std::fgets(line, sizeof line, printed), nullptr);
  std::fclose(printed);
  EXPECT_STREQ(line, "0.200000  rec early\n");

  gmArgBuffer args("1.5 -2.25 0.125 7");
  EXPECT_EQ(args.read_float(), 1.5f);
  EXPECT_EQ(args.read_double(), -2.25);
  float f = 0;
  EXPECT_TRUE(gmParseArgFloat(args.read_token(), f));
  EXPECT_EQ(f, 0.125f);
  EXPECT_EQ(args.read_int(), 7);

  scene->getSimulationManager()->setTime(2.5);
  log->lines.clear();
  EXPECT_EQ(manager->execute("echo t=$time"), 0);
  ASSERT_EQ(log->lines.size(), 1u);
  EXPECT_EQ(log->lines[0], "t=2.5 \n");
}

}  // namespace
