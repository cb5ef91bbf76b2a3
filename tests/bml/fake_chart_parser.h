#pragma once

#include <istream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bml/chart_parser_stub.h"

// A chart parser whose charts give the parses a test sets: several, duplicates, none, or a
// throw (an ordinary failure, or one that would end the real parser's process). Arguments and
// sentences are read as the stub reads them.
class FakeChartParser : public ChartParser {
 public:
  struct Script {
    std::vector<ChartParse> parses;
    bool throwOnParse = false;
    bool fatalOnParse = false;
    bool fatalOnInitialize = false;
    int numParses = 0;  // above 0: replaces the parameter block's count
    std::vector<std::string> arguments;
    std::string initializedWith;
  };

  explicit FakeChartParser(std::shared_ptr<Script> script) : _script(std::move(script)) {}

  void readArguments(const std::vector<std::string>& arguments) override {
    _script->arguments = arguments;
    _reader.readArguments(arguments);
  }
  void readParameters(ChartParserParameters& parameters) override {
    _reader.readParameters(parameters);
    if (_script->numParses > 0) parameters.numParses = _script->numParses;
  }
  std::string modelDirectory() const override { return _reader.modelDirectory(); }
  void initialize(const std::string& directory) override {
    if (_script->fatalOnInitialize) throw ChartParserFatalError("cannot open terms.txt");
    _script->initializedWith = directory;
  }
  bool readSentence(std::istream& input, ChartSentence& sentence) override {
    return _reader.readSentence(input, sentence);
  }
  std::unique_ptr<ChartParserChart> makeChart(const ChartSentence&) override {
    return std::make_unique<Chart>(_script);
  }

 private:
  class Chart : public ChartParserChart {
   public:
    explicit Chart(std::shared_ptr<Script> script) : _script(std::move(script)) {}
    void parse() override {
      if (_script->fatalOnParse) throw ChartParserFatalError("out of chart memory");
      if (_script->throwOnParse) throw std::runtime_error("no edge");
    }
    bool parseFound() const override { return !_script->parses.empty(); }
    std::vector<ChartParse> bestParses(int count) override {
      std::vector<ChartParse> best = _script->parses;
      if (int(best.size()) > count) best.resize(size_t(count));
      return best;
    }

   private:
    std::shared_ptr<Script> _script;
  };

  std::shared_ptr<Script> _script;
  ChartParserStub _reader;
};
