#pragma once

#include "avatera_export.h"
#include "gm/av_object.h"

// Base of everything loaded from a file and shared by name: skeletons, motions, scripts.
class AVATERA_API AvAsset : public AvObject {
 public:
  AvAsset();

  bool isLoaded() const { return _loaded; }
  // For loaders to record a successful load; the base never sets it.
  void setLoaded(bool loaded) { _loaded = loaded; }
  void load();
  void unload();

 private:
  bool _loaded;
};
