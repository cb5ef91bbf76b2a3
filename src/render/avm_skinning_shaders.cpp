// The GLSL texts of the two skinning programs, held in the library (no shader files on disk).
#include "render/avm_skinning_shaders.h"

#include <string>

#include "render/avm_shader_manager.h"

namespace {

// Bone matrices from a uniform array (support level 1): 140 bones at most. A position is a row
// vector times the bone's matrix, as GmMat multiplies.
const char* const kUniformArrayVertex = R"(
uniform mat4 Transform[140];
)";
// Each vertex blends up to eight bones, four from BoneID1 with BoneWeight1 and four from BoneID2
// with BoneWeight2. All eight matrices are read whatever their weights, so an unused slot still
// needs an index from 0 to 139 beside its zero weight. The sum is not normalised, so the weights
// must add up to 1: with weights 0.75 and 0.25, bones that move x to 2 and 6 give 1.5 + 1.5 = 3.
// Lights 0 and 1 count as directional, since their position is used as a direction without
// subtracting the vertex.
const char* const kUniformArrayVertexBody = R"(
varying vec3 tv;
varying vec3 bv;

void main() {
  vec3 pos = vec3(0.0);
  vec3 nor = vec3(0.0);
  vec3 tan = vec3(0.0);
  vec3 bin = vec3(0.0);
  for (int i = 0; i < 4; i++) {
    mat4 m1 = Transform[int(BoneID1[i])];
    mat4 m2 = Transform[int(BoneID2[i])];
    pos += (vec4(gl_Vertex.xyz, 1.0) * m1).xyz * BoneWeight1[i] + (vec4(gl_Vertex.xyz, 1.0) * m2).xyz * BoneWeight2[i];
    nor += (vec4(gl_Normal, 0.0) * m1).xyz * BoneWeight1[i] + (vec4(gl_Normal, 0.0) * m2).xyz * BoneWeight2[i];
    tan += (vec4(tangent, 0.0) * m1).xyz * BoneWeight1[i] + (vec4(tangent, 0.0) * m2).xyz * BoneWeight2[i];
    bin += (vec4(binormal, 0.0) * m1).xyz * BoneWeight1[i] + (vec4(binormal, 0.0) * m2).xyz * BoneWeight2[i];
  }
  vec4 skinned = vec4(pos, 1.0);
  vPos = gl_TextureMatrix[7] * gl_ModelViewMatrix * skinned;
  gl_Position = gl_ModelViewProjectionMatrix * skinned;
  for (int l = 0; l < 2; l++) {
    lightDir[l] = normalize(gl_LightSource[l].position.xyz);
    halfVector[l] = normalize(gl_LightSource[l].halfVector.xyz);
  }
  gl_TexCoord[0] = gl_MultiTexCoord0;
  normal = normalize(gl_NormalMatrix * gl_Normal);
  tv = normalize(gl_NormalMatrix * tangent);
  bv = normalize(gl_NormalMatrix * binormal);
}
)";

// Bone matrices from a texture buffer (support level 0): bone k is texels 16k .. 16k + 15, its
// matrix in memory order.
const char* const kTextureBufferVertex = R"(#version 120
#extension GL_EXT_gpu_shader4 : require
uniform samplerBuffer Transform;
)";
// Bone 2 starts at texel 32: its translation is texels 44, 45 and 46, and the first column of its
// rotation is texels 32, 36 and 40. GLSL fills a mat3 column by column and v * r takes the dot
// product with each column, so x becomes x * t32 + y * t36 + z * t40. Texels 3, 7, 11 and 15 of a
// bone are not read, so its matrix must be affine. Slots 0 to 3 come from the first attribute pair
// and 4 to 7 from the second: slot 5 is BoneID2[1] with BoneWeight2[1].
const char* const kTextureBufferVertexBody = R"(
varying float dist[2];
varying vec3 tv;
varying vec3 bv;

mat3 rotation(int bone) {
  int base = bone * 16;
  return mat3(texelFetchBuffer(Transform, base + 0).r, texelFetchBuffer(Transform, base + 4).r,
              texelFetchBuffer(Transform, base + 8).r, texelFetchBuffer(Transform, base + 1).r,
              texelFetchBuffer(Transform, base + 5).r, texelFetchBuffer(Transform, base + 9).r,
              texelFetchBuffer(Transform, base + 2).r, texelFetchBuffer(Transform, base + 6).r,
              texelFetchBuffer(Transform, base + 10).r);
}

vec3 translation(int bone) {
  int base = bone * 16;
  return vec3(texelFetchBuffer(Transform, base + 12).r, texelFetchBuffer(Transform, base + 13).r,
              texelFetchBuffer(Transform, base + 14).r);
}

void main() {
  vec3 pos = vec3(0.0);
  vec3 nor = vec3(0.0);
  for (int i = 0; i < 8; i++) {
    int bone = int(i < 4 ? BoneID1[i] : BoneID2[i - 4]);
    float w = i < 4 ? BoneWeight1[i] : BoneWeight2[i - 4];
    // Row vector times matrix: v * R is the transpose applied as a column.
    mat3 r = rotation(bone);
    pos += (gl_Vertex.xyz * r + translation(bone)) * w;
    nor += (gl_Normal * r) * w;
  }
  vec4 skinned = vec4(pos, 1.0);
  vPos = gl_TextureMatrix[7] * gl_ModelViewMatrix * skinned;
  gl_Position = gl_ModelViewProjectionMatrix * skinned;
  for (int l = 0; l < 2; l++) {
    lightDir[l] = normalize(gl_LightSource[l].position.xyz);
    halfVector[l] = normalize(gl_LightSource[l].halfVector.xyz);
    dist[l] = 0.0;
  }
  gl_TexCoord[0] = gl_MultiTexCoord0;
  normal = normalize(gl_NormalMatrix * nor);
  tv = normalize(gl_NormalMatrix * tangent);
  bv = normalize(gl_NormalMatrix * binormal);
}
)";

