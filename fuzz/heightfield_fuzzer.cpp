// The terrain's PPM reader, then a few height queries and a change of placement.
#include "fuzz_support.h"
#include "world/heightfield.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Heightfield terrain;
  if (!terrain.loadFromText(fuzzText(data, size))) return 0;
  float normal[3];
  for (float x : {-1.0f, 0.0f, 37.5f, 99.9f}) terrain.get_elevation(x, x * 0.5f, normal);
  terrain.set_scale(10.0f, 1.0f, 0.0f);
  terrain.set_auto_origin();
  terrain.get_elevation(0.0f, 0.0f, normal);
  return 0;
}
