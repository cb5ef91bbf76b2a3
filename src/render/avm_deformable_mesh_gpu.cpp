/*
 * Skins meshes on the GPU and falls back to the CPU version of the base classes whenever that is
 * not possible. A mesh uploads its vertex data once into static buffers; on each update the bone
 * matrices are recomputed and handed to drawSkinned, which draws at once, so update must run with
 * a GL context current. An instance shares the buffers of its mesh but has its own matrices and,
 * at shader level 0, its own buffer texture. Level 0 passes matrices through that texture, level 1
 * through a uniform array limited to kMaxBones. While the GPU draws, the CPU scene nodes are
 * hidden.
 */
#include "render/avm_deformable_mesh_gpu.h"

#include <GL/glew.h>
#include <GL/glx.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "gm/gm_sn.h"
#include "gm/kcom_log.h"
#include "render/avm_shader_manager.h"
#include "render/avm_skinning_shaders.h"
#include "render/avm_texture.h"
#include "render/avm_texture_manager.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_skeleton.h"

namespace {

// GL objects may only be deleted in a current context; without one the driver dropped them.
bool contextCurrent() { return glXGetCurrentContext() != nullptr; }

// Positions in the buffers list. The order must match the push_back calls in initBuffer, since
// drawSkinned picks buffers by these values and checks only that there are 10.
enum BufferSlot { kRestPos, kTangent, kBiNormal, kNormal, kTexCoord, kWeight1, kWeight2, kTriIdx, kBoneID1, kBoneID2 };

// The size is taken in bytes from the element type; an empty list gives a buffer of zero bytes
// rather than none, which keeps the later positions in the list unchanged.
template <class T>
std::unique_ptr<GpuBuffer> makeBuffer(int tag, const char* name, const std::vector<T>& list, bool indices = false) {
  return std::make_unique<GpuBuffer>(tag, name, list.empty() ? nullptr : list.data(), list.size() * sizeof(T),
                                     indices);
}

// A location is -1 when the linked program has no active attribute of that name, and then there is
// nothing to feed. The buffer must be bound before the pointer call, because the null pointer
// there means offset 0 in the bound buffer.
void pointAttribute(GLint location, const GpuBuffer& buffer, int size) {
  if (location < 0) return;
  buffer.bind();
  glEnableVertexAttribArray(GLuint(location));
  glVertexAttribPointer(GLuint(location), size, GL_FLOAT, GL_FALSE, 0, nullptr);
}

// Binds a texture of the manager on unit, or reports that there is none.
bool bindTexture(int type, const std::string& name, int unit) {
  // On success the given unit stays the active one. On failure no GL state changes, and the caller
  // turns the result into the shader's use flag.
  AvmTexture* texture = name.empty() ? nullptr : AvmTextureManager::singleton().findTexture(type, name);
  if (!texture || texture->getID() == 0) return false;
  glActiveTexture(GLenum(GL_TEXTURE0 + unit));
  glBindTexture(GL_TEXTURE_2D, texture->getID());
  return true;
}

// The skinning program's uniform and attribute locations, looked up once per linked program
// rather than by name in every draw.
struct Locations {
  // Zero stands for nothing looked up yet; a different serial of the program makes locationsOf
  // fill the struct again.
  unsigned long link = 0;
  GLint transform, diffuseTexture, normalTexture, specularTexture, tex, diffuseMaterial, specularMaterial, shineness,
      useTexture, useNormalMap, useSpecularMap, useShadowMap;
  // BoneWeight1, BoneID1, BoneWeight2, BoneID2, tangent, binormal.
  GLint attributes[6];
};

// There is one cache for all callers, holding the last program asked for. Linking again may move
// locations, so the serial is compared rather than the program id.
const Locations& locationsOf(const AvmShaderProgram& program) {
  static Locations cached;
  if (cached.link == program.linkSerial()) return cached;
  const GLuint id = GLuint(program.programID());
  auto uniform = [id](const char* name) { return glGetUniformLocation(id, name); };
  cached.link = program.linkSerial();
  cached.transform = uniform("Transform");
  cached.diffuseTexture = uniform("diffuseTexture");
  cached.normalTexture = uniform("normalTexture");
  cached.specularTexture = uniform("specularTexture");
  cached.tex = uniform("tex");
  cached.diffuseMaterial = uniform("diffuseMaterial");
  cached.specularMaterial = uniform("specularMaterial");
  cached.shineness = uniform("shineness");
  cached.useTexture = uniform("useTexture");
  cached.useNormalMap = uniform("useNormalMap");
  cached.useSpecularMap = uniform("useSpecularMap");
  cached.useShadowMap = uniform("useShadowMap");
  // This order is the one drawSkinned relies on when it pairs index 0 with Weight1, 1 with
  // BoneID1, 2 with Weight2 and so on.
  const char* const attributes[6] = {"BoneWeight1", "BoneID1", "BoneWeight2", "BoneID2", "tangent", "binormal"};
  for (int a = 0; a < 6; a++) cached.attributes[a] = glGetAttribLocation(id, attributes[a]);
  return cached;
}

}  // namespace

