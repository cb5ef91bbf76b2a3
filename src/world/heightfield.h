#pragma once

#include <string>
#include <vector>

#include "avatera_export.h"
#include "gm/gm_vec.h"
#include "scene/av_heightfield.h"

// Terrain from a grey-level PPM image ("P3" text or "P6" binary): the red byte of each pixel is
// the height of one vertex of a regular grid over the unit square, which the scale and origin
// place in the world. Heights are interpolated over the triangle of the cell a point falls in.
// A file that cannot be read leaves the terrain as it was.
class AVATERA_API Heightfield : public AvHeightfield {
 public:
  // Images are at least 2 and at most this many pixels a side.
  static constexpr int kMaxSide = 4096;

  Heightfield() = default;
  ~Heightfield() override { clear(); }

  void clear();
  bool load(const std::string& path) override;
  // The image in memory, as a file would hold it.
  bool loadFromText(const std::string& bytes);
  void set_scale(float x, float y, float z) override;
  void set_origin(float x, float y, float z) override;
  void set_auto_origin() override;
  float get_elevation(float x, float z, float* normal) override;
  void render(int wireframe) override;

  int getColumns() const { return _columns; }
  int getRows() const { return _rows; }
  // The unit height (0 to 1) of a grid point; 0 outside the grid.
  float vertex_height(int column, int row) const;
  const GmVec& getScale() const { return _scale; }
  const GmVec& getOrigin() const { return _origin; }

  static AvHeightfield* create() { return new Heightfield; }

 private:
  void init_mesh();
  void update_normals();

  std::vector<unsigned char> _image;
  int _width = 0;
  int _height = 0;
  int _components = 0;
  int _columns = 0;
  int _rows = 0;
  GmVec _scale = GmVec(100.0f, 100.0f, 100.0f);
  GmVec _origin;
  std::vector<float> _vertices;
  std::vector<unsigned char> _colours;
  std::vector<float> _normals;
  bool _normalsStale = true;
};
