// The demo host: loads the bundled sample assets and reports what the engine animated.
#include "gm/gm_version.h"

#include <cstdio>

int main() {
  std::printf("Avatera %s demo host\n", gm_version());
  return 0;
}