// Uploads the data once and keeps at most the first 19 characters of the name. A GL context must
// be current, and data need only live until the constructor returns, as glBufferData copies it.
GpuBuffer::GpuBuffer(int tag, const char* name, const void* data, size_t bytes, bool indices)
    : _tag(tag), _name(name ? std::string(name).substr(0, 19) : ""), _indices(indices) {
  glGenBuffers(1, &_id);
  bind();
  glBufferData(_indices ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER, GLsizeiptr(bytes), bytes ? data : nullptr,
               GL_STATIC_DRAW);
  // A buffer left bound would make later client-side array pointers count as offsets into it.
  unbind();
}

GpuBuffer::~GpuBuffer() {
  if (_id && contextCurrent()) glDeleteBuffers(1, &_id);
}

void GpuBuffer::bind() const { glBindBuffer(_indices ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER, _id); }

void GpuBuffer::unbind() const { glBindBuffer(_indices ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER, 0); }

// Makes a buffer of count floats and a texture that reads from it. If either step fails, both ids
// end as 0, and update then refuses to write.
GpuTextureBuffer::GpuTextureBuffer(size_t count, const char* name) : _count(count), _name(name ? name : "") {
  // GLEW leaves the pointer of a function the driver does not offer null, so these are tested
  // before the first call.
  if (!glGenBuffers || !(glTexBufferEXT || glTexBuffer) || !glMapBuffer) {
    LOG("ERROR: GpuTextureBuffer %s: OpenGL offers no buffer textures.", _name.c_str());
    return;
  }
  // Clears errors left by earlier GL calls; otherwise the check at the end would blame this
  // texture for them and delete it.
  while (glGetError() != GL_NO_ERROR) {
  }
  const std::vector<float> zeros(count, 0.0f);
  glGenBuffers(1, &_buffer);
  glBindBuffer(GL_TEXTURE_BUFFER, _buffer);
  glBufferData(GL_TEXTURE_BUFFER, GLsizeiptr(count * sizeof(float)), zeros.empty() ? nullptr : zeros.data(),
               GL_DYNAMIC_DRAW);
  glBindBuffer(GL_TEXTURE_BUFFER, 0);
  glGenTextures(1, &_texture);
  glBindTexture(GL_TEXTURE_BUFFER, _texture);
  // The format has one float per texel, so a 4x4 matrix takes 16 texels.
  if (glTexBufferEXT)
    glTexBufferEXT(GL_TEXTURE_BUFFER, GL_LUMINANCE32F_ARB, _buffer);
  else
    glTexBuffer(GL_TEXTURE_BUFFER, GL_LUMINANCE32F_ARB, _buffer);
  glBindTexture(GL_TEXTURE_BUFFER, 0);
  if (glGetError() != GL_NO_ERROR) {
    LOG("ERROR: GpuTextureBuffer %s: a buffer texture of %zu floats cannot be made.", _name.c_str(), count);
    glDeleteTextures(1, &_texture);
    glDeleteBuffers(1, &_buffer);
    _texture = _buffer = 0;
  }
}

GpuTextureBuffer::~GpuTextureBuffer() {
  if (!contextCurrent()) return;
  if (_texture) glDeleteTextures(1, &_texture);
  if (_buffer) glDeleteBuffers(1, &_buffer);
}

