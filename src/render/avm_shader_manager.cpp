/*
 * Keeps GLSL programs by name and turns their sources into linked GL programs in the viewer's
 * context. The steps depend on each other: a viewer is set, the extension check moves the support
 * level from 2 to 1, programs are registered as plain text, and buildShaders compiles them later.
 * Registration needs a known level, and compiling needs a current context with loaded entry
 * points. A program stores its GL objects as ids, with -1 for none, and a failed build gives back
 * whatever it had created.
 */
#include "render/avm_shader_manager.h"

#include <GL/glew.h>
#include <GL/glx.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "gm/kcom_log.h"
#include "scene/gm_viewer.h"

namespace {

// GL objects may only be deleted in a context; a program outliving its viewer's has none.
bool contextCurrent() { return glXGetCurrentContext() != nullptr; }

// GLEW exposes these functions as pointers that stay null until glewInit has loaded them, so they
// are tested before a call could go through a null pointer.
bool shaderEntryPoints() {
  return glCreateShader && glShaderSource && glCompileShader && glGetShaderiv && glGetShaderInfoLog &&
         glCreateProgram && glAttachShader && glLinkProgram && glGetProgramiv && glGetProgramInfoLog &&
         glDeleteShader && glDeleteProgram;
}

void logInfo(GLuint object, bool program) {
  GLint length = 0;
  program ? glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length) : glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
  // GL counts the terminating zero in this length: 0 means no log, and 1 means an empty one, which
  // the test of text[0] below keeps out of the log.
  if (length < 1) return;
  std::vector<char> text(size_t(length) + 1, '\0');
  GLsizei written = 0;
  program ? glGetProgramInfoLog(object, length, &written, text.data())
          : glGetShaderInfoLog(object, length, &written, text.data());
  if (text[0]) LOG("%s\n", text.data());
}

// The shader's id, or -1 (logged) when it does not compile.
int compileStage(GLenum kind, const std::string& source, const char* what) {
  const GLuint shader = glCreateShader(kind);
  if (!shader) return -1;
  const char* text = source.c_str();
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  // Logged before the status is looked at, so that warnings from a shader that does compile are
  // seen too.
  logInfo(shader, false);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok != GL_TRUE) {
    LOG("ERROR: the %s shader does not compile.", what);
    glDeleteShader(shader);
    return -1;
  }
  return int(shader);
}

AvmShaderManager* g_manager = nullptr;

}  // namespace

AvmShaderProgram::~AvmShaderProgram() { deleteObjects(); }

void AvmShaderProgram::deleteObjects() {
  if (contextCurrent() && glDeleteShader && glDeleteProgram) {
    if (_program >= 0) glDeleteProgram(GLuint(_program));
    if (_vertexShader >= 0) glDeleteShader(GLuint(_vertexShader));
    if (_fragmentShader >= 0) glDeleteShader(GLuint(_fragmentShader));
  }
  // The ids are forgotten even when nothing could be deleted, so a second call finds -1 and does
  // nothing.
  _program = _vertexShader = _fragmentShader = -1;
  _built = false;
}

