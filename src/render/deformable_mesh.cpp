/*
 * Skins models on the CPU: rest-pose vertices are moved by the weighted matrices of their joints
 * and written to a second model that is shown. DeformableMesh and DeformableMeshInstance both do
 * this from update(): refresh the skeleton's global matrices, find the models a binding deforms,
 * check the binding, then call skinVertices. That function builds the joint matrices and picks the
 * AVX2 blend, the portable blend or, when a matrix is not affine, a slower path by points. A
 * SkinBindingCache per binding carries the check's result and the matrix storage between frames.
 * An instance reads the shared mesh's rest models but writes to its own copies.
 */
#include "render/deformable_mesh.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
// Defined only for GCC-style compilers on x86-64, because the AVX2 code relies on their target
// attributes and CPU builtins. The rest of the file is built without AVX2, so only the functions
// marked with the attribute may use those instructions.
#define AVATERA_SKIN_AVX2 1
#endif

#include "assets/sk_skin_weight.h"
#include "gm/gm_sn.h"
#include "gm/kcom_log.h"
#include "scene/av_scene.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_skeleton.h"

namespace {

// Inverted bind poses carry rounding in their last column; below this it changes no position
// beyond float rounding, so such matrices still take the blended-matrix path.
bool affine(const GmMat& m) {
  constexpr float eps = 1e-6f;
  return std::fabs(m.e[3]) < eps && std::fabs(m.e[7]) < eps && std::fabs(m.e[11]) < eps &&
         std::fabs(m.e[15] - 1.0f) < eps;
}

// Compares byte by byte, so only single-byte case folding applies and the lengths must match.
bool sameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++) {
    // tolower is undefined for negative values other than EOF, so bytes above 127 have to pass
    // through unsigned char first.
    if (std::tolower((unsigned char)a[i]) != std::tolower((unsigned char)b[i])) return false;
  }
  return true;
}

// Must run before a joint's gmat() is read for skinning, otherwise the frame would use the
// matrices of an earlier pose. A null skeleton or one without a root is left alone.
void bringUpToDate(SkSkeleton* skeleton) {
  if (skeleton && skeleton->root() && !skeleton->global_matrices_uptodate()) skeleton->update_global_matrices();
}

}  // namespace

// The full index check runs only when one of six list sizes differs from the last call; otherwise
// the stored answer is returned. This also keeps the log to one line per change instead of one per
// frame. Edits that keep the sizes are not noticed, so code that changes indices in place must
// reset the signature.
bool skinBindingUsable(const SkinWeight& b, const std::string& meshName, SkinBindingCache& cache) {
  const size_t signature[6] = {b.influenceCounts.size(), b.weightIndices.size(), b.jointIndices.size(),
                               b.weights.size(),         b.jointNames.size(),    b.bindPoseMats.size()};
  // A fresh cache holds ~0 as its first size, which no vector can reach, so the first call does
  // the check even for a binding with empty lists.
  bool same = true;
  for (int i = 0; i < 6; i++) same = same && signature[i] == cache.signature[i];
  if (same) return cache.usable;
  for (int i = 0; i < 6; i++) cache.signature[i] = signature[i];
  std::string reason;
  cache.usable = b.indicesValid(reason);
  if (!cache.usable) {
    LOG("Skin binding of mesh %s in %s is not used: %s", b.sourceMesh.c_str(), meshName.c_str(), reason.c_str());
  }
  return cache.usable;
}

