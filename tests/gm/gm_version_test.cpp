#include "gm/gm_version.h"

#include <gtest/gtest.h>

#include <cstdio>

TEST(GmVersion, IsThreeDottedNumbers) {
  const char* version = gm_version();
  int major = -1, minor = -1, patch = -1;
  ASSERT_EQ(std::sscanf(version, "%d.%d.%d", &major, &minor, &patch), 3);
  EXPECT_GE(major, 0);
}
