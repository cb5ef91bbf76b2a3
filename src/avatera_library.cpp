// The shared library's own translation unit; all other code comes from the layers.
#include "avatera_layers.h"

namespace {

// Loading the library installs every layer, so that a host needs no call of its own. This is
// the library's own object file, always linked, unlike the members of the layer archives.
const bool g_layersInstalled = (avateraInstallLayers<AvLayer::Api>(), true);

}  // namespace
