#include "gm/gm_version.h"

#include <gtest/gtest.h>

// The version the project declares to CMake, which the library must report.
TEST(GmVersion, IsTheProjectsDeclaredVersion) { EXPECT_STREQ(gm_version(), AVATERA_DECLARED_VERSION); }