// Copies at most the size fixed at construction and leaves any remainder as it was: 160 floats
// written to a buffer of 320 keep the old upper half. False means that nothing was written.
bool GpuTextureBuffer::update(const float* data, size_t count) {
  if (!valid() || !data) return false;
  glBindBuffer(GL_TEXTURE_BUFFER, _buffer);
  void* mapped = glMapBuffer(GL_TEXTURE_BUFFER, GL_WRITE_ONLY);
  if (mapped) {
    std::memcpy(mapped, data, std::min(count, _count) * sizeof(float));
    glUnmapBuffer(GL_TEXTURE_BUFFER);
  }
  glBindBuffer(GL_TEXTURE_BUFFER, 0);
  return mapped != nullptr;
}

bool AvmDeformableMeshGPU::useGPUDeformableMesh = false;
// The value ~0u means that there is no shadow map; drawSkinned then switches the shader's shadow
// lookup off.
unsigned int AvmDeformableMeshGPU::shadowMapID = ~0u;

AvmDeformableMeshGPU::AvmDeformableMeshGPU() = default;
AvmDeformableMeshGPU::~AvmDeformableMeshGPU() = default;

void AvmDeformableMeshGPU::initShaderProgram() {
  if (!AvmSkinningShaders::shaderProgramsAdded) AvmSkinningShaders::initShaderProgram();
}

// The programs are added before the manager initialises, and the skinning program is fetched only
// after that. Only levels 0 and 1 are accepted, because drawSkinned has a path for matrices in a
// texture and one for uniforms and no other.
bool AvmDeformableMeshGPU::gpuUsable() {
  initShaderProgram();
  AvmShaderManager& manager = AvmShaderManager::singleton();
  if (!manager.initOpenGL() || !manager.initGLExtension()) return false;
  const int level = AvmShaderManager::getShaderSupport();
  if (level != 0 && level != 1) return false;
  AvmShaderProgram* program = manager.getShader(kSkinBasicProgram);
  return program && program->built();
}

// Only the uniform array has a fixed length; at level 0 the texture is sized from the bone count
// instead.
bool AvmDeformableMeshGPU::bonesFit(size_t bones) {
  return AvmShaderManager::getShaderSupport() == 0 || bones <= size_t(kMaxBones);
}

// Does not set gpuReady itself: the callers store the result there. The skinning lists must be
// built first, since the buffers are filled from them.
bool AvmDeformableMeshGPU::initBuffer() {
  if (skinWeights.empty()) return false;
  if (gpuReady) return true;
  if (!buildSkinningBuffers()) return false;
  // Starting from an empty list keeps the count at 10 if the function runs again.
  buffers.clear();
  buffers.push_back(makeBuffer(32884, "RestPos", posBuffer));
  buffers.push_back(makeBuffer(4, "Tangent", tangentBuffer));
  buffers.push_back(makeBuffer(5, "BiNormal", binormalBuffer));
  buffers.push_back(makeBuffer(32885, "Normal", normalBuffer));
  buffers.push_back(makeBuffer(32888, "TexCoord", texCoordBuffer));
  buffers.push_back(makeBuffer(2, "Weight1", boneWeightBuffer[0]));
  buffers.push_back(makeBuffer(3, "Weight2", boneWeightBuffer[1]));
  buffers.push_back(makeBuffer(34963, "TriIdx", triBuffer, true));
  buffers.push_back(makeBuffer(0, "BoneID1", boneIDFloatBuffer[0]));
  buffers.push_back(makeBuffer(1, "BoneID2", boneIDFloatBuffer[1]));
  subMeshBuffers.clear();
  // One index buffer per subset in the same order, so that drawSkinned can use one index for both
  // lists.
  for (const auto& subset : subMeshes) subMeshBuffers.push_back(makeBuffer(34963, "TriIdx", subset->triBuffer, true));
  // Each bone needs 16 floats, so 50 bones make a texture of 800. At level 1 the pointer stays as
  // it is and the draw does not use it.
  if (AvmShaderManager::getShaderSupport() == 0) transformTexture = std::make_unique<GpuTextureBuffer>(16 * boneJoints.size());
  return true;
}

// The joints' global matrices must be current before this runs. The bind pose comes first in the
// product, then the joint; a bone without a joint keeps the matrix already in its slot.
void AvmDeformableMeshGPU::updateTransformBuffer() {
  transformBuffer.resize(boneJoints.size());
  for (size_t b = 0; b < boneJoints.size(); b++) {
    if (boneJoints[b]) transformBuffer[b] = boneBindPoses[b] * boneJoints[b]->gmat();
  }
}

