#pragma once

#include <memory>
#include <string>
#include <vector>

#include "avatera_export.h"
#include "gm/gm_mat.h"
#include "render/deformable_mesh.h"

// One GL buffer object filled once from a flat array (static usage). Binding it binds its
// target (GL_ARRAY_BUFFER, or GL_ELEMENT_ARRAY_BUFFER for triangle indices).
class AVATERA_API GpuBuffer {
 public:
  GpuBuffer(int tag, const char* name, const void* data, size_t bytes, bool indices);
  ~GpuBuffer();
  GpuBuffer(const GpuBuffer&) = delete;
  GpuBuffer& operator=(const GpuBuffer&) = delete;
  void bind() const;
  void unbind() const;
  unsigned int id() const { return _id; }
  const std::string& name() const { return _name; }
  int tag() const { return _tag; }

 private:
  unsigned int _id = 0;
  int _tag;
  std::string _name;
  bool _indices;
};

// n floats in a GL buffer that shaders read as a buffer texture, one float per texel
// (GL_LUMINANCE32F_ARB), rewritten every frame: the bone matrices of the texture-buffer level.
class AVATERA_API GpuTextureBuffer {
 public:
  // Makes the buffer of n zero floats and the texture over it; valid() tells whether the
  // context could.
  explicit GpuTextureBuffer(size_t count, const char* name = "Transform");
  ~GpuTextureBuffer();
  GpuTextureBuffer(const GpuTextureBuffer&) = delete;
  GpuTextureBuffer& operator=(const GpuTextureBuffer&) = delete;
  // Copies count floats from data (count() at most) into the buffer; false when it cannot be
  // mapped.
  bool update(const float* data, size_t count);
  bool valid() const { return _buffer != 0 && _texture != 0; }
  unsigned int bufferID() const { return _buffer; }
  unsigned int textureID() const { return _texture; }
  size_t count() const { return _count; }
  const std::string& name() const { return _name; }

 private:
  unsigned int _buffer = 0;
  unsigned int _texture = 0;
  size_t _count;
  std::string _name;
};

// A DeformableMesh that, with useGPUDeformableMesh set and a viewer able to run "Skin_Basic",
// skins and draws its flattened buffers in the viewer's GL context (one matrix per bone per
// frame) instead of skinning its nodes on the CPU. It falls back to the CPU, showing its skinned
// nodes, whenever that is not possible (no viewer, no OpenGL 2.0, a program that did not build,
// more bones than the shader addresses).
class AVATERA_API AvmDeformableMeshGPU : public DeformableMesh {
 public:
  AvmDeformableMeshGPU();
  ~AvmDeformableMeshGPU() override;
  // Draws on the GPU when it can, else skins on the CPU; in the viewer's GL context.
  void update() override;
  // Builds the skinning buffers once and uploads them; false without bindings or when the
  // buffers cannot be built.
  bool initBuffer();
  // One matrix per bone: its bind pose times its joint's global matrix; a null joint's entry
  // keeps its value.
  void updateTransformBuffer();
  // Draws mesh's buffers with "Skin_Basic" and transforms (through texture at the
  // texture-buffer level); leaves the GL state as it found it but for the program's uniforms.
  // False when the program, the buffers or the texture are not there.
  static bool drawSkinned(const std::vector<GmMat>& transforms, GpuTextureBuffer* texture,
                          const DeformableMesh& mesh);
  static void initShaderProgram();
  // Whether the GPU path can run now: a viewer made current, OpenGL 2.0, a built "Skin_Basic".
  static bool gpuUsable();
  // Whether bones bones can be drawn at the current level: the uniform array holds kMaxBones.
  static bool bonesFit(size_t bones);

  // GPU skinning wanted; set by the "deformableGPU" viewer mode, never cleared by the engine.
  static bool useGPUDeformableMesh;
  // The host's shadow-pass depth texture; all bits set means none.
  static unsigned int shadowMapID;
  // The most bones the uniform-array program addresses.
  static const int kMaxBones = 140;

  bool gpuReady = false;
  std::vector<GmMat> transformBuffer;
  // RestPos, Tangent, BiNormal, Normal, TexCoord, Weight1, Weight2, TriIdx, BoneID1, BoneID2.
  std::vector<std::unique_ptr<GpuBuffer>> buffers;
  std::vector<std::unique_ptr<GpuBuffer>> subMeshBuffers;
  // 16 floats per bone, at the texture-buffer level only.
  std::unique_ptr<GpuTextureBuffer> transformTexture;

 private:
  void showCpuNodes(bool show);
  bool _tooManyBonesLogged = false;
};

// An instance drawing its own pose with the buffers of its AvmDeformableMeshGPU.
class AVATERA_API AvmDeformableMeshGPUInstance : public DeformableMeshInstance {
 public:
  AvmDeformableMeshGPUInstance() = default;
  ~AvmDeformableMeshGPUInstance() override;
  void setDeformableMesh(DeformableMesh* mesh, GmSnGroup* root = nullptr) override;
  void update() override;
  // False when the mesh is not a GPU mesh or its buffers cannot be made. At the texture-buffer
  // level it makes its own transform texture anew.
  bool initBuffer();
  void updateTransformBuffer();
  // Deletes the transform texture, saying so on standard output.
  void deleteTransformTexture();

  bool bufferReady = false;
  std::vector<GmMat> transformBuffer;
  std::unique_ptr<GpuTextureBuffer> transformTexture;

 private:
  void showCpuNodes(bool show);
};
