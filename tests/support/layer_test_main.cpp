// The main of every layer's test program: the layers up to the program's own are installed the
// way the shared library installs all of them, then the tests run.
#include <gtest/gtest.h>

#include "avatera_layers.h"

int main(int argc, char** argv) {
  avateraInstallLayers<AvLayer::AVATERA_TEST_LAYER>();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