// Hides the CPU version while the GPU draws, since showing both would draw the mesh twice.
void AvmDeformableMeshGPU::showCpuNodes(bool show) {
  for (GmSnShape<GmModel>* node : dynamicMeshes) {
    if (node) node->visible(show);
  }
}

// Tries the GPU and ends in the CPU path if any step fails. A failed initBuffer leaves gpuReady
// false, so it is tried again on the next update.
void AvmDeformableMeshGPU::update() {
  if (!useGPUDeformableMesh) {
    DeformableMesh::update();
    return;
  }
  if (!meshVisible) return;
  bool ok = gpuUsable();
  if (ok && !gpuReady) gpuReady = initBuffer();
  if (ok && gpuReady && !bonesFit(boneJoints.size())) {
    // The flag belongs to the mesh object, so the message appears once per mesh and not on every
    // update.
    if (!_tooManyBonesLogged) {
      LOG("DeformableMesh %s: %d bones are more than the %d GPU skinning takes; skinned on the CPU", meshName.c_str(),
          int(boneJoints.size()), kMaxBones);
      _tooManyBonesLogged = true;
    }
    ok = false;
  }
  if (ok && gpuReady) {
    // The products below read the joints' global matrices, so these are brought up to date first.
    if (skeleton) skeleton->update_global_matrices();
    updateTransformBuffer();
    if (drawSkinned(transformBuffer, transformTexture.get(), *this)) {
      showCpuNodes(false);
      return;
    }
  }
  showCpuNodes(true);
  DeformableMesh::update();
}

