#pragma once

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "avatera_export.h"
#include "gm/gm_mat.h"
#include "gm/gm_material.h"
#include "gm/gm_model.h"
#include "gm/gm_vec2.h"
#include "gm/gm_vec4i.h"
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
// Whether the affine path blends with AVX2 and FMA, chosen at run time: by default wherever the
// processor has both; otherwise (or when turned off) the portable loop. Asking for it where it is
// missing leaves it off. Returns the choice in force.
AVATERA_API bool setSkinningAvx2(bool use);
AVATERA_API bool skinningAvx2();
// Checks the binding's indices when its lists changed since the last check; false (with a log
// line naming the mesh) for a binding whose indices leave their lists.
AVATERA_API bool skinBindingUsable(const SkinWeight& binding, const std::string& meshName, SkinBindingCache& cache);

// One material's faces of the flattened skinning buffers, with its texture names ("" for none).
struct AVATERA_API MeshSubset {
  GmMaterial material;
  std::string texName;
  std::string normalMapName;
  std::string specularMapName;
  int numTris = 0;
  std::vector<GmModel::Face> triBuffer;
};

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

  // Flattens the bound rest-pose models into one set of vertex buffers with up to eight
  // influences per vertex (heaviest first, renormalised) and one triangle list per material with
  // faces; a vertex used with several normals or texture coordinates is split. Hides the skinned
  // nodes it covers. Built once: true at once when built before; false (nothing built) without
  // bindings, or when the bound models have no vertices or no faces. A binding whose mesh is
  // missing, whose indices leave their lists or whose model's faces leave its vertices is left out.
  virtual bool buildSkinningBuffers();

  std::string meshName = "null";
  std::vector<GmSnShape<GmModel>*> dynamicMeshes;
  std::vector<GmSnShape<GmModel>*> staticMeshes;
  std::vector<SkinWeight*> skinWeights;
  std::map<std::string, std::vector<std::string>> morphTargets;
  SkSkeleton* skeleton = nullptr;
  bool meshVisible = false;

  // The skinning buffers, one entry per buffer vertex but triBuffer (one per face). Bone index
  // boneJoints.size() - 1 may be the rest bone (null joint, identity bind pose) that vertices
  // without usable influences are bound to, so that they stay where they are.
  std::vector<GmVec> posBuffer;
  std::vector<GmVec> normalBuffer;
  std::vector<GmVec> tangentBuffer;
  std::vector<GmVec> binormalBuffer;
  std::vector<GmVec2> texCoordBuffer;
  std::vector<GmModel::Face> triBuffer;
  std::vector<GmVec4i> boneIDBuffer[2];
  std::vector<std::array<float, 4>> boneIDFloatBuffer[2];
  std::vector<std::array<float, 4>> boneWeightBuffer[2];
  std::map<std::string, int> boneIndexMap;
  std::vector<SkJoint*> boneJoints;
  std::vector<GmMat> boneBindPoses;
  std::vector<std::unique_ptr<MeshSubset>> subMeshes;
  bool buffersBuilt = false;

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
