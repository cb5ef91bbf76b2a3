#pragma once

#include "avatera_export.h"

// The names the two skinning programs are registered under: the lit one the skinned meshes draw
// with, and one writing white for a shadow pass a host may render.
AVATERA_API extern const char* const kSkinBasicProgram;
AVATERA_API extern const char* const kSkinShadowProgram;

// Registers the skinning programs with the shader manager for its support level; the GPU
// skinned meshes call it while shaderProgramsAdded is false. At level 2 (not known yet) it
// registers nothing and leaves the flag false, so the next frame tries again.
class AVATERA_API AvmSkinningShaders {
 public:
  static void initShaderProgram();
  static bool shaderProgramsAdded;
  // The skinning vertex shader of a support level (1 uniform array, 0 texture buffer); null
  // for any other.
  static const char* vertexShader(int level);
};
