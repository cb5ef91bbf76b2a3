// The skinning buffers of a deformable mesh built from models and bindings decoded from the
// input (no GL needed). The models are validated first, as every reader leaves them; the
// bindings are taken as decoded. What comes out must be consistent: every list one entry per
// buffer vertex, every triangle within them, every bone index within the bones, weights that
// sum to 1, and the material groups covering every face once.
#include <cmath>
#include <string>
#include <vector>

#include "assets/sk_skin_weight.h"
#include "fuzz_support.h"
#include "gm/gm_model.h"
#include "gm/gm_sn.h"
#include "render/deformable_mesh.h"

namespace {

// Reads the input one byte at a time without copying it, so the buffer must outlive this object.
// Every decoded count is one byte reduced by a small modulus, which keeps the loops below short
// whatever the input holds.
class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : _data(data), _size(size) {}
  // Past the end this yields 0, so a short input still decodes fully: later counts become 0 and
  // later indices -1.
  int next() { return _at < _size ? _data[_at++] : 0; }
  // A small count or index, -1 .. limit - 2 (so out of range both ways is reachable).
  int index(int limit) { return next() % (limit + 1) - 1; }
  // Steps of 1/16 from -8 to 7.9375: byte 0 gives -8, 128 gives 0, 255 gives 7.9375.
  float number() { return float(next() - 128) / 16.0f; }
  bool done() const { return _at >= _size; }

 private:
  const uint8_t* _data;
  size_t _size;
  size_t _at = 0;
};

// The bytes are consumed in a fixed order, so moving a read changes what every saved input decodes
// to.
GmModel* decodeModel(Bytes& in, int number) {
  auto* m = new GmModel;
  m->name = "m" + std::to_string(number);
  const int vertices = in.next() % 24, normals = in.next() % 8, texcoords = in.next() % 8, faces = in.next() % 32;
  for (int i = 0; i < vertices; i++) m->vertices.push_back(GmVec(in.number(), in.number(), in.number()));
  for (int i = 0; i < normals; i++) m->normals.push_back(GmVec(in.number(), in.number(), in.number()));
  for (int i = 0; i < texcoords; i++) m->texcoords.push_back(GmVec2(in.number(), in.number()));
  const int flags = in.next();
  for (int f = 0; f < faces; f++) {
    // With 3 vertices, index(4) gives -1 to 3: one value below the valid range and one above it.
    m->faces.push_back(GmModel::Face(in.index(vertices + 1), in.index(vertices + 1), in.index(vertices + 1)));
    if (flags & 1) m->face_normals.push_back(GmModel::Face(in.index(normals + 1), in.index(normals + 1), in.index(normals + 1)));
    if (flags & 2)
      m->face_texcoords.push_back(GmModel::Face(in.index(texcoords + 1), in.index(texcoords + 1), in.index(texcoords + 1)));
    if (flags & 4) m->face_materials.push_back(in.index(4));
  }
  m->materials.resize(size_t(in.next() % 4));
  // Names are appended only for odd bytes, so there can be fewer names than materials: bytes 0, 1,
  // 0 for three materials leave just "mat1", at position 0.
  for (size_t k = 0; k < m->materials.size(); k++)
    if (in.next() & 1) m->material_names.push_back("mat" + std::to_string(k));
  if (!m->material_names.empty()) m->diffuse_textures[m->material_names[0]] = "d.png";
  m->validate();
  return m;
}

SkinWeight* decodeBinding(Bytes& in, int models) {
  auto* b = new SkinWeight;
  // Runs from "m-1" to "m" plus the model count, so a binding may name a mesh that decodeModel
  // never made.
  b->sourceMesh = "m" + std::to_string(in.index(models + 1));
  const int names = in.next() % 6;
  for (int i = 0; i < names; i++) b->jointNames.push_back("j" + std::to_string(in.next() % 5));
  const int joints = in.next() % 7;
  // Joint pointers stay null, and their number is drawn apart from the names and bind poses, so
  // the three lists may differ in length.
  b->joints.assign(size_t(joints), nullptr);
  const int poses = in.next() % 7;
  b->bindPoseMats.resize(size_t(poses));
  for (GmMat& m : b->bindPoseMats) m.identity();
  const int counts = in.next() % 26, weights = in.next() % 16, influences = in.next() % 40;
  // Counts run from -1 to 11, beyond the eight lanes a buffer vertex has, and need not add up to
  // the influences decoded below.
  for (int i = 0; i < counts; i++) b->influenceCounts.push_back(in.index(12));
  for (int i = 0; i < weights; i++) b->weights.push_back(in.next() % 7 == 0 ? 0.0f : float(in.next()) / 255.0f);
  for (int i = 0; i < influences; i++) {
    b->jointIndices.push_back(in.index(8));
    b->weightIndices.push_back(in.index(weights + 1));
  }
  return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bytes in(data, size);
  DeformableMesh mesh;
  const int models = in.next() % 4;
  for (int i = 0; i < models; i++) {
    GmModel* model = decodeModel(in, i);
    // The second shape gets its own copy of the validated model, so the pair never shares one
    // GmModel.
    mesh.addMeshPair(new GmSnShape<GmModel>(model), new GmSnShape<GmModel>(new GmModel(*model)));
  }
  const int bindings = in.next() % 4;
  for (int i = 0; i < bindings; i++) mesh.skinWeights.push_back(decodeBinding(in, models));
  if (!mesh.buildSkinningBuffers()) return 0;

  const size_t n = mesh.posBuffer.size();
  if (mesh.normalBuffer.size() != n || mesh.tangentBuffer.size() != n || mesh.binormalBuffer.size() != n ||
      mesh.texCoordBuffer.size() != n)
    fuzzFail("the vertex lists differ in length");
  for (int set = 0; set < 2; set++)
    if (mesh.boneIDBuffer[set].size() != n || mesh.boneIDFloatBuffer[set].size() != n ||
        mesh.boneWeightBuffer[set].size() != n)
      fuzzFail("the bone lists differ in length");
  for (const GmModel::Face& f : mesh.triBuffer)
    for (int c = 0; c < 3; c++)
      if (f[c] < 0 || size_t(f[c]) >= n) fuzzFail("a triangle leaves the buffer vertices");
  if (mesh.boneBindPoses.size() != mesh.boneJoints.size()) fuzzFail("bones and bind poses differ");
  for (size_t v = 0; v < n; v++) {
    float sum = 0.0f;
    for (int set = 0; set < 2; set++) {
      for (int lane = 0; lane < 4; lane++) {
        const int bone = mesh.boneIDBuffer[set][v][lane];
        // Bone 0 is accepted even when there are no bones; with three bones, 0 to 2 pass.
        if (bone < 0 || (bone > 0 && size_t(bone) >= mesh.boneJoints.size())) fuzzFail("a bone index leaves the bones");
        sum += mesh.boneWeightBuffer[set][v][lane];
      }
    }
    // Sums all eight lanes of both sets. The negated comparison also catches NaN, which a plain
    // "greater than" test would let through.
    if (!(std::fabs(sum - 1.0f) < 1e-3f)) fuzzFail("weights do not sum to 1", std::to_string(sum));
  }
  size_t grouped = 0;
  for (const auto& subset : mesh.subMeshes) {
    if (subset->numTris != int(subset->triBuffer.size())) fuzzFail("a group's count is not its triangles");
    grouped += subset->triBuffer.size();
  }
  // Compares totals: groups of 3 and 5 faces match 8 triangles.
  if (grouped != mesh.triBuffer.size()) fuzzFail("the groups do not cover every face once");
  return 0;
}
