// Links the layer archives instead of the shared library, installs the layers as the library
// does, and prints the managers its scene gets, for the host test to compare with its own.
#include <cstdio>

#include "avatera_layers.h"
#include "scene_managers.h"

int main() {
  avateraInstallLayers<AvLayer::Api>();
  std::fputs(describeSceneManagers(*AvScene::getScene()).c_str(), stdout);
  AvScene::destroyScene();
  return 0;
}
