// The sentence parser: sentences into trees of words and categories through the built-in stub
// and a fake chart parser, and nothing that goes wrong in the chart parser leaving parse.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../gm/av_test_log_capture.h"
#include "bml/av_parse_node.h"
#include "bml/av_parser.h"
#include "fake_chart_parser.h"

namespace {

// Builds a marked sentence of the given length: 2 gives "<s> w0 w1 </s>".
std::string sentenceOf(int words) {
  std::string text = "<s>";
  for (int i = 0; i < words; ++i) text += " w" + std::to_string(i);
  return text + " </s>";
}

bool logged(const AvTestLogCapture& log, const std::string& text) {
  // A part of a line is enough, so callers can leave out the line break that log lines may end in.
  for (const std::string& line : log.lines)
    if (line.find(text) != std::string::npos) return true;
  return false;
}

// Every leaf has a word and answers false; every inner node answers true, its term ending in
// the blank and the secondary label.
void expectWellFormed(const AvParseNode* node, const std::string& secondary) {
  // A node with neither children nor a word is not taken for a leaf; it falls through to the
  // checks for inner nodes.
  if (node->getNumChildren() == 0 && !node->getWord().empty()) {
    EXPECT_FALSE(node->isTerminal());
    return;
  }
  EXPECT_TRUE(node->isTerminal());
  EXPECT_TRUE(node->getWord().empty());
  const std::string tail = " " + secondary;
  // The length comes first: for a term shorter than the tail the unsigned subtraction would wrap,
  // and substr would throw.
  ASSERT_GE(node->getTerm().size(), tail.size());
  EXPECT_EQ(node->getTerm().substr(node->getTerm().size() - tail.size()), tail);
  // The same label is expected all the way down, so this suits only trees whose inner nodes share
  // one secondary label.
  for (int i = 0; i < node->getNumChildren(); ++i) expectWellFormed(node->getChild(i), secondary);
}

TEST(AvParser, TheStubGivesOneLeafPerWordUnderS) {
  AvTestLogCapture log;
  AvParser parser;
  // Before initialize, parse logs the reason and returns null.
  EXPECT_EQ(parser.parse("<s> the cat </s>"), nullptr);
  EXPECT_TRUE(logged(log, "Cannot parse until parser has been initialized."));
  EXPECT_FALSE(parser.isInitialized());

  parser.initialize("", "models");
  EXPECT_TRUE(parser.isInitialized());
  EXPECT_TRUE(logged(log, "starting Charniak parser.."));
  // The caller owns the tree that parse returns, and deleting the root frees the nodes below it.
  std::unique_ptr<AvParseNode> tree(parser.parse("<s> the cat sat </s>"));
  ASSERT_NE(tree, nullptr);
  // The category, a blank and an empty secondary label.
  EXPECT_EQ(tree->getTerm(), "S ");
  ASSERT_EQ(tree->getNumChildren(), 3);
  const char* const words[] = {"the", "cat", "sat"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(tree->getChild(i)->getWord(), words[i]);
    EXPECT_EQ(tree->getChild(i)->getTerm(), "X");
  }
  expectWellFormed(tree.get(), "");
  EXPECT_EQ(tree->getChild(-1), nullptr);
  EXPECT_EQ(tree->getChild(tree->getNumChildren()), nullptr);

  struct Row {
    std::string text;
    bool tree;
  };
  // A tree needs both marks with at least one word between them. Text outside the first marked
  // sentence is ignored, and the limit is inclusive: 100 words pass, 101 do not.
  for (const Row& row : std::vector<Row>{{"the cat sat", false},
                                         {"<s> </s>", false},
                                         {"<s> no end", false},
                                         {"before <s> a b </s> after <s> c </s>", true},
                                         {sentenceOf(100), true},
                                         {sentenceOf(101), false}}) {
    SCOPED_TRACE(row.text.substr(0, 40));
    log.lines.clear();
    AvParseNode* result = parser.parse(row.text);
    EXPECT_EQ(result != nullptr, row.tree);
    // The refusals say nothing beyond the parser's readiness.
    if (!row.tree) { EXPECT_EQ(log.lines, std::vector<std::string>{"parser ready\n"}); }
    // Called for refused rows as well, since cleanUp takes null.
    parser.cleanUp(result);
  }
  parser.cleanUp(nullptr);
}

TEST(AvParser, OptionsAndTheModelFolderReachTheChartParser) {
  // The parser takes ownership of the fake, so the script is shared: the test can still steer the
  // fake and read what reached it.
  auto script = std::make_shared<FakeChartParser::Script>();
  script->parses.push_back({{"", "NP", "", {{"dogs", "NNS", "", {}}}}, -1.0});
  AvParser parser(std::make_unique<FakeChartParser>(script));
  parser.initialize("-l2", "/data/models");
  EXPECT_EQ(script->arguments, (std::vector<std::string>{"", "-l2", "/data/models"}));
  EXPECT_EQ(script->initializedWith, "/data/models");
  // "-l2" lowers the limit to two words, so "dogs bark" gives a tree and "dogs bark loudly" is
  // refused.
  EXPECT_EQ(parser.parameters().maxSentenceLength, 2);
  std::unique_ptr<AvParseNode> two(parser.parse("<s> dogs bark </s>"));
  EXPECT_NE(two, nullptr);
  EXPECT_EQ(parser.parse("<s> dogs bark loudly </s>"), nullptr);
}

TEST(AvParser, FailuresOfTheChartParserAreLoggedAndGiveNoTree) {
  auto script = std::make_shared<FakeChartParser::Script>();
  AvTestLogCapture log;
  AvParser parser(std::make_unique<FakeChartParser>(script));
  parser.initialize("", "models");

  script->throwOnParse = true;
  EXPECT_EQ(parser.parse("<s> a b </s>"), nullptr);
  EXPECT_TRUE(logged(log, "Error: parsing error from natural language parser"));

  // What would end the real parser's process ends only this parse.
  script->throwOnParse = false;
  script->fatalOnParse = true;
  log.lines.clear();
  EXPECT_EQ(parser.parse("<s> a b </s>"), nullptr);
  EXPECT_TRUE(logged(log, "error: out of chart memory"));
  // A failed parse leaves the parser ready for the next sentence.
  EXPECT_TRUE(parser.isInitialized());

  // No parse: the sentence on standard error, unless silent.
  script->fatalOnParse = false;
  testing::internal::CaptureStderr();
  // The script holds no parses here. The sentence is printed without its marks.
  EXPECT_EQ(parser.parse("<s> a b </s>"), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Parse failed\na b\n");

  auto silentScript = std::make_shared<FakeChartParser::Script>();
  AvParser silent(std::make_unique<FakeChartParser>(silentScript));
  // With "-s" the same empty result prints nothing.
  silent.initialize("-s", "models");
  testing::internal::CaptureStderr();
  EXPECT_EQ(silent.parse("<s> a b </s>"), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  auto broken = std::make_shared<FakeChartParser::Script>();
  broken->fatalOnInitialize = true;
  AvParser unstarted(std::make_unique<FakeChartParser>(broken));
  log.lines.clear();
  // A failure while starting is caught and logged too, and the parser stays uninitialized.
  unstarted.initialize("", "models");
  EXPECT_TRUE(logged(log, "error: cannot open terms.txt"));
  EXPECT_FALSE(unstarted.isInitialized());
}

TEST(AvParser, SeveralParsesDropDuplicatesAndTheLastIsKept) {
  // The two trees differ in shape and in the category of "flies", VBZ here and NNS in the second,
  // which shows below which one was kept.
  const ChartParseTree first{"", "S1", "", {{"", "NP", "SBJ", {{"time", "NN", "", {}}}},
                                             {"flies", "VBZ", "", {}}}};
  const ChartParseTree second{"", "S1", "", {{"time", "NN", "", {}}, {"flies", "NNS", "", {}}}};
  auto script = std::make_shared<FakeChartParser::Script>();
  script->numParses = 3;
  // The repeated tree has another probability, so duplicates must be told by the tree alone.
  script->parses = {{first, -10.0}, {first, -10.5}, {second, -12.0}};
  AvParser parser(std::make_unique<FakeChartParser>(script));
  parser.initialize("", "models");
  testing::internal::CaptureStdout();
  std::unique_ptr<AvParseNode> tree(parser.parse("<s> time flies </s>"));
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_NE(tree, nullptr);
  // The second collected parse; the duplicate was dropped.
  ASSERT_EQ(tree->getNumChildren(), 2);
  EXPECT_EQ(tree->getChild(1)->getTerm(), "NNS");
  // The count and sentence name, then each log probability less 2 words of log2(600).
  EXPECT_EQ(out, "2\t1\n-28.4576\n-30.4576\n");

  // A duplicate of the only other parse: one tree, the first.
  script->numParses = 2;
  script->parses = {{first, -10.0}, {first, -11.0}};
  testing::internal::CaptureStdout();
  std::unique_ptr<AvParseNode> one(parser.parse("<s> time flies </s>"));
  // The text is not needed, but the capture must end before the next one can begin.
  testing::internal::GetCapturedStdout();
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->getTerm(), "S1 ");
  ASSERT_EQ(one->getNumChildren(), 2);
  EXPECT_EQ(one->getChild(0)->getTerm(), "NP SBJ");
  EXPECT_EQ(one->getChild(0)->getChild(0)->getWord(), "time");
  // Starts at the NP because the root has no secondary label and would fail the check for "SBJ".
  expectWellFormed(one->getChild(0), "SBJ");

  // Held for a script: given back once, and a node inside, or a second time, frees nothing.
  testing::internal::CaptureStdout();
  AvParseNode* held = parser.parseHeld("<s> time flies </s>");
  ASSERT_NE(held, nullptr);
  EXPECT_FALSE(parser.cleanUpHeld(held->getChild(0)));
  EXPECT_TRUE(parser.cleanUpHeld(held));
  // The pointer is already freed here, so it may be compared with the held trees but not read
  // through.
  EXPECT_FALSE(parser.cleanUpHeld(held));
  EXPECT_NE(parser.parseHeld("<s> left for the parser's end </s>"), nullptr);
  testing::internal::GetCapturedStdout();
}

TEST(AvParseNode, ADeepTreeIsFreedWithoutRecursion) {
  auto* root = new AvParseNode;
  AvParseNode* node = root;
  // Each node is the only child of the one before, 200000 levels deep. A destructor calling itself
  // for each level could run out of stack.
  for (int i = 0; i < 200000; ++i) {
    auto* child = new AvParseNode;
    node->addChild(child);
    node = child;
  }
  node->setWord("leaf");
  // Only the root is deleted, as each node owns its children.
  delete root;
}

}  // namespace