std::string AvmShaderProgram::readShaderFile(const char* path) {
  if (!path) return std::string();
  std::ifstream in(path);
  if (!in) return std::string();
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void AvmShaderProgram::loadFromFiles(const char* vertexFile, const char* fragmentFile) {
  if (vertexFile) {
    _vertexFile = vertexFile;
    std::string text = readShaderFile(vertexFile);
    // A file that gives no text leaves the earlier source in place, although the stored file name
    // has already changed.
    if (!text.empty()) _vertexSource = std::move(text);
  }
  if (fragmentFile) {
    _fragmentFile = fragmentFile;
    std::string text = readShaderFile(fragmentFile);
    if (!text.empty()) _fragmentSource = std::move(text);
  }
}

void AvmShaderProgram::setSources(const char* vertexSource, const char* fragmentSource) {
  if (vertexSource) _vertexSource = vertexSource;
  if (fragmentSource) _fragmentSource = fragmentSource;
}

bool AvmShaderProgram::compileAndLink() {
  deleteObjects();
  if (!shaderEntryPoints()) {
    LOG("ERROR: OpenGL offers no shader programs; nothing compiled.");
    _failed = true;
    return false;
  }
  bool ok = true;
  if (!_vertexSource.empty()) {
    _vertexShader = compileStage(GL_VERTEX_SHADER, _vertexSource, "vertex");
    // The compile call stands outside the && chain, so a broken vertex stage does not keep the
    // fragment stage's errors from being logged.
    ok = ok && _vertexShader >= 0;
  }
  if (!_fragmentSource.empty()) {
    _fragmentShader = compileStage(GL_FRAGMENT_SHADER, _fragmentSource, "fragment");
    ok = ok && _fragmentShader >= 0;
  }
  if (ok) {
    _program = int(glCreateProgram());
    if (_vertexShader >= 0) glAttachShader(GLuint(_program), GLuint(_vertexShader));
    if (_fragmentShader >= 0) glAttachShader(GLuint(_program), GLuint(_fragmentShader));
    glLinkProgram(GLuint(_program));
    logInfo(GLuint(_program), true);
    GLint linked = GL_FALSE;
    glGetProgramiv(GLuint(_program), GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
      LOG("ERROR: the shader program does not link.");
      ok = false;
    }
  }
  if (!ok) {
    // Also releases a stage that compiled when the other one, or the link, failed.
    deleteObjects();
    _failed = true;
    return false;
  }
  static unsigned long links = 0;
  // The counter is shared by all programs: two programs linked in turn get 1 and 2, and linking
  // the first again gives it 3.
  _linkSerial = ++links;
  _built = true;
  return true;
}

int AvmShaderManager::shaderSupport = 2;

AvmShaderManager& AvmShaderManager::singleton() {
  if (!g_manager) g_manager = new AvmShaderManager;
  return *g_manager;
}

void AvmShaderManager::destroy_singleton() {
  delete g_manager;
  g_manager = nullptr;
}

// The level is static and outlives a destroyed manager, so a new one puts it back to unknown.
AvmShaderManager::AvmShaderManager() { shaderSupport = 2; }

AvmShaderManager::~AvmShaderManager() { _programs.clear(); }

void AvmShaderManager::setViewer(GmViewer* viewer) {
  _viewer = viewer;
  if (!viewer) {
    _extensionSettled = false;
    _failedChecks = 0;
  }
}

bool AvmShaderManager::initOpenGL() {
  if (!_viewer) return false;
  _viewer->makeGLContext();
  return true;
}

bool AvmShaderManager::initGLExtension() {
  // Once settled, the stored level answers without touching GL: 1 after a success, still 2 when
  // three checks have failed.
  if (_extensionSettled) return shaderSupport != 2;
  // Comes before glewInit, which needs a current context. A call without a viewer leaves here and
  // is not counted as a failed check.
  if (!initOpenGL()) return false;
  const GLenum status = glewInit();
  // GLEW reports 4 (no GLX version) on some surfaces although the functions load.
  const bool loaded = contextCurrent() && (status == GLEW_OK || status == 4);
  if (loaded && (GLEW_VERSION_2_0 || GLEW_VERSION_3_0)) {
    LOG("Ready for OpenGL 2.0.\n");
    _extensionSettled = true;
    shaderSupport = 1;
    return true;
  }
  LOG("OpenGL 2.0 not supported. GPU Shader will be disabled.\n");
  if (++_failedChecks >= 3) _extensionSettled = true;
  return false;
}

void AvmShaderManager::addShader(const char* name, const char* vertex, const char* fragment, bool fromFile) {
  if (shaderSupport == 2 || !name) return;
  auto program = std::make_unique<AvmShaderProgram>();
  if (fromFile)
    program->loadFromFiles(vertex, fragment);
  else
    program->setSources(vertex, fragment);
  // Replacing an entry destroys the old program, so a pointer from an earlier getShader call for
  // this name must not be used afterwards.
  _programs[name] = std::move(program);
}

void AvmShaderManager::buildShaders() {
  for (auto& entry : _programs)
    if (!entry.second->built() && !entry.second->failed()) entry.second->compileAndLink();
}

AvmShaderProgram* AvmShaderManager::getShader(const std::string& name) {
  // Uses find because operator[] would insert a null program for an unknown name, which
  // buildShaders would then dereference.
  auto it = _programs.find(name);
  return it == _programs.end() ? nullptr : it->second.get();
}
