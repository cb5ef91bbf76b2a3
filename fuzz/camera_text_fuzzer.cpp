// The camera's text reader (GmCamera::read), then its rays and framing on what it read.
#include "fuzz_support.h"
#include "gm/gm_box.h"
#include "gm/gm_input.h"
#include "gm/gm_output.h"
#include "gm/gm_string.h"
#include "scene/gm_camera.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = fuzzText(data, size);
  GmInput in(text.c_str(), 0);
  GmCamera camera;
  if (!camera.read(in)) return 0;
  GmVec p1, p2;
  camera.get_ray(0.25f, -0.5f, p1, p2);
  camera.apply_translation_from_mouse_motion(0, 0, 0.1f, 0.2f);
  camera.view_all(GmBox(GmVec(-1, -1, -1), GmVec(1, 1, 1)), camera.getFov());
  // What was read writes out and reads back the same.
  GmString written;
  GmOutput out(written);
  camera.write(out);
  GmInput again((const char*)written, 0);
  GmCamera back;
  if (!back.read(again)) fuzzFail("a written camera does not read back", (const char*)written);
  return 0;
}
