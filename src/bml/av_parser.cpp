/*
 * Turns a sentence into a tree of AvParseNode by driving a chart parser. initialize must succeed
 * first: it passes on the arguments, reads the parameters and loads the model. parse then reads
 * the sentence, builds a chart, drops repeated parses and converts the result, turning exceptions
 * into log lines. A tree from parse belongs to the caller, while one from parseHeld stays in the
 * parser's list until cleanUpHeld or the parser's end.
 */
#include "bml/av_parser.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <sstream>

#include "bml/av_parse_node.h"
#include "bml/chart_parser_stub.h"
#include "gm/gm_number_text.h"
#include "gm/kcom_log.h"
#include "scene/av_scene.h"

namespace {

// Depth first with an explicit stack: a tree as deep as a long sentence cannot exhaust the
// call stack.
AvParseNode* convertTree(const ChartParseTree& top) {
  auto* root = new AvParseNode;
  std::vector<std::pair<const ChartParseTree*, AvParseNode*>> pending{{&top, root}};
  while (!pending.empty()) {
    const ChartParseTree* from = pending.back().first;
    AvParseNode* to = pending.back().second;
    pending.pop_back();
    if (!from->word.empty()) {
      to->setWord(from->word);
      to->setTerm(from->label);
      continue;
    }
    // The blank is added even when the secondary label is empty, so "NP" alone gives the term "NP
    // " with a trailing blank.
    to->setTerm(from->label + " " + from->secondaryLabel);
    // Children are attached here in sentence order, so the stack order below decides only which
    // node is filled first, not the shape of the tree.
    std::vector<AvParseNode*> children(from->children.size());
    for (AvParseNode*& node : children) {
      node = new AvParseNode;
      to->addChild(node);
    }
    for (size_t i = from->children.size(); i-- > 0;)
      pending.emplace_back(&from->children[i], children[i]);
  }
  return root;
}

}  // namespace

AvParser::AvParser() : AvParser(std::make_unique<ChartParserStub>()) {}

AvParser::AvParser(std::unique_ptr<ChartParser> chartParser)
    : _chartParser(std::move(chartParser)) {}

AvParser::~AvParser() = default;

void AvParser::initialize(const std::string& first, const std::string& second) {
  const std::vector<std::string> arguments = {"", first, second};
  LOG("starting Charniak parser..");
  if (!_chartParser) return;
  try {
    // The flag is set after all three calls have returned; an exception from one of them leaves it
    // as it was.
    _chartParser->readArguments(arguments);
    _chartParser->readParameters(_parameters);
    _chartParser->initialize(_chartParser->modelDirectory());
    _initialized = true;
  } catch (const std::exception& error) {
    // The parser's own fatal errors would end the host's process.
    LOG("error: %s", error.what());
  } catch (...) {
    LOG("error: the natural language parser failed to start");
  }
}

AvParseNode* AvParser::parse(const std::string& sentence) {
  if (!_initialized) {
    LOG("Cannot parse until parser has been initialized.");
    return nullptr;
  }
  LOG("parser ready");
  try {
    return parseSentence(sentence);
  } catch (const ChartParserFatalError& error) {
    LOG("error: %s", error.what());
  } catch (...) {
    LOG("Error: parsing error from natural language parser");
  }
  return nullptr;
}

AvParseNode* AvParser::parseSentence(const std::string& text) {
  std::istringstream input(text);
  ChartSentence sentence;
  if (!_chartParser->readSentence(input, sentence)) return nullptr;
  const size_t words = sentence.words.size();
  // A negative limit counts as 0, since the cast to size_t would otherwise make it a huge number
  // that lets every length through.
  if (words == 0 || words > size_t(std::max(_parameters.maxSentenceLength, 0))) return nullptr;
  if (_parameters.selectsSentence && !_parameters.selectsSentence(sentence.words)) return nullptr;
  std::unique_ptr<ChartParserChart> chart = _chartParser->makeChart(sentence);
  if (!chart) return nullptr;
  try {
    chart->parse();
  } catch (const ChartParserFatalError&) {
    // Passed on so that parse logs the error's own text; other exceptions end here with a fixed
    // message.
    throw;
  } catch (...) {
    LOG("Error: parsing error from natural language parser");
    return nullptr;
  }
  if (!chart->parseFound()) {
    if (!_parameters.silent) {
      std::cerr << "Parse failed" << std::endl;
      std::string line;
      for (size_t i = 0; i < words; ++i) line += (i ? " " : "") + sentence.words[i];
      std::cerr << line << std::endl;
    }
    return nullptr;
  }
  std::vector<ChartParse> parses = chart->bestParses(_parameters.numParses);
  std::vector<const ChartParse*> kept;
  // Keeps the first of equal trees. The pointers refer into parses, which must not change while
  // kept is in use.
  for (const ChartParse& parse : parses) {
    bool duplicate = false;
    for (const ChartParse* earlier : kept) duplicate = duplicate || earlier->tree == parse.tree;
    if (!duplicate) kept.push_back(&parse);
  }
  if (_parameters.numParses > 1) {
    std::cout << kept.size() << "\t" << sentence.name << "\n";
    // About 9.23 is taken off per word: 10 words at a log probability of -50 print as -142.288.
    const double perWord = std::log2(600.0);
    for (const ChartParse* parse : kept) {
      char line[64];
      gm_snprintf(line, sizeof line, "%g", parse->logProbability - double(words) * perWord);
      std::cout << line << "\n";
    }
    std::cout.flush();
  }
  std::unique_ptr<AvParseNode> result;
  // Each reset frees the tree converted before it, so the last kept parse is the one returned, and
  // null when there are no parses.
  for (const ChartParse* parse : kept) result.reset(convertTree(parse->tree));
  return result.release();
}

void AvParser::cleanUp(AvParseNode* tree) { delete tree; }

AvParseNode* AvParser::parseHeld(const std::string& sentence) {
  AvParseNode* tree = parse(sentence);
  if (tree) _held.emplace_back(tree);
  return tree;
}

// Compares addresses of held roots without reading through the given pointer.
bool AvParser::cleanUpHeld(AvParseNode* tree) {
  for (auto it = _held.begin(); it != _held.end(); ++it) {
    if (it->get() == tree) {
      _held.erase(it);
      return true;
    }
  }
  return false;
}

void AvParser::installInScene(AvScene& scene) {
  // A parser already in the slot stays, with its initialised state and its held trees.
  if (!scene.getParser()) scene.setParser(new AvParser);
}

void AvParser::uninstallFromScene(AvScene& scene) { delete scene.getParser(); }
