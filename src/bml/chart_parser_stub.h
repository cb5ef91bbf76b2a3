#pragma once

#include <string>
#include <vector>

#include "avatera_export.h"
#include "bml/chart_parser.h"

// The built-in chart parser, so that scripts parse without model files: arguments beginning
// with '-' are options ("-N<count>" parses, "-l<length>" the longest sentence, "-s" silent),
// the first other one the model folder, which is not read. Every sentence gets one parse: a root
// of category "S" (no secondary label) over one leaf of category "X" per word.
class AVATERA_API ChartParserStub : public ChartParser {
 public:
  void readArguments(const std::vector<std::string>& arguments) override;
  void readParameters(ChartParserParameters& parameters) override;
  std::string modelDirectory() const override { return _modelDirectory; }
  void initialize(const std::string& modelDirectory) override;
  // Words are separated by white space; the sentence starts after the first "<s>" and ends at
  // the next "</s>". Without both markers there is no sentence.
  bool readSentence(std::istream& input, ChartSentence& sentence) override;
  std::unique_ptr<ChartParserChart> makeChart(const ChartSentence& sentence) override;

 private:
  std::vector<std::string> _options;
  std::string _modelDirectory;
  int _sentences = 0;
};