namespace {

// The affine path: each joint's matrix as four rows of four floats (the three axis rows, then
// the translation), whose fourth lanes carry 1 (in the third row, so that blending sums the
// weights) and whether the joint was found (in the fourth, summing the found weights). A vertex
// then blends its joints' rows by weight and transforms once.
void skinAffine(const SkinWeight& b, const GmModel& rest, GmModel& out, size_t vertices, const float* rows) {
  const int* counts = b.influenceCounts.data();
  const int* weightIndex = b.weightIndices.data();
  const int* jointIndex = b.jointIndices.data();
  const float* weights = b.weights.data();
  const GmVec* in = rest.vertices.data();
  GmVec* result = out.vertices.data();
  size_t k = 0;
  for (size_t v = 0; v < vertices; v++) {
    // The influence lists are flat: a vertex owns the next counts[v] entries, and k runs on from
    // vertex to vertex. With counts 2, 0, 3 the vertices own entries 0-1, none and 2-4.
    const size_t end = k + size_t(counts[v]);
    const GmVec p = in[v];
#if defined(__SSE2__)
    __m128 r0 = _mm_setzero_ps(), r1 = r0, r2 = r0, r3 = r0;
    for (; k < end; k++) {
      const __m128 w = _mm_set1_ps(weights[weightIndex[k]]);
      const float* m = rows + size_t(jointIndex[k]) * 16;
      r0 = _mm_add_ps(r0, _mm_mul_ps(w, _mm_loadu_ps(m)));
      r1 = _mm_add_ps(r1, _mm_mul_ps(w, _mm_loadu_ps(m + 4)));
      r2 = _mm_add_ps(r2, _mm_mul_ps(w, _mm_loadu_ps(m + 8)));
      r3 = _mm_add_ps(r3, _mm_mul_ps(w, _mm_loadu_ps(m + 12)));
    }
    float sums[4], found[4];
    _mm_storeu_ps(sums, r2);
    _mm_storeu_ps(found, r3);
    // A missing joint has a zero matrix with 1 in lane 11, so its weight enters total but not
    // foundSum. With weights 0.5 and 0.25 and the second joint missing, total is 0.75 and foundSum
    // 0.5, and the position is scaled by 1 / 0.5 = 2.
    const float total = sums[3], foundSum = found[3];
    if (foundSum == 0.0f) {
      result[v] = p;  // no joint found, or no influence
      continue;
    }
    // Row vector times matrix: x, y and z scale the three axis rows and the translation row is
    // added once. The fourth lane holds leftovers of the weight sums and is dropped below.
    __m128 t = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(p.x), r0), _mm_mul_ps(_mm_set1_ps(p.y), r1)),
                          _mm_add_ps(_mm_mul_ps(_mm_set1_ps(p.z), r2), r3));
    // All joints found: the weights as stored; some missing: spread over those found.
    if (foundSum != total) t = _mm_mul_ps(t, _mm_set1_ps(1.0f / foundSum));
    float x[4];
    _mm_storeu_ps(x, t);
    result[v] = GmVec(x[0], x[1], x[2]);
#else
    float m[16] = {0};
    for (; k < end; k++) {
      const float w = weights[weightIndex[k]];
      const float* e = rows + size_t(jointIndex[k]) * 16;
      for (int i = 0; i < 16; i++) m[i] += w * e[i];
    }
    // The same two sums as in the SSE branch: element 11 is the fourth lane of the third row,
    // element 15 that of the fourth.
    const float total = m[11], foundSum = m[15];
    if (foundSum == 0.0f) {
      result[v] = p;
      continue;
    }
    GmVec t(p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12], p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
            p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]);
    // Exact comparison is intended: with every joint found, both sums add the same products in the
    // same order and come out bit for bit equal, so the stored weights are not rescaled even if
    // they do not add up to 1.
    result[v] = foundSum == total ? t : t * (1.0f / foundSum);
#endif
  }
}

#if defined(AVATERA_SKIN_AVX2)
// A binding's influence lists and the frame's joint rows (see skinAffine).
struct Influences {
  const int* weightIndex;
  const int* jointIndex;
  const float* weights;
  const float* rows;
};

// Adds influence i's weighted joint rows to the blend.
__attribute__((target("avx2,fma"), always_inline)) inline void blend(const Influences& in, size_t i,
                                                                     __m256& r01, __m256& r23) {
  // The weight is looked up through weightIndex, so several influences can share one stored
  // weight.
  const __m256 w = _mm256_broadcast_ss(in.weights + in.weightIndex[i]);
  const float* m = in.rows + size_t(in.jointIndex[i]) * 16;
  r01 = _mm256_fmadd_ps(w, _mm256_loadu_ps(m), r01);
  r23 = _mm256_fmadd_ps(w, _mm256_loadu_ps(m + 8), r23);
}

