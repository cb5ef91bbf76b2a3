#pragma once

#include <map>
#include <memory>
#include <string>

#include "avatera_export.h"
#include "render/avm_texture.h"

// The process-wide registry of texture images, one table per type (0 diffuse, 1 normal map,
// 2 specular map; any other type is the diffuse table). Readers register images by name while
// loading; the textures stay registered, at fixed addresses, for the life of the manager.
class AVATERA_API AvmTextureManager {
 public:
  enum Type { Diffuse = 0, NormalMap = 1, SpecularMap = 2 };

  static AvmTextureManager& singleton();
  static void destroy_singleton();

  // Registers the image under the name unless the table already has that name (then the
  // path is not even looked at: the first image stays).
  void loadTexture(int type, const std::string& name, const std::string& path);
  AvmTexture* findTexture(int type, const std::string& name) const;
  // Builds every texture not built yet, diffuse then normal maps then specular maps, each
  // table in name order. In the viewer's GL context.
  void updateTexture();
  size_t textureCount(int type) const { return table(type).size(); }

  // Gives the model readers this manager as their texture loader.
  static void installAsModelTextureLoader();

 private:
  using Table = std::map<std::string, std::unique_ptr<AvmTexture>>;
  Table& table(int type) { return _tables[type == NormalMap || type == SpecularMap ? type : Diffuse]; }
  const Table& table(int type) const {
    return _tables[type == NormalMap || type == SpecularMap ? type : Diffuse];
  }

  Table _tables[3];
};
