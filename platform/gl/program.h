#pragma once
// A vertex and fragment shader pair linked into one program (context queue only).

#include <GLES2/gl2.h>

#include <string>
#include <vector>

namespace platform::gl {

class Program {
 public:
  Program(const std::string& vertexShader, const std::string& fragmentShader);
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // Attributes get their locations in the order they are added, before linking.
  void addAttribute(const std::string& name);
  GLuint attributeIndex(const std::string& name) const;
  GLint uniformIndex(const std::string& name) const;
  bool link();
  bool linked() const { return linked_; }
  void use() const;

  const std::string& vertexShaderLog() const { return vertexLog_; }
  const std::string& fragmentShaderLog() const { return fragmentLog_; }
  const std::string& programLog() const { return programLog_; }

 private:
  GLuint compile(GLenum type, const std::string& source, std::string* log);

  GLuint program_ = 0;
  GLuint vertex_ = 0;
  GLuint fragment_ = 0;
  bool linked_ = false;
  std::vector<std::string> attributes_;
  std::string vertexLog_, fragmentLog_, programLog_;
};

}  // namespace platform::gl
