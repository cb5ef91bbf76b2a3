#pragma once

#include <string>
#include <vector>

#include "avatera_export.h"

// A texture image registered by name: its pixels as loaded (rows bottom first, as OpenGL takes
// them) and, once a viewer has built it in its GL context, the GL texture's id.
// Logs each pending GL error with the place it was noticed.
AVATERA_API void printGLErrors(const char* where);

class AVATERA_API AvmTexture {
 public:
  explicit AvmTexture(const std::string& name) : _name(name) {}

  // Reads the image with the file's own channel count and turns it upside down; a file that
  // cannot be read leaves the texture without pixels (and logs why).
  bool loadImage(const std::string& path);

  // Makes the GL texture, with mipmaps, in the current context; a texture without pixels (its
  // image could not be read) is left unbuilt.
  void buildTexture();

  const std::string& getName() const { return _name; }
  int getWidth() const { return _width; }
  int getHeight() const { return _height; }
  int getNumChannels() const { return _channels; }
  const unsigned char* getBuffer() const { return _pixels.empty() ? nullptr : _pixels.data(); }
  unsigned int getID() const { return _id; }
  bool hasBuild() const { return _built; }

 private:
  std::string _name;
  int _width = 0;
  int _height = 0;
  int _channels = 0;
  std::vector<unsigned char> _pixels;
  unsigned int _id = 0;
  bool _built = false;
};