// Shared by meshes and instances: base supplies the buffers and materials, the caller its own
// matrices and texture. Every reason to return false is checked before the first GL state change,
// so the CPU path starts from an untouched state.
bool AvmDeformableMeshGPU::drawSkinned(const std::vector<GmMat>& transforms, GpuTextureBuffer* texture,
                                       const DeformableMesh& base) {
  const auto* mesh = dynamic_cast<const AvmDeformableMeshGPU*>(&base);
  AvmShaderProgram* program = AvmShaderManager::singleton().getShader(kSkinBasicProgram);
  if (!mesh || !program || !program->built() || mesh->buffers.size() != 10 ||
      mesh->subMeshBuffers.size() != mesh->subMeshes.size()) {
    return false;
  }
  const bool textureLevel = AvmShaderManager::getShaderSupport() == 0;
  static_assert(sizeof(GmMat) == 16 * sizeof(float), "bone matrices are uploaded as one float array");
  // A texture must hold 16 floats per matrix: 50 transforms need a count of at least 800. Without
  // the texture, the matrices must fit the uniform array.
  if (textureLevel ? !texture || !texture->valid() || texture->count() < 16 * transforms.size()
                   : transforms.size() > size_t(kMaxBones)) {
    return false;
  }
  const GLuint id = GLuint(program->programID());
  // Everything changed below but the buffers, arrays and program is given back by the pop.
  glPushAttrib(GL_ENABLE_BIT | GL_POLYGON_BIT | GL_COLOR_BUFFER_BIT | GL_TEXTURE_BIT);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glDisable(GL_POLYGON_SMOOTH);
  glEnable(GL_ALPHA_TEST);
  // Fragments with an alpha of 0.3 or less are dropped before blending: 76/255 (about 0.298) fails
  // and 77/255 (about 0.302) passes.
  glAlphaFunc(GL_GREATER, 0.3f);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_TEXTURE_2D);
  glDisable(GL_COLOR_MATERIAL);
  // The glUniform calls below act on the program in use, so this must come before them.
  glUseProgram(id);

  const Locations& at = locationsOf(*program);
  if (textureLevel) {
    if (!transforms.empty()) texture->update(transforms[0].e, 16 * transforms.size());
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_BUFFER, texture->textureID());
    glUniform1i(at.transform, 0);
  } else if (!transforms.empty()) {
    // GL_TRUE makes GL read each matrix row by row. The texture path has no such switch and hands
    // the shader the floats in memory order.
    glUniformMatrix4fv(at.transform, GLsizei(transforms.size()), GL_TRUE, transforms[0].e);
  }
  // Every sampler on its own unit, also those not read: a 2D sampler left on unit 0 beside the
  // buffer sampler there would make the draw fail.
  glUniform1i(at.diffuseTexture, 1);
  glUniform1i(at.normalTexture, 2);
  glUniform1i(at.specularTexture, 3);
  // These values are texture unit numbers, not texture ids: 1 to 3 match the bindTexture calls
  // below and 7 matches GL_TEXTURE7, where the shadow map is bound.
  glUniform1i(at.tex, 7);
  const auto& b = mesh->buffers;
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  b[kRestPos]->bind();
  // The null pointer is offset 0 in the buffer bound just before, so each bind must stay directly
  // ahead of its pointer call.
  glVertexPointer(3, GL_FLOAT, 0, nullptr);
  b[kNormal]->bind();
  glNormalPointer(GL_FLOAT, 0, nullptr);
  b[kTexCoord]->bind();
  glTexCoordPointer(2, GL_FLOAT, 0, nullptr);
  const GLint* attributes = at.attributes;
  // Weights and bone ids come in two buffers of four floats each, which gives a vertex room for
  // eight bones.
  pointAttribute(attributes[0], *b[kWeight1], 4);
  pointAttribute(attributes[1], *b[kBoneID1], 4);
  pointAttribute(attributes[2], *b[kWeight2], 4);
  pointAttribute(attributes[3], *b[kBoneID2], 4);
  pointAttribute(attributes[4], *b[kTangent], 3);
  pointAttribute(attributes[5], *b[kBiNormal], 3);
  // The array pointers keep the buffers they were set with, so clearing the binding does not
  // affect the draw.
  b[kBoneID2]->unbind();

  for (size_t s = 0; s < mesh->subMeshes.size(); s++) {
    const MeshSubset& subset = *mesh->subMeshes[s];
    const GmMaterial& m = subset.material;
    // Colour components are scaled from 0..255 to 0..1, so 51 becomes 0.2.
    glUniform4f(at.diffuseMaterial, m.diffuse.r / 255.0f, m.diffuse.g / 255.0f, m.diffuse.b / 255.0f,
                m.diffuse.a / 255.0f);
    glUniform4f(at.specularMaterial, m.specular.r / 255.0f, m.specular.g / 255.0f, m.specular.b / 255.0f,
                m.specular.a / 255.0f);
    glUniform1f(at.shineness, float(m.shininess));
    // The bind and the flag go together: without a texture the shader is told 0 and does not
    // depend on what the unit holds.
    glUniform1i(at.useTexture, bindTexture(0, subset.texName, 1) ? 1 : 0);
    glUniform1i(at.useNormalMap, bindTexture(1, subset.normalMapName, 2) ? 1 : 0);
    glUniform1i(at.useSpecularMap, bindTexture(2, subset.specularMapName, 3) ? 1 : 0);
    if (shadowMapID == ~0u) {
      glUniform1i(at.useShadowMap, 0);
    } else {
      glActiveTexture(GL_TEXTURE7);
      glBindTexture(GL_TEXTURE_2D, shadowMapID);
      // With comparison off, sampling returns the stored depth itself, spread over red, green and
      // blue by the luminance mode. The comparison function has no effect while the mode is
      // GL_NONE.
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_NONE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
      glTexParameteri(GL_TEXTURE_2D, GL_DEPTH_TEXTURE_MODE, GL_LUMINANCE);
      glUniform1i(at.useShadowMap, 1);
      glCullFace(GL_BACK);
    }
    const GpuBuffer& indices = *mesh->subMeshBuffers[s];
    indices.bind();
    // Each entry of triBuffer is one triangle with three indices, so 200 entries draw 600 indices,
    // read from offset 0 of the bound index buffer.
    glDrawElements(GL_TRIANGLES, GLsizei(3 * subset.triBuffer.size()), GL_UNSIGNED_INT, nullptr);
    indices.unbind();
    // Clears the units so that the next subset does not start with this one's textures bound.
    for (int unit = 1; unit <= 3; unit++) {
      glActiveTexture(GLenum(GL_TEXTURE0 + unit));
      glBindTexture(GL_TEXTURE_2D, 0);
    }
    if (shadowMapID != ~0u) {
      glActiveTexture(GL_TEXTURE7);
      glBindTexture(GL_TEXTURE_2D, 0);
    }
  }

  // Leave the arrays and texture unit as a fixed-function model drawn next expects them.
  for (int a = 0; a < 6; a++) {
    // Enabled vertex arrays are client state, which glPopAttrib does not restore, so they are
    // switched off by hand.
    if (attributes[a] >= 0) glDisableVertexAttribArray(GLuint(attributes[a]));
  }
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glUseProgram(0);
  // Unit 0 must be active here, because the buffer texture was bound on it and unbinding acts on
  // the active unit.
  glActiveTexture(GL_TEXTURE0);
  if (textureLevel) glBindTexture(GL_TEXTURE_BUFFER, 0);
  glPopAttrib();
  // The pop also restores the active unit saved with GL_TEXTURE_BIT, so unit 0 is selected once
  // more after it.
  glActiveTexture(GL_TEXTURE0);
  return true;
}

