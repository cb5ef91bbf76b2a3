#include "render/avm_texture.h"

#include <cstring>

#include "gm/kcom_log.h"

#include <stb/stb_image.h>

bool AvmTexture::loadImage(const std::string& path) {
  int width = 0, height = 0, channels = 0;
  stbi_set_flip_vertically_on_load(0);
  unsigned char* data = stbi_load(path.c_str(), &width, &height, &channels, 0);
  if (!data) {
    LOG("WARNING: AvmTexture: cannot read the image '%s' of texture '%s': %s", path.c_str(), _name.c_str(),
        stbi_failure_reason());
    return false;
  }
  const size_t row = size_t(width) * size_t(channels);
  _pixels.assign(data, data + row * size_t(height));
  stbi_image_free(data);
  _width = width;
  _height = height;
  _channels = channels;
  // OpenGL takes the bottom row first.
  for (int r = 0; r < height / 2; r++) {
    unsigned char* a = _pixels.data() + size_t(r) * row;
    unsigned char* b = _pixels.data() + size_t(height - 1 - r) * row;
    for (size_t i = 0; i < row; i++) std::swap(a[i], b[i]);
  }
  return true;
}
