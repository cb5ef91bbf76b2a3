#pragma once

#include <map>
#include <memory>
#include <string>

#include "avatera_export.h"

class GmViewer;

// One GLSL program: a vertex and a fragment stage from text or files, compiled and linked in
// the host's GL context. A stage without source is left out.
class AVATERA_API AvmShaderProgram {
 public:
  AvmShaderProgram() = default;
  // Deletes its GL objects when a GL context is current; without one there is nothing it may
  // delete, and it deletes nothing.
  ~AvmShaderProgram();
  AvmShaderProgram(const AvmShaderProgram&) = delete;
  AvmShaderProgram& operator=(const AvmShaderProgram&) = delete;

  // Each non-null name is kept; a file that reads and is not empty becomes that stage's source.
  void loadFromFiles(const char* vertexFile, const char* fragmentFile);
  // Each non-null text becomes that stage's source.
  void setSources(const char* vertexSource, const char* fragmentSource);
  // Compiles both stages and links them, logging every info log. Built only when every stage
  // compiled and the program linked; a failure is logged and the program stays unbuilt, so that
  // its users fall back instead of drawing nothing. False without the GL 2.0 entry points.
  bool compileAndLink();
  // The whole file as text; empty when it cannot be opened or is empty.
  static std::string readShaderFile(const char* path);

  bool built() const { return _built; }
  // Compiled or linked with errors: not tried again.
  bool failed() const { return _failed; }
  int programID() const { return _program; }
  // Different for every link in the process (0 before the first): what was looked up in one
  // linked program may be kept while this stays the same.
  unsigned long linkSerial() const { return _linkSerial; }
  const std::string& vertexSource() const { return _vertexSource; }
  const std::string& fragmentSource() const { return _fragmentSource; }
  const std::string& vertexFile() const { return _vertexFile; }
  const std::string& fragmentFile() const { return _fragmentFile; }

 private:
  void deleteObjects();

  int _vertexShader = -1;
  int _fragmentShader = -1;
  int _program = -1;
  std::string _vertexFile;
  std::string _fragmentFile;
  std::string _vertexSource;
  std::string _fragmentSource;
  bool _built = false;
  bool _failed = false;
  unsigned long _linkSerial = 0;
};

// The process's GLSL programs by name, and whether the viewer's GL context can run them.
// Programs are registered at any time and compiled only by buildShaders, which the host calls
// with its GL context current (the engine never does).
class AVATERA_API AvmShaderManager {
 public:
  static AvmShaderManager& singleton();
  static void destroy_singleton();
  // 1: the uniform-array skinning programs can run; 0: the texture-buffer ones; 2: neither, or
  // not known yet.
  static int getShaderSupport() { return shaderSupport; }
  static int shaderSupport;

  AvmShaderManager();
  ~AvmShaderManager();
  AvmShaderManager(const AvmShaderManager&) = delete;
  AvmShaderManager& operator=(const AvmShaderManager&) = delete;

  // Null forgets the viewer and settles nothing: the next check runs again, with its own count
  // of failures.
  void setViewer(GmViewer* viewer);
  GmViewer* getViewer() const { return _viewer; }
  // Makes the viewer's GL context current; false without a viewer.
  bool initOpenGL();
  // Whether the viewer's context runs OpenGL 2.0 programs (level 1 from then on). A context
  // without them is logged and checked again, three times per viewer at most.
  bool initGLExtension();
  // Replaces a program of the same name; nothing while the support level is 2. Null leaves a
  // stage empty. Compiles nothing.
  void addShader(const char* name, const char* vertex, const char* fragment, bool fromFile);
  // Compiles and links every program neither built nor failed, in name order.
  void buildShaders();
  AvmShaderProgram* getShader(const std::string& name);
  size_t size() const { return _programs.size(); }

 private:
  std::map<std::string, std::unique_ptr<AvmShaderProgram>> _programs;
  GmViewer* _viewer = nullptr;
  bool _extensionSettled = false;
  int _failedChecks = 0;
};
