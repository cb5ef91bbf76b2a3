#pragma once

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "avatera_export.h"
#include "gm/av_object.h"

class AvMotion;
class AvSkeleton;
class DeformableMesh;
class gmPathList;

// The scene's registry of skeletons and motions by name (it owns them), of deformable meshes
// by name (shared), and of the search paths by kind: "script"/"seq", "motion"/"me"/"ME",
// "audio" and "mesh". Positions read by the directory loaders are multiplied by the global
// skeleton and motion scales.
class AVATERA_API AvAssetManager : public AvObject {
 public:
  AvAssetManager();
  AvAssetManager(const AvAssetManager&) = delete;
  AvAssetManager& operator=(const AvAssetManager&) = delete;
  ~AvAssetManager() override;

  // Registered definitions themselves, not copies; null when absent.
  AvSkeleton* getSkeleton(const std::string& name);
  AvMotion* getMotion(const std::string& name);
  int getNumSkeletons() const { return int(_skeletons.size()); }
  int getNumMotions() const { return int(_motions.size()); }
  std::vector<std::string> getSkeletonNames() const;
  // Each motion's own name, in key order.
  std::vector<std::string> getMotionNames() const;

  // Caller owns the result: a copy of the registered skeleton, else one read from the file of
  // that name (empty when the file cannot be read).
  AvSkeleton* createSkeleton(const std::string& name);
  AvSkeleton* addSkeletonDefinition(const std::string& name);
  // Replaces an entry of the same name; the replaced skeleton is not deleted.
  void addSkeleton(AvSkeleton* skeleton);
  // Both take ownership and replace an entry of the same name: the replaced motion is retired
  // (SkMotion), unless it still sits under another name.
  AvMotion* addMotionDefinition(const std::string& name, double duration);
  void addMotion(AvMotion* motion);
  // Takes the motion out of the registry and retires it whether or not it was registered: it
  // is deleted now, or when the last controller still playing it lets it go.
  void removeMotion(AvMotion* motion);
  void addMotions(const std::string& path, bool recurse);

  // The registry shares each mesh with the characters showing it: a mesh lives until neither
  // the registry nor any character holds it.
  void addDeformableMesh(const std::string& name, std::shared_ptr<DeformableMesh> mesh);
  void removeDeformableMesh(const std::string& name);
  std::shared_ptr<DeformableMesh> getDeformableMesh(const std::string& name);
  void removeAllDeformableMeshes() { _deformableMeshes.clear(); }

  double getGlobalSkeletonScale() const;
  double getGlobalMotionScale() const;
  void setGlobalSkeletonScale(double scale);
  void setGlobalMotionScale(double scale);

  void addAssetPath(const std::string& kind, const std::string& path);
  void removeAssetPath(const std::string& kind, const std::string& path);
  void removeAllAssetPaths(const std::string& kind);
  // Resolved against the media path.
  std::vector<std::string> getAssetPaths(const std::string& kind);
  // As stored.
  std::vector<std::string> getLocalAssetPaths(const std::string& kind);
  // The first readable "<path>/<fileName>" of kind "script", "motion", "mesh" or "audio";
  // "" when none.
  std::string findFileName(const std::string& kind, const std::string& fileName);
  // ".seq" is appended when the name holds no ".seq"; the caller closes the file. fullName
  // receives the path that opened and is left alone on failure.
  FILE* open_sequence_file(const char* name, std::string& fullName);

  // One skeleton or motion file, chosen by its extension (any case), at scale 1.
  void loadAsset(const std::string& path);
  // Every motion and skeleton file under every motion path, at the global scales.
  void loadAssets();
  void loadAssetsFromPath(const std::string& path);
  int load_motions(const std::string& path, bool recurse);
  int load_skeletons(const std::string& path, double scale);
  int load_motion_path(const std::string& path, bool recurse, const char* prefix, double scale);
  int load_skeleton_path(const std::string& path, bool recurse, const char* prefix,
                         double scale);
  // .sk or .skm text handed over by the host; 0 on success, -1 on failure.
  int load_skeleton(const void* data, int size, const std::string& name);
  int load_motion(const void* data, int size, const std::string& name);

 private:
  // Null for a kind word not in the table.
  gmPathList* pathListOf(const std::string& kind);
  // Takes the registry's reference; false (and nothing taken) when the name is taken.
  bool registerSkeleton(const std::string& name, AvSkeleton* skeleton);
  bool registerMotion(const std::string& name, AvMotion* motion);
  void replaceMotion(const std::string& name, AvMotion* motion);
  bool storeMotionsOfFile(std::vector<AvMotion*>& motions, const std::string& path);

  std::map<std::string, AvSkeleton*> _skeletons;
  std::map<std::string, AvMotion*> _motions;
  std::map<std::string, std::shared_ptr<DeformableMesh>> _deformableMeshes;
  gmPathList* _scriptPaths;
  gmPathList* _motionPaths;
  gmPathList* _audioPaths;
  gmPathList* _meshPaths;
};
