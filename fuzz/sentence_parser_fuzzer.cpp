// Any text to the sentence parser over the built-in stub: the sentence reader reads outside
// text, and the tree is walked and freed. The first byte picks the options the parser starts
// with (parses, longest sentence, silent).
#include <string>

#include "bml/av_parse_node.h"
#include "bml/av_parser.h"
#include "fuzz_support.h"

namespace {

size_t countNodes(const AvParseNode* node) {
  size_t count = 1;
  for (int i = 0; i < node->getNumChildren(); ++i) count += countNodes(node->getChild(i));
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const char* const kOptions[] = {"", "-N3", "-l5", "-s"};
  const std::string text = fuzzText(data + 1, size - 1);
  AvParser parser;
  parser.initialize(kOptions[data[0] & 3], "models");
  AvParseNode* tree = parser.parse(text);
  // Every node is reached (the stub's trees are two levels deep, so recursion is safe here).
  volatile size_t nodes = tree ? countNodes(tree) : 0;
  (void)nodes;
  parser.cleanUp(tree);
  return 0;
}