// The same blend with eight lanes: rows 0-1 and rows 2-3 of a joint in one register each, so an
// influence costs two fused multiply-adds. The weight sums (lanes 3 and 7 of the second
// register) add w * 1 and w * found, exactly as the portable loop does; positions differ from
// it by float rounding only.
__attribute__((target("avx2,fma"))) void skinAffineAvx2(const SkinWeight& b, const GmModel& rest,
                                                        GmModel& out, size_t vertices,
                                                        const float* rows) {
  const int* counts = b.influenceCounts.data();
  const Influences in = {b.weightIndices.data(), b.jointIndices.data(), b.weights.data(), rows};
  const GmVec* source = rest.vertices.data();
  GmVec* result = out.vertices.data();
  const __m128 one = _mm_set1_ps(1.0f);
  size_t k = 0;
  for (size_t v = 0; v < vertices; v++) {
    const size_t end = k + size_t(counts[v]);
    const GmVec p = source[v];
    __m256 r01 = _mm256_setzero_ps(), r23 = r01;
    // Up to four influences without a loop: most vertices have four or fewer.
    switch (end - k) {
      case 4:
        blend(in, k, r01, r23);
        blend(in, k + 1, r01, r23);
        blend(in, k + 2, r01, r23);
        blend(in, k + 3, r01, r23);
        break;
      case 3:
        blend(in, k, r01, r23);
        blend(in, k + 1, r01, r23);
        blend(in, k + 2, r01, r23);
        break;
      case 2:
        blend(in, k, r01, r23);
        blend(in, k + 1, r01, r23);
        break;
      case 1:
        blend(in, k, r01, r23);
        break;
      default:
        // Takes five or more influences, and also none, when the loop does nothing and foundSum
        // stays 0.
        for (size_t i = k; i < end; i++) blend(in, i, r01, r23);
    }
    // The unrolled cases read at k without advancing it, so k moves past this vertex here, before
    // the early continue below can skip it.
    k = end;
    const __m128 r2 = _mm256_castps256_ps128(r23), r3 = _mm256_extractf128_ps(r23, 1);
    // Shuffling with 3 brings the fourth lane down to the first, where it can be read as a scalar.
    const float total = _mm_cvtss_f32(_mm_shuffle_ps(r2, r2, 3));
    const float foundSum = _mm_cvtss_f32(_mm_shuffle_ps(r3, r3, 3));
    if (foundSum == 0.0f) {
      result[v] = p;  // no joint found, or no influence
      continue;
    }
    // _mm256_set_m128 takes the high half first, so x lands beside row 0 and y beside row 1;
    // likewise z pairs with row 2 and 1 with row 3.
    const __m256 xy = _mm256_set_m128(_mm_set1_ps(p.y), _mm_set1_ps(p.x));
    const __m256 z1 = _mm256_set_m128(one, _mm_set1_ps(p.z));
    const __m256 s = _mm256_fmadd_ps(xy, r01, _mm256_mul_ps(z1, r23));
    // The low half of s is x * row0 + z * row2 and the high half y * row1 + row3, so adding the
    // halves gives the whole transform.
    __m128 t = _mm_add_ps(_mm256_castps256_ps128(s), _mm256_extractf128_ps(s, 1));
    if (foundSum != total) t = _mm_mul_ps(t, _mm_set1_ps(1.0f / foundSum));
    float x[4];
    _mm_storeu_ps(x, t);
    result[v] = GmVec(x[0], x[1], x[2]);
  }
}

