#pragma once

#include <memory>
#include <string>
#include <vector>

#include "avatera_export.h"
#include "bml/chart_parser.h"
#include "gm/av_referable.h"

class AvParseNode;
class AvScene;

// The scene's sentence parser: parses one sentence at a time through a chart parser and turns
// its best parse into a tree of AvParseNode. Nothing that goes wrong in the chart parser,
// including what would end its process, leaves parse: it is a log line and a null tree.
class AVATERA_API AvParser : public AvReferable {
 public:
  // Over the built-in stub parser, or over the given one (tests, another parser).
  AvParser();
  explicit AvParser(std::unique_ptr<ChartParser> chartParser);
  AvParser(const AvParser&) = delete;
  AvParser& operator=(const AvParser&) = delete;
  ~AvParser();

  // Starts the chart parser with the arguments first and second (options, and the model folder
  // as the first that is no option). Initialised from then on, unless the chart parser failed.
  void initialize(const std::string& first, const std::string& second);
  bool isInitialized() const { return _initialized; }
  // The tree of the sentence (words between "<s>" and "</s>"), which the caller owns and
  // passes to cleanUp; null when there is none or parsing failed.
  AvParseNode* parse(const std::string& sentence);
  void cleanUp(AvParseNode* tree);

  // For scripts: trees the parser keeps until cleanUpHeld or its own end, so that a script that
  // passes a tree twice, or a node inside one, frees nothing twice.
  AvParseNode* parseHeld(const std::string& sentence);
  // False, nothing freed, for a tree the parser does not hold.
  bool cleanUpHeld(AvParseNode* tree);

  const ChartParserParameters& parameters() const { return _parameters; }

  // The scene's parser in its slot, which lives across resets.
  static void installInScene(AvScene& scene);
  static void uninstallFromScene(AvScene& scene);

 private:
  AvParseNode* parseSentence(const std::string& sentence);

  std::unique_ptr<ChartParser> _chartParser;
  ChartParserParameters _parameters;
  bool _initialized = false;
  std::vector<std::unique_ptr<AvParseNode>> _held;
};
