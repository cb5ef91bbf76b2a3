#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "avatera_export.h"

// What the sentence parser front end needs of a statistical chart parser, which is a platform
// of its own with its own model files. The front end owns one implementation; the engine
// builds in only ChartParserStub. A parser reports what would end its process (its fatal
// errors) by throwing ChartParserFatalError, which the front end turns into a log line.

struct AVATERA_API ChartParserFatalError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The parser's settings, filled from its arguments.
struct AVATERA_API ChartParserParameters {
  int maxSentenceLength = 100;
  // How many of the best parses to give back.
  int numParses = 1;
  // Nothing written to the standard streams about failed parses.
  bool silent = false;
  // Which sentences are parsed at all; empty selects every one.
  std::function<bool(const std::vector<std::string>& words)> selectsSentence;
};

// One sentence as the parser read it: the words between "<s>" and "</s>".
struct AVATERA_API ChartSentence {
  std::string name;
  std::vector<std::string> words;
};

// One node of a parse: a leaf has a word; every node has a category label, and may have a
// secondary label (empty when none).
struct AVATERA_API ChartParseTree {
  std::string word;
  std::string label;
  std::string secondaryLabel;
  std::vector<ChartParseTree> children;

  bool operator==(const ChartParseTree& other) const {
    return word == other.word && label == other.label &&
           secondaryLabel == other.secondaryLabel && children == other.children;
  }
};

struct AVATERA_API ChartParse {
  ChartParseTree tree;
  // Natural logarithm.
  double logProbability = 0.0;
};

// The chart built for one sentence.
class AVATERA_API ChartParserChart {
 public:
  virtual ~ChartParserChart() = default;
  // May throw (std::exception) when the parser fails on the sentence.
  virtual void parse() = 0;
  virtual bool parseFound() const = 0;
  // At most count parses, best first.
  virtual std::vector<ChartParse> bestParses(int count) = 0;
};

class AVATERA_API ChartParser {
 public:
  virtual ~ChartParser() = default;
  // The argument vector as a command line gives it, the program name first.
  virtual void readArguments(const std::vector<std::string>& arguments) = 0;
  // The settings the arguments give, over the defaults in parameters.
  virtual void readParameters(ChartParserParameters& parameters) = 0;
  // The first argument after the program name that is no option.
  virtual std::string modelDirectory() const = 0;
  // Loads the model files; sentences can be parsed afterwards.
  virtual void initialize(const std::string& modelDirectory) = 0;
  // The next sentence of the input; false when there is none.
  virtual bool readSentence(std::istream& input, ChartSentence& sentence) = 0;
  // A chart for the sentence, made the parser's current one.
  virtual std::unique_ptr<ChartParserChart> makeChart(const ChartSentence& sentence) = 0;
};
