// The flattened vertex buffers that skinning on the GPU draws from.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>
#include <utility>

#include "assets/sk_skin_weight.h"
#include "gm/kcom_log.h"
#include "render/deformable_mesh.h"

namespace {

// Fills two sets of four lanes, matching the two-element bone ID and weight buffers. Raising it
// would make set in buildSkinningBuffers run past those arrays.
constexpr int kMaxInfluences = 8;

// The material every face without one of its own is drawn with: a grey of 0.6.
GmMaterial defaultMaterial() {
  GmMaterial m;
  m.ambient.set(51, 51, 51, 255);
  m.diffuse.set(153, 153, 153, 255);
  m.specular.set(101, 101, 101, 255);
  m.emission.set(0, 0, 0, 255);
  m.shininess = 29;
  return m;
}

std::string textureOf(const std::map<std::string, std::string>& textures, const std::string& material) {
  auto it = textures.find(material);
  return it == textures.end() ? std::string() : it->second;
}

struct MaterialEntry {
  GmMaterial material;
  std::string diffuse, normal, specular;
  // Positions in the flattened triangle list over all bound models, not within one model.
  std::vector<int> faces;
};

// A binding the build can use: its models, and its lists consistent with them.
struct Bound {
  const SkinWeight* binding;
  GmModel* rest;
  // Supplies the materials and texture names, while rest supplies the geometry.
  GmModel* shown;
  GmSnShape<GmModel>* shownNode;
};

// buildSkinningBuffers uses face corners directly as vertex indices, so a model has to pass this
// before it is bound.
bool facesInside(const GmModel& m) {
  const int n = int(m.vertices.size());
  for (const GmModel::Face& f : m.faces)
    for (int c = 0; c < 3; c++)
      if (f[c] < 0 || f[c] >= n) return false;
  return true;
}

// The sign is tested first, since a negative index cast to size_t would become huge; -1 thus
// serves as "none".
bool inside(int index, size_t size) { return index >= 0 && size_t(index) < size; }

}  // namespace