bool avx2Available() {
  // Needed in case this runs during static initialisation, before the compiler's own CPU detection
  // has been set up; calling it again does no harm.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}
#else
bool avx2Available() { return false; }
#endif

// Read by every skinning frame, set by tests and benchmarks.
std::atomic<bool>& avx2Chosen() {
  // A local static is initialised on first use, so the processor is probed once and code running
  // before main also sees a valid value.
  static std::atomic<bool> chosen(avx2Available());
  return chosen;
}

}  // namespace

bool setSkinningAvx2(bool use) {
  const bool chosen = use && avx2Available();
  // Relaxed order is enough because the flag guards no other data: a frame that reads the old
  // value merely takes the other path, which gives the same positions up to rounding.
  avx2Chosen().store(chosen, std::memory_order_relaxed);
  return chosen;
}

bool skinningAvx2() { return avx2Chosen().load(std::memory_order_relaxed); }

// Does no checking of weight or joint indices, so the binding must have passed skinBindingUsable
// first, as both update methods ensure. The cache belongs to one binding, and its matrices are
// rebuilt on each call.
void skinVertices(const SkinWeight& b, const std::vector<SkJoint*>& joints, const GmModel& rest, GmModel& out,
                  SkinBindingCache& cache) {
  const size_t jointCount = b.bindPoseMats.size();
  // Storage is resized only when the joint count changes, which keeps ordinary frames free of
  // allocation.
  if (cache.jointMats.size() != jointCount) {
    cache.jointMats.resize(jointCount);
    cache.found.resize(jointCount);
    cache.rows.resize(jointCount * 16);
  }
  // One matrix per joint and frame: bind shape, bind pose and the joint's global matrix.
  bool allAffine = affine(b.bindShapeMat);
  for (size_t j = 0; j < jointCount; j++) {
    // The joint list may be shorter than the bind poses; joints past its end count as missing.
    SkJoint* joint = j < joints.size() ? joints[j] : nullptr;
    cache.found[j] = joint != nullptr;
    float* row = cache.rows.data() + j * 16;
    if (!joint) {
      for (int i = 0; i < 16; i++) row[i] = 0.0f;
      // Keeps the missing joint's weight in the total while the zero in element 15 keeps it out of
      // the found sum.
      row[11] = 1.0f;
      continue;
    }
    // Missing joints are not tested, as their zero rows add nothing to a position. One matrix that
    // is not affine sends the whole binding down the slow path for this call.
    allAffine = allAffine && affine(b.bindPoseMats[j]) && affine(joint->gmat());
    // Points are row vectors, so the leftmost matrix acts first: bind shape, then bind pose, then
    // the joint's current global matrix. The slow path below applies them in the same order.
    cache.jointMats[j] = b.bindShapeMat * b.bindPoseMats[j] * joint->gmat();
    for (int i = 0; i < 16; i++) row[i] = cache.jointMats[j].e[i];
    // The last column is overwritten with exact values, since rounding left in elements 11 and 15
    // would spoil the weight sums that the blend reads from them.
    row[3] = row[7] = 0.0f;
    row[11] = 1.0f;
    row[15] = 1.0f;
  }
  // Stops at the shortest of the three lists; vertices of out beyond that keep what they held.
  const size_t vertices = std::min(rest.vertices.size(), std::min(out.vertices.size(), b.influenceCounts.size()));
  if (allAffine) {
#if defined(AVATERA_SKIN_AVX2)
    if (avx2Chosen().load(std::memory_order_relaxed)) {
      skinAffineAvx2(b, rest, out, vertices, cache.rows.data());
      return;
    }
#endif
    skinAffine(b, rest, out, vertices, cache.rows.data());
    return;
  }
  // A matrix that is not affine: three point transforms per influence.
  const int* counts = b.influenceCounts.data();
  size_t k = 0;
  for (size_t v = 0; v < vertices; v++) {
    const size_t end = k + size_t(counts[v]);
    const GmVec p = rest.vertices[v];
    float total = 0.0f, foundSum = 0.0f;
    GmVec s(0.0f, 0.0f, 0.0f);
    for (; k < end; k++) {
      const float w = b.weights[size_t(b.weightIndices[k])];
      const size_t j = size_t(b.jointIndices[k]);
      total += w;
      // Besides dropping the missing joint from the sum, this protects joints[j] below, because
      // found is also 0 for an index past the end of joints.
      if (!cache.found[j]) continue;
      foundSum += w;
      s += ((p * b.bindShapeMat) * b.bindPoseMats[j] * joints[j]->gmat()) * w;
    }
    if (foundSum == 0.0f) {
      out.vertices[v] = p;
      continue;
    }
    out.vertices[v] = foundSum == total ? s : s * (1.0f / foundSum);
  }
}

