/*
 * Compiles a vertex and a fragment shader, binds attribute locations and links them into one GL
 * program. The constructor compiles both, stores each compile log and attaches those that
 * compiled. addAttribute calls must come before link, which fails at once if either shader is
 * missing and otherwise records the link log. After a successful link the shaders are deleted;
 * after a failed one they stay until the destructor.
 */
#include "platform/gl/program.h"

#include <algorithm>

namespace platform::gl {
namespace {

// A length of 1 or less holds at most the terminator, so there is no log; the text is cut at the
// first NUL.
std::string shaderInfoLog(GLuint shader) {
  GLint length = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
  if (length <= 1) return {};
  std::string log(size_t(length), '\0');
  glGetShaderInfoLog(shader, length, nullptr, log.data());
  log.resize(log.find('\0') == std::string::npos ? log.size() : log.find('\0'));
  return log;
}

}  // namespace

Program::Program(const std::string& vertexShader, const std::string& fragmentShader) {
  program_ = glCreateProgram();
  vertex_ = compile(GL_VERTEX_SHADER, vertexShader, &vertexLog_);
  fragment_ = compile(GL_FRAGMENT_SHADER, fragmentShader, &fragmentLog_);
  if (vertex_) glAttachShader(program_, vertex_);
  if (fragment_) glAttachShader(program_, fragment_);
}

Program::~Program() {
  if (vertex_) glDeleteShader(vertex_);
  if (fragment_) glDeleteShader(fragment_);
  if (program_) glDeleteProgram(program_);
}

GLuint Program::compile(GLenum type, const std::string& source, std::string* log) {
  GLuint shader = glCreateShader(type);
  const GLchar* text = source.c_str();
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint status = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
  *log = shaderInfoLog(shader);
  if (status != GL_TRUE) {
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

// A name already added is ignored. Each location is the name's position in the list, bound to the
// program and taking effect at the next link.
void Program::addAttribute(const std::string& name) {
  if (std::find(attributes_.begin(), attributes_.end(), name) != attributes_.end()) return;
  attributes_.push_back(name);
  glBindAttribLocation(program_, GLuint(attributes_.size() - 1), name.c_str());
}

GLuint Program::attributeIndex(const std::string& name) const {
  auto it = std::find(attributes_.begin(), attributes_.end(), name);
  return GLuint(it - attributes_.begin());
}

GLint Program::uniformIndex(const std::string& name) const {
  return glGetUniformLocation(program_, name.c_str());
}

bool Program::link() {
  if (!vertex_ || !fragment_) {
    programLog_ = "shader did not compile";
    return false;
  }
  glLinkProgram(program_);
  GLint status = GL_FALSE;
  glGetProgramiv(program_, GL_LINK_STATUS, &status);
  GLint length = 0;
  glGetProgramiv(program_, GL_INFO_LOG_LENGTH, &length);
  if (length > 1) {
    programLog_.assign(size_t(length), '\0');
    glGetProgramInfoLog(program_, length, nullptr, programLog_.data());
  }
  if (status != GL_TRUE) return false;
  glDeleteShader(vertex_);
  glDeleteShader(fragment_);
  vertex_ = fragment_ = 0;
  linked_ = true;
  return true;
}

void Program::use() const { glUseProgram(program_); }

}  // namespace platform::gl
