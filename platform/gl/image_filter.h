#pragma once
// The base filter of the chain: renders its input framebuffer through a vertex and a fragment
// shader into an output framebuffer and hands that to its targets. Subclasses choose the output
// size, the geometry and extra drawing; uniform setters run synchronously on the context queue
// and are re-applied before each draw, since filters with the same shaders share one program.

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/gl/image_chain.h"
#include "platform/gl/program.h"

namespace platform::gl {

extern const char* const kStandardVertexShader;
extern const char* const kPassthroughFragmentShader;
extern const char* const kColorSwizzlingFragmentShader;

// Builds (or takes from the context's cache) the program for these shaders with the attributes
// "position" and "inputTextureCoordinate"; on a link failure logs the three logs and answers
// null. Context queue only.
std::shared_ptr<Program> linkedProgram(const std::string& vertex, const std::string& fragment);

// A linked program with the locations every single-input stage draws with.
struct ShaderBinding {
  std::shared_ptr<Program> program;
  GLuint position = 0;
  GLuint textureCoordinate = 1;
  GLint inputTexture = -1;
  // Links (context queue only), makes it current and enables both attribute arrays.
  bool bind(const std::string& vertex, const std::string& fragment);
};

// Additive blending (source times its alpha, plus what is there) for the draws in its scope.
class ScopedAdditiveBlending {
 public:
  ScopedAdditiveBlending() {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  }
  ~ScopedAdditiveBlending() { glDisable(GL_BLEND); }
  ScopedAdditiveBlending(const ScopedAdditiveBlending&) = delete;
  ScopedAdditiveBlending& operator=(const ScopedAdditiveBlending&) = delete;
};

class ImageFilter : public ImageOutput, public ImageInput {
 public:
  explicit ImageFilter(const std::string& fragmentShader = kPassthroughFragmentShader,
                       const std::string& vertexShader = kStandardVertexShader);
  ~ImageFilter() override;

  // ImageInput
  void newFrameReadyAtTime(const MediaTime& time, int textureIndex) override;
  void setInputFramebuffer(const FramebufferPtr& framebuffer, int textureIndex) override;
  void setInputSize(const Size& size, int textureIndex) override;
  void setInputRotation(int rotation, int textureIndex) override;

  // Output size; the input size (turned by the input rotation) unless a subclass fixes it.
  virtual Size sizeOfFBO();
  Size inputTextureSize() const { return inputTextureSize_; }
  int inputRotation() const { return inputRotation_; }

  // Uniform setters (synchronous on the context queue).
  void setFloat(const std::string& name, float value);
  void setVec2(const std::string& name, float x, float y);
  void setVec4(const std::string& name, float x, float y, float z, float w);
  void setMatrix3(const std::string& name, const float matrix[9]);

  bool programReady() const { return program_ != nullptr; }

 protected:
  // Clears a new output framebuffer and draws the input with these vertices and texture
  // coordinates; releases the input framebuffer.
  virtual void renderToTexture(const float vertices[8], const float textureCoordinates[8]);
  // Hands the output framebuffer and its size to every target, then the new-frame notification.
  virtual void informTargetsAboutNewFrame(const MediaTime& time);
  void drawQuad(const float vertices[8], const float textureCoordinates[8]);
  // True when drawing the input with these vertices and coordinates into the output would
  // reproduce it texel for texel: the full quad, unturned coordinates and the same size.
  bool drawCopiesInput(const float vertices[8], const float textureCoordinates[8]);
  // Takes a new output framebuffer and copies the input into it without a draw (a plain copy
  // on llvmpipe, where a draw costs a shader run per pixel); releases the input. Only for a
  // draw that copies the input (drawCopiesInput). Leaves the output bound.
  void copyInputToNewOutput();
  void setUniform(const std::string& name, std::function<void(GLint)> apply);

  std::shared_ptr<Program> program_;
  GLuint positionAttribute_ = 0;
  GLuint textureCoordinateAttribute_ = 1;
  GLint inputTextureUniform_ = -1;
  FramebufferPtr firstInputFramebuffer_;
  Size inputTextureSize_;
  int inputRotation_ = kNoRotation;
  float backgroundColor_[4] = {0, 0, 0, 0};
  // A plain pass-through filter whose draw would copy its input hands the input framebuffer
  // itself on: the picture is the same and no pass is spent. Subclasses that draw more into
  // their output (which would then be their input, shared with other targets) turn this off.
  bool forwardsUnchangedInput_ = false;

 private:
  std::map<GLint, std::function<void(GLint)>> uniforms_;
};

}  // namespace platform::gl