DeformableMesh::DeformableMesh() {
  skeleton = new SkSkeleton;
  skeleton->ref();
}

DeformableMesh::~DeformableMesh() {
  for (GmSnShape<GmModel>* n : dynamicMeshes) n->unref();
  for (GmSnShape<GmModel>* n : staticMeshes) n->unref();
  for (SkinWeight* w : skinWeights) delete w;
  if (skeleton) skeleton->unref();
}

void DeformableMesh::setSkeleton(SkSkeleton* s) {
  if (!s) {
    LOG("DeformableMesh %s: a null skeleton is refused", meshName.c_str());
    return;
  }
  // The new reference is taken before the old one is dropped, so that setting the current skeleton
  // again cannot destroy it in between. The joint pointers held by the bindings are not looked up
  // again here.
  s->ref();
  if (skeleton) skeleton->unref();
  skeleton = s;
}

// The index is also used for staticMeshes, which works because addMeshPair appends to both lists
// together.
int DeformableMesh::findMeshIndex(const std::string& name) const {
  for (size_t i = 0; i < dynamicMeshes.size(); i++) {
    if (sameText(dynamicMeshes[i]->shape().name, name)) return int(i);
  }
  return -1;
}

void DeformableMesh::addMeshPair(GmSnShape<GmModel>* staticNode, GmSnShape<GmModel>* dynamicNode) {
  if (!staticNode || !dynamicNode) return;
  staticNode->ref();
  dynamicNode->ref();
  dynamicNode->visible(false);
  staticMeshes.push_back(staticNode);
  dynamicMeshes.push_back(dynamicNode);
}

// Returns either the map's own list or the caller's scratch vector, so the pointer lasts only
// until morphTargets changes or single is reused. Reusing single keeps its string storage and
// avoids an allocation per binding.
const std::vector<std::string>* DeformableMesh::targetsOf(const SkinWeight& b, std::vector<std::string>& single) const {
  auto it = morphTargets.find(b.sourceMesh);
  if (it != morphTargets.end()) return &it->second;
  if (single.size() != 1) single.resize(1);
  single[0] = b.sourceMesh;
  return &single;
}

SkinBindingCache& DeformableMesh::cacheFor(size_t binding) {
  // Grows to the full binding count at once, so references handed out earlier stay valid unless
  // bindings have been added since.
  if (_caches.size() < skinWeights.size()) _caches.resize(skinWeights.size());
  return _caches[binding];
}

void DeformableMesh::update() {
  if (!meshVisible) return;
  bringUpToDate(skeleton);
  static thread_local std::vector<std::string> single;
  for (size_t b = 0; b < skinWeights.size(); b++) {
    const SkinWeight& binding = *skinWeights[b];
    SkinBindingCache& cache = cacheFor(b);
    for (const std::string& name : *targetsOf(binding, single)) {
      const int i = findMeshIndex(name);
      if (i < 0 || size_t(i) >= staticMeshes.size()) continue;
      // Leaves the loop instead of continuing, because the answer concerns the binding and would
      // be the same for its other targets.
      if (!skinBindingUsable(binding, meshName, cache)) break;
      skinVertices(binding, binding.joints, staticMeshes[size_t(i)]->shape(), dynamicMeshes[size_t(i)]->shape(), cache);
      dynamicMeshes[size_t(i)]->changed(true);
    }
  }
}

