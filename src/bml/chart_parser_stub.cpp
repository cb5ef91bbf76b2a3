/*
 * Turns sentences into flat parse trees with no grammar model behind them. Arguments are split
 * into options and a model folder, the options are then laid over the caller's parameters, and
 * each sentence cut out of the input stream can be handed to a chart. A chart yields nothing until
 * its parse step has run.
 */
#include "bml/chart_parser_stub.h"

#include <istream>
#include <string>

#include "gm/gm_number_text.h"

namespace {

class StubChart : public ChartParserChart {
 public:
  explicit StubChart(const ChartSentence& sentence) : _sentence(sentence) {}
  void parse() override { _found = !_sentence.words.empty(); }
  bool parseFound() const override { return _found; }
  std::vector<ChartParse> bestParses(int count) override {
    std::vector<ChartParse> parses;
    // One tree is all there is, so a larger count still gives one; its log probability keeps the
    // default 0.0, which is probability 1.
    if (!_found || count < 1) return parses;
    ChartParse parse;
    parse.tree.label = "S";
    parse.tree.children.reserve(_sentence.words.size());
    for (const std::string& word : _sentence.words) {
      ChartParseTree leaf;
      leaf.word = word;
      leaf.label = "X";
      parse.tree.children.push_back(std::move(leaf));
    }
    parses.push_back(std::move(parse));
    return parses;
  }

 private:
  // Held by reference: the caller's sentence must outlive the chart, and reading the next sentence
  // into the same object changes the words seen here.
  const ChartSentence& _sentence;
  bool _found = false;
};

// The number after an option's letter, when it is one.
bool optionNumber(const std::string& option, int& value) {
  if (option.size() < 3) return false;
  double number = 0.0;
  const char* text = option.c_str() + 2;
  const char* end = gm_read_number(text, number);
  // The whole rest of the option must be a number from 1 to 1,000,000: "-N5" gives 5, "-N2.7" is
  // cut to 2, and "-N5x" is refused, leaving the setting as it was.
  if (end == text || *end != '\0' || number < 1.0 || number > 1e6) return false;
  value = int(number);
  return true;
}

}  // namespace

void ChartParserStub::readArguments(const std::vector<std::string>& arguments) {
  _options.clear();
  _modelDirectory.clear();
  for (size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (!argument.empty() && argument[0] == '-')
      _options.push_back(argument);
    else if (_modelDirectory.empty() && !argument.empty())
      _modelDirectory = argument;
  }
}

void ChartParserStub::readParameters(ChartParserParameters& parameters) {
  for (const std::string& option : _options) {
    int value = 0;
    if (option.compare(0, 2, "-N") == 0 && optionNumber(option, value)) parameters.numParses = value;
    if (option.compare(0, 2, "-l") == 0 && optionNumber(option, value))
      parameters.maxSentenceLength = value;
    if (option == "-s") parameters.silent = true;
  }
}

void ChartParserStub::initialize(const std::string& /*modelDirectory*/) {}

bool ChartParserStub::readSentence(std::istream& input, ChartSentence& sentence) {
  sentence.words.clear();
  std::string word;
  bool started = false;
  while (input >> word) {
    if (!started) {
      started = word == "<s>";
      continue;
    }
    if (word == "</s>") {
      sentence.name = std::to_string(++_sentences);
      return true;
    }
    sentence.words.push_back(word);
  }
  // Input ended before "</s>", so the words of the unfinished sentence are dropped.
  sentence.words.clear();
  return false;
}

std::unique_ptr<ChartParserChart> ChartParserStub::makeChart(const ChartSentence& sentence) {
  return std::make_unique<StubChart>(sentence);
}
