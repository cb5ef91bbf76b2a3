/*
 * Checks a holder of shared text: equal texts share one stored string, which lives as long as a
 * holder does. The tests cover copying, self-assignment, attributes given their own name or
 * description again, and holders made and dropped on four threads at once.
 */
#include "gm/av_attribute_text.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gm/av_attribute.h"
#include "gm/av_attribute_info.h"
#include "gm/int_attribute.h"

namespace {

TEST(AvAttributeTextTest, EqualTextsShareOneStringThatLivesWhileAnyHolderDoes) {
  const std::string long_text = "A description long enough to live outside a string's own bytes.";
  auto first = std::make_unique<AvAttributeText>(long_text);
  const std::string equal = long_text;
  AvAttributeText second(equal);
  // Addresses are compared, not contents: both holders must refer to the very same string, though
  // they were built from separate ones.
  EXPECT_EQ(&first->str(), &second.str());
  EXPECT_NE(&AvAttributeText("another").str(), &second.str());
  AvAttributeText copy(second);
  AvAttributeText assigned;
  assigned = copy;
  AvAttributeText& self = assigned;
  assigned = self;
  copy = AvAttributeText(copy.str());  // the same text, taken from itself
  // From here on the string has to survive through the three remaining holders.
  first.reset();
  for (const AvAttributeText* text : {&second, &copy, &assigned}) EXPECT_EQ(text->str(), long_text);

  const AvAttributeText none;
  EXPECT_TRUE(none.empty());
  EXPECT_TRUE(AvAttributeText(std::string()).empty());
  EXPECT_EQ(none.str(), "");
  EXPECT_FALSE(second.empty());
}

// An attribute renamed to its own name, or given its own description again, keeps them.
TEST(AvAttributeTextTest, AnAttributeTakesItsOwnNameAndDescriptionAgain) {
  IntAttribute attribute("gestureRequest.gestureSpeedThreshold", 1, 0, 9);
  AvAttributeInfo* info = attribute.getAttributeInfo();
  info->setDescription("The speed threshold used to tell a moving hand.");
  attribute.setName(attribute.getName());
  info->setDescription(info->getDescription());
  EXPECT_EQ(attribute.getName(), "gestureRequest.gestureSpeedThreshold");
  EXPECT_EQ(info->getDescription(), "The speed threshold used to tell a moving hand.");
  IntAttribute* copy = static_cast<IntAttribute*>(attribute.copy());
  // Sharing a string must not let one attribute change another: the copy keeps the old name when
  // its source is renamed.
  attribute.setName("renamed");
  EXPECT_EQ(copy->getName(), "gestureRequest.gestureSpeedThreshold");
  delete copy;
}

// Attributes are made and dropped on several threads at once (scenes of their own).
TEST(AvAttributeTextTest, TextsMadeAndDroppedOnSeveralThreadsStayWhole) {
  std::vector<std::thread> threads;
  std::vector<int> wrong(4, 0);
  for (int t = 0; t < 4; t++) {
    threads.emplace_back([t, &wrong] {
      for (int i = 0; i < 2000; i++) {
        // The same seven texts go round in all four threads, so strings are shared and dropped
        // across threads time and again. Each thread counts in its own element of wrong, which is
        // read only after the joins.
        const std::string text = "shared text number " + std::to_string(i % 7);
        AvAttributeText held(text);
        AvAttributeText copy = held;
        if (copy.str() != text) ++wrong[size_t(t)];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

}  // namespace
