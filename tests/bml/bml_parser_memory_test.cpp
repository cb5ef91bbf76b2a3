#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/util/PlatformUtils.hpp>

#include "bml/bml_parser_memory.h"
#include "gm/xml_utils.h"

namespace {

TEST(BmlParserMemoryTest, FreedBlocksComeBackForTheirSizeUpToTheBound) {
  BML::BmlParserMemory memory;
  // Each block is usable over its whole size and aligned as the heap aligns.
  std::vector<void*> blocks;
  for (size_t size : {size_t(0), size_t(1), size_t(16), size_t(17), size_t(512), size_t(513),
                      size_t(40000), BML::BmlParserMemory::kLargestKept}) {
    void* p = memory.allocate(size);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % alignof(std::max_align_t), 0u) << size;
    std::memset(p, 0x5a, size);
    blocks.push_back(p);
  }
  void* small = blocks[3];
  for (void* p : blocks) memory.deallocate(p);
  EXPECT_GT(memory.keptBytes(), 0u);
  // A size of the same class reuses the block.
  EXPECT_EQ(memory.allocate(20), small);
  memory.deallocate(small);

  // Above the largest kept size a block goes back to the heap at once.
  const size_t kept = memory.keptBytes();
  memory.deallocate(memory.allocate(BML::BmlParserMemory::kLargestKept + 1));
  EXPECT_EQ(memory.keptBytes(), kept);
  // What waits never passes the bound.
  std::vector<void*> many;
  for (int k = 0; k < 8; k++) many.push_back(memory.allocate(BML::BmlParserMemory::kLargestKept));
  for (void* p : many) memory.deallocate(p);
  EXPECT_LE(memory.keptBytes(), BML::BmlParserMemory::kKeptBytes);
  memory.deallocate(nullptr);
}

TEST(BmlParserMemoryTest, AParserOnItParsesDocumentAfterDocument) {
  if (!xercesc::XMLPlatformUtils::fgMemoryManager) xercesc::XMLPlatformUtils::Initialize();
  BML::BmlParserMemory memory;
  {
    xercesc::XercesDOMParser parser(nullptr, &memory);
    for (int k = 0; k < 3; k++) {
      const std::string text = "<act><bml><head id=\"h" + std::to_string(k) + "\"/></bml></act>";
      xercesc::DOMDocument* doc = xml_utils::parseMessageXmlText(&parser, text.c_str());
      ASSERT_TRUE(doc);
      xercesc::DOMElement* root = doc->getDocumentElement();
      ASSERT_TRUE(root);
      std::string out;
      xml_utils::xml_node_to_string(root, out);
      EXPECT_NE(out.find("h" + std::to_string(k)), std::string::npos) << out;
      parser.resetDocumentPool();
      // The second parse on finds the first one's blocks waiting.
      if (k > 0) { EXPECT_GT(memory.keptBytes(), 0u); }
    }
    EXPECT_FALSE(xml_utils::parseMessageXmlText(&parser, "<act><bml></act>"));
  }
}

}  // namespace