AvmDeformableMeshGPUInstance::~AvmDeformableMeshGPUInstance() = default;

// Prints before the reset, since the name and buffer id are read from the object that the reset
// destroys. Without a texture it does nothing.
void AvmDeformableMeshGPUInstance::deleteTransformTexture() {
  if (!transformTexture) return;
  // The texture's GL objects go with it (only while a GL context is current).
  std::printf("%10s (%d) is now destroied\n", transformTexture->name().c_str(), int(transformTexture->bufferID()));
  std::fflush(stdout);
  transformTexture.reset();
}

// Another mesh may have another number of bones, so the next GPU update must run initBuffer again
// and size the texture anew.
void AvmDeformableMeshGPUInstance::setDeformableMesh(DeformableMesh* mesh, GmSnGroup* root) {
  DeformableMeshInstance::setDeformableMesh(mesh, root);
  bufferReady = false;
}

// Builds the mesh's shared buffers if no one has yet and records that on the mesh, so further
// instances reuse them. It returns false when the mesh is not a GPU mesh, which leaves this
// instance on the CPU path.
bool AvmDeformableMeshGPUInstance::initBuffer() {
  auto* gpu = dynamic_cast<AvmDeformableMeshGPU*>(mesh);
  if (!gpu) return false;
  if (!gpu->gpuReady) gpu->gpuReady = gpu->initBuffer();
  if (!gpu->gpuReady) return false;
  if (AvmShaderManager::getShaderSupport() == 0) {
    deleteTransformTexture();
    // One entry per bone of the mesh, as the transform list has.
    transformTexture = std::make_unique<GpuTextureBuffer>(16 * gpu->boneJoints.size());
  }
  return true;
}

// Finds joints by name in the instance's own skeleton, so instances of one mesh can stand in
// different poses.
void AvmDeformableMeshGPUInstance::updateTransformBuffer() {
  if (!mesh || !skeleton) return;
  // Every bone, the rest bone (identity) included.
  transformBuffer.resize(mesh->boneJoints.size());
  for (const auto& [name, bone] : mesh->boneIndexMap) {
    // Skips an index outside either list, which would otherwise read or write past its end.
    if (bone < 0 || size_t(bone) >= transformBuffer.size() || size_t(bone) >= mesh->boneBindPoses.size()) continue;
    // A name the skeleton does not have leaves the slot with the matrix it already holds.
    if (SkJoint* joint = skeleton->search_joint(name)) transformBuffer[bone] = mesh->boneBindPoses[bone] * joint->gmat();
  }
}

void AvmDeformableMeshGPUInstance::showCpuNodes(bool show) {
  for (GmSnShape<GmModel>* node : meshNodes) {
    if (node) node->visible(show);
  }
}

// Follows the same steps as the mesh's update, but does nothing at all when invisible, also with
// GPU skinning off.
void AvmDeformableMeshGPUInstance::update() {
  if (!skeleton || !mesh || !visible) return;
  if (!AvmDeformableMeshGPU::useGPUDeformableMesh) {
    DeformableMeshInstance::update();
    return;
  }
  bool ok = AvmDeformableMeshGPU::gpuUsable();
  if (ok && !bufferReady) bufferReady = initBuffer();
  // Too many bones lead to the CPU path without a log message here.
  if (ok && bufferReady && !AvmDeformableMeshGPU::bonesFit(mesh->boneJoints.size())) ok = false;
  if (ok && bufferReady) {
    skeleton->update_global_matrices();
    updateTransformBuffer();
    if (AvmDeformableMeshGPU::drawSkinned(transformBuffer, transformTexture.get(), *mesh)) {
      showCpuNodes(false);
      return;
    }
  }
  // Reached when any GPU step failed: the nodes may still be hidden from an earlier GPU draw, so
  // they are shown again before the CPU version updates them.
  showCpuNodes(true);
  DeformableMeshInstance::update();
}
