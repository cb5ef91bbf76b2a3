/*
 * Loads an image into memory and later turns it into a mipmapped GL texture. The steps are
 * separate because only the second needs a GL context: loadImage fills the pixels, size and
 * channel count, and buildTexture reads them. The pixels stay in memory after the build, and a
 * built texture is not built again.
 */
#include "render/avm_texture.h"

#include <GL/glew.h>
#include <GL/glu.h>

#include <cstring>

#include "gm/kcom_log.h"

#include <stb/stb_image.h>

bool AvmTexture::loadImage(const std::string& path) {
  int width = 0, height = 0, channels = 0;
  // This stb setting is global; if other code had left it on, the swap below would turn the image
  // back again.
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
    // With 5 rows, 0 swaps with 4 and 1 with 3, while row 2 stays.
    unsigned char* a = _pixels.data() + size_t(r) * row;
    unsigned char* b = _pixels.data() + size_t(height - 1 - r) * row;
    for (size_t i = 0; i < row; i++) std::swap(a[i], b[i]);
  }
  return true;
}

void printGLErrors(const char* where) {
  // Bounded: without a context some drivers report an error for ever.
  for (int i = 0; i < 32; i++) {
    const GLenum e = glGetError();
    if (e == GL_NO_ERROR) break;
    LOG("glError %s: %s\n", where, reinterpret_cast<const char*>(gluErrorString(e)));
  }
}

void AvmTexture::buildTexture() {
  if (_built || _pixels.empty() || _width <= 0 || _height <= 0) return;
  glEnable(GL_TEXTURE_2D);
  // Rows are packed without padding: 5 pixels of 3 channels take 15 bytes, where the default
  // alignment of 4 would step 16.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  GLuint id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  if (!glIsTexture(id)) printGLErrors("AvmTexture:100");
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  // One and two channels are luminance (with alpha) images.
  const GLenum format = _channels == 4 ? GL_RGBA : _channels == 3 ? GL_RGB : _channels == 2 ? GL_LUMINANCE_ALPHA : GL_LUMINANCE;
  gluBuild2DMipmaps(GL_TEXTURE_2D, _channels, _width, _height, format, GL_UNSIGNED_BYTE, _pixels.data());
  const GLclampf priority = 1.0f;
  glPrioritizeTextures(1, &id, &priority);
  glBindTexture(GL_TEXTURE_2D, 0);
  _id = id;
  _built = true;
}