// What both vertex shaders take and give, after their bone-matrix uniform.
const char* const kVertexInterface = R"(
uniform int updateNormal;
attribute vec4 BoneID1;
attribute vec4 BoneID2;
attribute vec4 BoneWeight1;
attribute vec4 BoneWeight2;
attribute vec3 tangent;
attribute vec3 binormal;
varying vec4 vPos;
varying vec3 normal;
varying vec3 lightDir[2];
varying vec3 halfVector[2];
)";

// The whole text of a vertex shader: its bone matrices, the interface, its body.
const std::string& vertexText(int level) {
  // Static, so each text is joined once and the c_str() pointers handed out stay valid after the
  // call.
  static const std::string uniformArray = std::string(kUniformArrayVertex) + kVertexInterface + kUniformArrayVertexBody;
  // The matrix header has to come first: GLSL accepts #version only at the start of a shader, and
  // #extension before the declarations.
  static const std::string textureBuffer = std::string(kTextureBufferVertex) + kVertexInterface + kTextureBufferVertexBody;
  // Every level other than 1 gets the texture-buffer text, so both callers check the level
  // beforehand.
  return level == 1 ? uniformArray : textureBuffer;
}

// Reads none of the varyings, so it links with the same vertex text as the lit program, and both
// place a vertex alike.
const char* const kWhiteFragment = R"(
void main() { gl_FragColor = vec4(1.0, 1.0, 1.0, 1.0); }
)";

// The tangent is first made perpendicular to bv. Normal map values go from 0..1 to -1..1, and the
// mapped normal is taken only when it lies on the same side as the surface normal. The shadow
// factor is a steep ramp rather than a yes or no: a stored depth equal to s.z gives 1, one smaller
// by 0.001 gives 1 - 0.85 = 0.15, and one smaller by 1/850 or more gives 0. It darkens both lights
// together and leaves alpha alone. A light facing away from n adds neither diffuse nor specular.
const char* const kLightingFragment = R"(
uniform sampler2D diffuseTexture;
uniform sampler2D normalTexture;
uniform sampler2D specularTexture;
uniform sampler2D tex;
uniform int useTexture;
uniform int useNormalMap;
uniform int useSpecularMap;
uniform int useShadowMap;
uniform vec4 diffuseMaterial;
uniform vec4 specularMaterial;
uniform float shineness;
varying vec4 vPos;
varying vec3 normal;
varying vec3 lightDir[2];
varying vec3 halfVector[2];
varying vec3 tv;
varying vec3 bv;

void main() {
  vec4 color = vec4(0.0, 0.0, 0.0, 1.0);
  vec3 t = normalize(tv - bv * dot(tv, bv));
  vec3 b = normalize(bv);
  vec3 nv = normalize(normal);
  vec4 base = useTexture == 0 ? diffuseMaterial : texture2D(diffuseTexture, gl_TexCoord[0].st);
  float alpha = base.a * diffuseMaterial.a;
  vec3 m = normalize(texture2D(normalTexture, gl_TexCoord[0].st).rgb * 2.0 - 1.0);
  vec3 mapped = normalize(-t * m.x - b * m.y + nv * m.z);
  vec3 n = normalize(normal);
  if (useNormalMap == 1 && dot(mapped, n) > 0.0) n = mapped;
  vec3 specular = useSpecularMap == 1 ? texture2D(specularTexture, gl_TexCoord[0].st).rgb : specularMaterial.rgb;
  float shadow = 1.0;
  if (useShadowMap == 1) {
    vec4 s = vPos / vPos.w;
    s.z += 0.000005;
    float d = texture2D(tex, s.st).r;
    shadow = clamp((d - s.z) * 850.0 + 1.0, 0.0, 1.0);
  }
  for (int l = 0; l < 2; l++) {
    float lambert = dot(n, lightDir[l]);
    if (lambert > 0.0) {
      color.rgb += base.rgb * gl_LightSource[l].diffuse.rgb * lambert +
                   specular * pow(max(dot(n, normalize(halfVector[l])), 0.0), shineness + 1.0);
    }
  }
  gl_FragColor = vec4(color.rgb * shadow, alpha);
}
)";

}  // namespace

const char* const kSkinBasicProgram = "Skin_Basic";
const char* const kSkinShadowProgram = "Skin_Shadow";

bool AvmSkinningShaders::shaderProgramsAdded = false;

void AvmSkinningShaders::initShaderProgram() {
  shaderProgramsAdded = true;
  // Fetched before the level is read: if this call creates the manager, its constructor resets the
  // level to 2, and an earlier reading would be stale.
  AvmShaderManager& manager = AvmShaderManager::singleton();
  const int level = AvmShaderManager::getShaderSupport();
  if (level != 0 && level != 1) {
    // Not known yet: the next frame tries again.
    shaderProgramsAdded = false;
    return;
  }
  const char* vertex = vertexText(level).c_str();
  // The program copies the text, and nothing is compiled until buildShaders runs. The name passed
  // here is the key getShader looks up.
  manager.addShader(kSkinShadowProgram, vertex, kWhiteFragment, false);
  manager.addShader(kSkinBasicProgram, vertex, kLightingFragment, false);
}

const char* AvmSkinningShaders::vertexShader(int level) {
  return level == 1 || level == 0 ? vertexText(level).c_str() : nullptr;
}
