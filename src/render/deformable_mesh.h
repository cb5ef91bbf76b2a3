#pragma once

#include <map>
#include <string>
#include <vector>

#include "avatera_export.h"
#include "gm/gm_mat.h"
#include "gm/gm_model.h"
#include "gm/gm_sn_shape.h"

class GmSnGroup;
class SkJoint;
class SkSkeleton;
class SkinWeight;

// What skinning keeps per binding between frames, so that a frame allocates nothing.
struct AVATERA_API SkinBindingCache {
  // The list sizes the binding was checked with; a change (a loader completing it) checks again.
  size_t signature[6] = {~size_t(0), 0, 0, 0, 0, 0};
  bool usable = false;
  std::vector<GmMat> jointMats;
  std::vector<unsigned char> found;
  // jointMats as four rows of four floats each, for blending (see skinVertices).
  std::vector<float> rows;
};

// Skins the vertices of rest that binding covers into out by linear blend skinning over joints
// (indexed like the binding's joint names). A vertex none of whose joints is found, or without
// influences, keeps its rest position; one with some joints missing is weighted over those found.
AVATERA_API void skinVertices(const SkinWeight& binding, const std::vector<SkJoint*>& joints, const GmModel& rest,
                              GmModel& out, SkinBindingCache& cache);
// Checks the binding's indices when its lists changed since the last check; false (with a log
// line naming the mesh) for a binding whose indices leave their lists.
AVATERA_API bool skinBindingUsable(const SkinWeight& binding, const std::string& meshName, SkinBindingCache& cache);

// Models bound to a skeleton by skin bindings. dynamicMeshes show the skinned result of the
// rest-pose models in staticMeshes (parallel, same names). Holds one reference on every node and
// on its skeleton, and owns its bindings.
class AVATERA_API DeformableMesh {
 public:
  DeformableMesh();
  virtual ~DeformableMesh();
  DeformableMesh(const DeformableMesh&) = delete;
  DeformableMesh& operator=(const DeformableMesh&) = delete;

  // Skins every binding into dynamicMeshes when meshVisible; once per drawn frame after posing.
  virtual void update();
  // A null skeleton is refused with a log line.
  void setSkeleton(SkSkeleton* skeleton);
  SkSkeleton* getSkeleton() const { return skeleton; }
  // The first dynamic mesh of that name, ASCII case ignored; -1 when none.
  int findMeshIndex(const std::string& name) const;
  // Appends a rest-pose node and its skinned copy (hidden), one reference each.
  void addMeshPair(GmSnShape<GmModel>* staticNode, GmSnShape<GmModel>* dynamicNode);

  std::string meshName = "null";
  std::vector<GmSnShape<GmModel>*> dynamicMeshes;
  std::vector<GmSnShape<GmModel>*> staticMeshes;
  std::vector<SkinWeight*> skinWeights;
  std::map<std::string, std::vector<std::string>> morphTargets;
  SkSkeleton* skeleton = nullptr;
  bool meshVisible = false;

  // The mesh names a binding deforms: its morph targets when it has any, else its source mesh.
  const std::vector<std::string>* targetsOf(const SkinWeight& binding, std::vector<std::string>& single) const;
  SkinBindingCache& cacheFor(size_t binding);

 private:
  std::vector<SkinBindingCache> _caches;
};

// One pawn's showing of a shared DeformableMesh: its own copies of the rest-pose models, skinned
// with the joints of its own skeleton found by name. Its nodes hang under a root group it holds
// a reference on, so a scene reset that drops the group leaves the instance safe.
class AVATERA_API DeformableMeshInstance {
 public:
  DeformableMeshInstance();
  virtual ~DeformableMeshInstance();
  DeformableMeshInstance(const DeformableMeshInstance&) = delete;
  DeformableMeshInstance& operator=(const DeformableMeshInstance&) = delete;

  // Null is ignored. The copies go under root (the scene's root group when null and a scene
  // exists), hidden.
  virtual void setDeformableMesh(DeformableMesh* mesh, GmSnGroup* root = nullptr);
  // A null skeleton is refused with a log line.
  virtual void setSkeleton(SkSkeleton* skeleton);
  // -1 leaves it, 0 hides, anything else shows.
  virtual void setVisibility(int visible);
  virtual void update();
  void updateJointLists();

  DeformableMesh* mesh = nullptr;
  std::vector<GmSnShape<GmModel>*> meshNodes;
  SkSkeleton* skeleton = nullptr;
  bool visible = false;
  std::vector<std::vector<SkJoint*>> jointLists;

 private:
  void clearNodes();
  GmSnGroup* _root = nullptr;
  std::vector<SkinBindingCache> _caches;
};