DeformableMeshInstance::DeformableMeshInstance() = default;

DeformableMeshInstance::~DeformableMeshInstance() {
  clearNodes();
  if (skeleton) skeleton->unref();
}

void DeformableMeshInstance::clearNodes() {
  for (GmSnShape<GmModel>* n : meshNodes) {
    // Nodes leave the group before their reference is dropped, and the group is released only
    // after the loop, since remove() still needs it.
    if (_root) _root->remove(n);
    n->unref();
  }
  meshNodes.clear();
  if (_root) _root->unref();
  _root = nullptr;
}

// The mesh is borrowed: no reference is taken, so it must live as long as this instance is
// updated. The nodes are copied once, in the order of staticMeshes, which lets an index from
// findMeshIndex address them too.
void DeformableMeshInstance::setDeformableMesh(DeformableMesh* m, GmSnGroup* root) {
  if (!m) return;
  clearNodes();
  mesh = m;
  _caches.clear();
  if (!root) {
    AvScene* scene = AvScene::peekScene();
    root = scene ? scene->getRootGroup() : nullptr;
  }
  _root = root;
  if (_root) _root->ref();
  for (GmSnShape<GmModel>* source : m->staticMeshes) {
    auto* node = new GmSnShape<GmModel>;
    node->shape() = source->shape();
    node->shape().name = source->shape().name;
    node->visible(false);
    node->ref();
    meshNodes.push_back(node);
    if (_root) _root->add(node);
  }
  updateJointLists();
}

void DeformableMeshInstance::setSkeleton(SkSkeleton* s) {
  if (!s) {
    LOG("DeformableMeshInstance: a null skeleton is refused");
    return;
  }
  s->ref();
  if (skeleton) skeleton->unref();
  skeleton = s;
  updateJointLists();
}

void DeformableMeshInstance::setVisibility(int v) {
  if (v < 0) return;
  // The flag also gates update(), so a hidden instance is not skinned and, when shown again, has
  // its last positions until the next update.
  visible = v != 0;
  for (GmSnShape<GmModel>* n : meshNodes) n->visible(visible);
}

// Builds one list per binding with one entry per joint name, in name order, so that entry j
// belongs to bind pose j. Needs both mesh and skeleton; whichever setter runs second does the
// work.
void DeformableMeshInstance::updateJointLists() {
  if (!skeleton || !mesh) return;
  jointLists.clear();
  for (SkinWeight* b : mesh->skinWeights) {
    std::vector<SkJoint*> list;
    list.reserve(b->jointNames.size());
    for (const std::string& name : b->jointNames) list.push_back(skeleton->search_joint(name));
    jointLists.push_back(std::move(list));
  }
  // Kept as long as jointLists, because update() indexes both by binding without a further check.
  _caches.assign(jointLists.size(), SkinBindingCache());
}

void DeformableMeshInstance::update() {
  if (!visible || !skeleton || !mesh) return;
  bringUpToDate(skeleton);
  // Catches bindings added to the shared mesh since the lists were built.
  if (jointLists.size() != mesh->skinWeights.size()) updateJointLists();
  static thread_local std::vector<std::string> single;
  for (size_t b = 0; b < mesh->skinWeights.size(); b++) {
    const SkinWeight& binding = *mesh->skinWeights[b];
    SkinBindingCache& cache = _caches[b];
    for (const std::string& name : *mesh->targetsOf(binding, single)) {
      const int i = mesh->findMeshIndex(name);
      // meshNodes is a snapshot, so pairs added to the mesh after setDeformableMesh have no node
      // here and are skipped.
      if (i < 0 || size_t(i) >= mesh->staticMeshes.size() || size_t(i) >= meshNodes.size()) continue;
      if (!skinBindingUsable(binding, mesh->meshName, cache)) break;
      skinVertices(binding, jointLists[b], mesh->staticMeshes[size_t(i)]->shape(), meshNodes[size_t(i)]->shape(), cache);
      meshNodes[size_t(i)]->changed(true);
    }
  }
}