// Works in two passes over the bound models. The first collects bones, faces per material and the
// normal and texture pairs of each vertex; from these the split vertices and buffer sizes follow.
// The second fills the buffers. Both passes must walk the models in the same order with the same
// offsets and the same defaults for absent face lists, or the split lookups would miss.
bool DeformableMesh::buildSkinningBuffers() {
  // The flag is set only at the very end, so a call that returned false can be repeated once
  // bindings or models have arrived.
  if (buffersBuilt) return true;
  if (skinWeights.empty()) return false;

  std::vector<Bound> bound;
  for (const SkinWeight* binding : skinWeights) {
    // Only the source mesh is looked up; morph targets play no part in these buffers.
    const int index = findMeshIndex(binding->sourceMesh);
    if (index < 0 || size_t(index) >= staticMeshes.size()) continue;
    GmModel& rest = staticMeshes[index]->shape();
    std::string reason;
    if (!binding->indicesValid(reason) || !facesInside(rest)) {
      LOG("DeformableMesh %s: the binding of %s is left out of the skinning buffers: %s", meshName.c_str(),
          binding->sourceMesh.c_str(), reason.empty() ? "faces leave the vertices" : reason.c_str());
      continue;
    }
    bound.push_back({binding, &rest, &dynamicMeshes[index]->shape(), dynamicMeshes[index]});
  }

  // Materials: the default first, then every material of every bound model.
  std::vector<MaterialEntry> materials(1);
  materials[0].material = defaultMaterial();
  for (const Bound& b : bound) {
    // Has to come before the second pass, which reads a tangent and a binormal for every vertex of
    // the rest model.
    b.rest->computeTangentBiNormal();
    const GmModel& m = *b.shown;
    for (size_t k = 0; k < m.materials.size(); k++) {
      const std::string name = k < m.material_names.size() ? m.material_names[k] : std::string();
      materials.push_back({m.materials[k], textureOf(m.diffuse_textures, name), textureOf(m.normal_textures, name),
                           textureOf(m.specular_textures, name), {}});
    }
  }

  // Bones and the (normal, texture) pairs each vertex is used with.
  boneIndexMap.clear();
  boneJoints.clear();
  boneBindPoses.clear();
  using Pair = std::pair<int, int>;
  std::vector<std::set<Pair>> usage;
  size_t faceTotal = 0;
  {
    // Material offsets start at 1 because entry 0 is the default. If the first model has two
    // materials they are entries 1 and 2, and the second model's begin at 3.
    int vertexOffset = 0, normalOffset = 0, texOffset = 0, materialOffset = 1;
    for (const Bound& b : bound) {
      const SkinWeight& w = *b.binding;
      const GmModel& m = *b.rest;
      usage.resize(usage.size() + m.vertices.size());
      for (size_t n = 0; n < w.jointNames.size(); n++) {
        // Bones are shared by name between bindings: a name met again keeps the bone, joint and
        // bind pose of its first appearance.
        if (boneIndexMap.count(w.jointNames[n])) continue;
        boneIndexMap[w.jointNames[n]] = int(boneJoints.size());
        boneJoints.push_back(n < w.joints.size() ? w.joints[n] : nullptr);
        GmMat identity;
        identity.identity();
        boneBindPoses.push_back(n < w.bindPoseMats.size() ? w.bindPoseMats[n] : identity);
      }
      const int shownMaterials = int(b.shown->materials.size());
      for (size_t f = 0; f < m.faces.size(); f++) {
        const GmModel::Face& v = m.faces[f];
        // Without face normals the vertex indices serve as normal indices; without face texture
        // coordinates the corners get -1.
        const GmModel::Face n = f < m.face_normals.size() ? m.face_normals[f] : v;
        const GmModel::Face t = f < m.face_texcoords.size() ? m.face_texcoords[f] : GmModel::Face(-1, -1, -1);
        // With vertex, normal and texture offsets of 100, 40 and 30, a corner using vertex 5,
        // normal 2 and texture 7 puts the pair (42, 37) into usage[105]. The set drops repeats, so
        // only distinct pairs lead to splits.
        for (int c = 0; c < 3; c++) usage[vertexOffset + v[c]].insert({n[c] + normalOffset, t[c] + texOffset});
        const int local = f < m.face_materials.size() ? m.face_materials[f] : -1;
        // A face without a material, or with an index outside the shown model's list, goes to the
        // default entry.
        materials[inside(local, size_t(shownMaterials)) ? local + materialOffset : 0].faces.push_back(int(faceTotal + f));
      }
      faceTotal += m.faces.size();
      vertexOffset += int(m.vertices.size());
      normalOffset += int(m.normals.size());
      texOffset += int(m.texcoords.size());
      materialOffset += shownMaterials;
    }
  }
  if (usage.empty() || faceTotal == 0) return false;

  // Splitting: every pair after a vertex's first gets a buffer vertex of its own.
  const int vertexTotal = int(usage.size());
  // Original vertices keep their numbers and the copies are appended after them. With 100
  // vertices, where vertex 3 alone has several pairs, (3,3), (3,9) and (4,3), the first stays at 3
  // and the others become 100 and 101.
  int bufferSize = vertexTotal;
  std::vector<std::vector<int>> splits(vertexTotal);
  std::map<std::tuple<int, int, int>, int> splitOf;
  for (int v = 0; v < vertexTotal; v++) {
    // Also skips vertices that no face uses, for which std::next on the empty set would be
    // invalid.
    if (usage[v].size() < 2) continue;
    for (auto it = std::next(usage[v].begin()); it != usage[v].end(); ++it) {
      splits[v].push_back(bufferSize);
      splitOf[{v, it->first, it->second}] = bufferSize++;
    }
  }
  posBuffer.assign(bufferSize, GmVec());
  normalBuffer.assign(bufferSize, GmVec());
  tangentBuffer.assign(bufferSize, GmVec());
  binormalBuffer.assign(bufferSize, GmVec());
  texCoordBuffer.assign(bufferSize, GmVec2());
  for (int i = 0; i < 2; i++) {
    boneIDBuffer[i].assign(bufferSize, GmVec4i(0, 0, 0, 0));
    boneIDFloatBuffer[i].assign(bufferSize, {0, 0, 0, 0});
    boneWeightBuffer[i].assign(bufferSize, {0, 0, 0, 0});
  }
  triBuffer.assign(faceTotal, GmModel::Face());

  // A vertex without usable influences is bound to a bone that never moves, so that it stays
  // at rest as on the CPU.
  int restBone = -1;
  auto bindToRest = [&](int t) {
    // The rest bone is added on first need, after all named bones, and shared from then on. It is
    // not entered in boneIndexMap, as it has no joint name.
    if (restBone < 0) {
      restBone = int(boneJoints.size());
      boneJoints.push_back(nullptr);
      GmMat identity;
      identity.identity();
      boneBindPoses.push_back(identity);
    }
    // Setting one lane is enough, because the other weights are still zero from the assign above.
    boneIDBuffer[0][t][0] = restBone;
    boneIDFloatBuffer[0][t][0] = float(restBone);
    boneWeightBuffer[0][t][0] = 1.0f;
  };

  int vertexOffset = 0, normalOffset = 0, texOffset = 0;
  size_t faceOffset = 0;
  std::vector<std::pair<int, float>> influences;
  for (const Bound& b : bound) {
    const SkinWeight& w = *b.binding;
    const GmModel& m = *b.rest;
    b.shownNode->visible(false);
    // Runs through the binding's flat influence list across vertices. It advances even for
    // influences that are dropped, or later vertices would read their neighbours' entries.
    size_t h = 0;
    for (size_t v = 0; v < m.vertices.size(); v++) {
      const int t = vertexOffset + int(v);
      // The bind shape is already applied here, and boneBindPoses does not contain it, so a bone
      // matrix needs only the bind pose and the joint's global matrix.
      posBuffer[t] = m.vertices[v] * w.bindShapeMat;
      tangentBuffer[t] = m.tangents[v] * w.bindShapeMat;
      binormalBuffer[t] = m.binormals[v] * w.bindShapeMat;
      influences.clear();
      const int count = v < w.influenceCounts.size() ? w.influenceCounts[v] : 0;
      for (int i = 0; i < count; i++, h++) {
        // An index past the names (a longer joint list) has no bone.
        const size_t joint = size_t(w.jointIndices[h]);
        if (joint < w.jointNames.size())
          influences.push_back({boneIndexMap[w.jointNames[joint]], w.weights[w.weightIndices[h]]});
      }
      // A stable sort keeps equal weights in the binding's order, so the choice of the eight kept
      // is repeatable.
      std::stable_sort(influences.begin(), influences.end(),
                       [](const std::pair<int, float>& a, const std::pair<int, float>& b) { return a.second > b.second; });
      const size_t taken = std::min(influences.size(), size_t(kMaxInfluences));
      float sum = 0.0f;
      for (size_t i = 0; i < taken; i++) sum += influences[i].second;
      // Written as a negated comparison so that a NaN sum is caught as well as zero and negative
      // ones; dividing by such a sum would spoil the weights.
      if (!(sum > 0.0f) || !std::isfinite(sum)) {
        bindToRest(t);
      } else {
        for (size_t i = 0; i < taken; i++) {
          // Influence 5, for example, goes to set 1, lane 1.
          const int set = int(i / 4), lane = int(i % 4);
          boneIDBuffer[set][t][lane] = influences[i].first;
          boneIDFloatBuffer[set][t][lane] = float(influences[i].first);
          // Dividing by the sum of the kept weights makes them add up to 1 again. Of ten
          // influences of 0.1, eight stay with a sum of 0.8, and each becomes 0.125.
          boneWeightBuffer[set][t][lane] = influences[i].second / sum;
        }
      }
      // Copies can be made only once the original's bone lanes are final. Normals and texture
      // coordinates are left out, as they are what sets the copies apart; the face loop fills
      // them.
      for (int copy : splits[t]) {
        posBuffer[copy] = posBuffer[t];
        tangentBuffer[copy] = tangentBuffer[t];
        binormalBuffer[copy] = binormalBuffer[t];
        for (int i = 0; i < 2; i++) {
          boneIDBuffer[i][copy] = boneIDBuffer[i][t];
          boneIDFloatBuffer[i][copy] = boneIDFloatBuffer[i][t];
          boneWeightBuffer[i][copy] = boneWeightBuffer[i][t];
        }
      }
    }
    const bool perFaceTexcoords = !m.texcoords.empty() && !m.face_texcoords.empty();
    for (size_t f = 0; f < m.faces.size(); f++) {
      const GmModel::Face& v = m.faces[f];
      const GmModel::Face n = f < m.face_normals.size() ? m.face_normals[f] : v;
      const GmModel::Face tc = f < m.face_texcoords.size() ? m.face_texcoords[f] : GmModel::Face(-1, -1, -1);
      const GmVec faceNormal = m.face_normal(int(f));
      for (int c = 0; c < 3; c++) {
        auto split = splitOf.find({vertexOffset + v[c], n[c] + normalOffset, tc[c] + texOffset});
        // A vertex's first pair is never entered in splitOf, so a failed lookup means the original
        // vertex.
        const int target = split != splitOf.end() ? split->second : vertexOffset + v[c];
        // Corners without a valid normal take the face's own; where several such faces share a
        // buffer vertex, the last one written stays.
        normalBuffer[target] = inside(n[c], m.normals.size()) ? m.normals[n[c]] : faceNormal;
        texCoordBuffer[target] =
            perFaceTexcoords && inside(tc[c], m.texcoords.size()) ? m.texcoords[tc[c]] : GmVec2(0.0f, 0.0f);
        // Stored at the same running face number that the first pass put into the material
        // entries.
        triBuffer[faceOffset + f][c] = target;
      }
    }
    faceOffset += m.faces.size();
    vertexOffset += int(m.vertices.size());
    normalOffset += int(m.normals.size());
    texOffset += int(m.texcoords.size());
  }

  subMeshes.clear();
  for (const MaterialEntry& entry : materials) {
    // Unused materials get no subset, so positions in subMeshes do not match material indices.
    if (entry.faces.empty()) continue;
    auto subset = std::make_unique<MeshSubset>();
    subset->material = entry.material;
    subset->texName = entry.diffuse;
    subset->normalMapName = entry.normal;
    subset->specularMapName = entry.specular;
    subset->numTris = int(entry.faces.size());
    for (int r : entry.faces) subset->triBuffer.push_back(triBuffer[r]);
    subMeshes.push_back(std::move(subset));
  }
  buffersBuilt = true;
  return true;
}
