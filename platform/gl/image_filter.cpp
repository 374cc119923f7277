/*
 * Provides the base filter's per-frame work: programs are linked once, or taken already linked
 * from the context's cache, and bound to the two standard attributes; each frame then draws the
 * locked input framebuffer into an output from the framebuffer cache and hands it to the targets.
 * setInputFramebuffer takes a lock on the input, renderToTexture releases it once drawn, and
 * informTargetsAboutNewFrame drops the output's own lock only after every target has been handed
 * it. Uniform values are stored per location and replayed before each draw.
 */
#include "platform/gl/image_filter.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/base/log.h"
#include "platform/gl/context.h"

namespace platform::gl {

const char* const kStandardVertexShader =
    "attribute vec4 position; attribute vec4 inputTextureCoordinate; "
    "varying vec2 textureCoordinate; "
    "void main() { gl_Position = position; textureCoordinate = inputTextureCoordinate.xy; }";

const char* const kPassthroughFragmentShader =
    "varying highp vec2 textureCoordinate; uniform sampler2D inputImageTexture; "
    "void main() { gl_FragColor = texture2D(inputImageTexture, textureCoordinate); }";

const char* const kColorSwizzlingFragmentShader =
    "varying highp vec2 textureCoordinate; uniform sampler2D inputImageTexture; "
    "void main() { gl_FragColor = texture2D(inputImageTexture, textureCoordinate).bgra; }";

std::shared_ptr<Program> linkedProgram(const std::string& vertex, const std::string& fragment) {
  Context& context = Context::shared();
  context.useAsCurrent();
  auto program = context.program(vertex, fragment);
  // Attributes are added and a link is run only for a program not yet linked, so a cached program
  // shared by several filters with these shaders is not relinked for each of them.
  if (!program->linked()) {
    program->addAttribute("position");
    program->addAttribute("inputTextureCoordinate");
    if (!program->link()) {
      logf("Program link log: %s", program->programLog().c_str());
      logf("Fragment shader compile log: %s", program->fragmentShaderLog().c_str());
      logf("Vertex shader compile log: %s", program->vertexShaderLog().c_str());
      return nullptr;
    }
  }
  return program;
}

bool ShaderBinding::bind(const std::string& vertex, const std::string& fragment) {
  program = linkedProgram(vertex, fragment);
  if (!program) return false;
  position = program->attributeIndex("position");
  textureCoordinate = program->attributeIndex("inputTextureCoordinate");
  inputTexture = program->uniformIndex("inputImageTexture");
  Context::shared().setActiveProgram(program);
  glEnableVertexAttribArray(position);
  glEnableVertexAttribArray(textureCoordinate);
  return true;
}

namespace {

// The quad covers every pixel of the viewport: no clear is needed before drawing it.
bool coversViewport(const float v[8]) {
  // Vertex order is (x0,y0), (x1,y1), (x2,y2), (x3,y3): vertex 0 must reach -1 on both axes,
  // vertex 1 share its y at x >= 1, vertex 2 share its x at y >= 1, and vertex 3 take vertex 1's x
  // and vertex 2's y. kFullQuadVertices passes; a quad with y from -0.75 to 0.75 does not, and
  // gets a clear.
  return v[0] <= -1 && v[1] <= -1 && v[2] >= 1 && v[3] == v[1] && v[4] == v[0] && v[5] >= 1 &&
         v[6] == v[2] && v[7] == v[5];
}

bool sameCoordinates(const float a[8], const float b[8]) { return std::equal(a, a + 8, b); }

}  // namespace

// forwardsUnchangedInput_ compares the shader text, so only the default pair or identical strings
// qualify. If the program fails to link, program_ stays null and renderToTexture drops every
// frame.
ImageFilter::ImageFilter(const std::string& fragmentShader, const std::string& vertexShader)
    : forwardsUnchangedInput_(fragmentShader == kPassthroughFragmentShader &&
                              vertexShader == kStandardVertexShader) {
  Context::shared().runSync([&] {
    ShaderBinding binding;
    if (!binding.bind(vertexShader, fragmentShader)) return;
    program_ = binding.program;
    positionAttribute_ = binding.position;
    textureCoordinateAttribute_ = binding.textureCoordinate;
    inputTextureUniform_ = binding.inputTexture;
  });
}

ImageFilter::~ImageFilter() {
  // A held input framebuffer goes back to the cache on the queue.
  if (firstInputFramebuffer_) {
    auto framebuffer = std::move(firstInputFramebuffer_);
    Context::shared().runSync([&] { framebuffer->unlock(); });
  }
}

// The cap replaces both sides once either side of the input exceeds it: with a maximum of
// 1280x720, a 1920x1080 input gives 1280x720, 640x480 stays 640x480, and 1920x600 also gives
// 1280x720. An empty maximum means no cap.
Size ImageFilter::sizeOfFBO() {
  Size maximum = maximumOutputSize();
  if (!maximum.empty() && (maximum.width < inputTextureSize_.width ||
                           maximum.height < inputTextureSize_.height))
    return maximum;
  return inputTextureSize_;
}

// Handing the same framebuffer again changes nothing, so its lock is not taken twice; otherwise
// the old one is released and the new one locked, keeping one lock per held framebuffer. Null only
// releases.
void ImageFilter::setInputFramebuffer(const FramebufferPtr& framebuffer, int) {
  if (firstInputFramebuffer_ == framebuffer) return;
  if (firstInputFramebuffer_) firstInputFramebuffer_->unlock();
  firstInputFramebuffer_ = framebuffer;
  if (firstInputFramebuffer_) firstInputFramebuffer_->lock();
}

void ImageFilter::setInputSize(const Size& size, int) {
  // The stored size is the upright picture's, so setInputRotation must come before this call: with
  // a left turn, 1920x1080 is stored as 1080x1920.
  Size rotated = size;
  if (rotationSwapsWidthAndHeight(inputRotation_)) rotated = {size.height, size.width};
  inputTextureSize_ = rotated;
}

void ImageFilter::setInputRotation(int rotation, int) { inputRotation_ = rotation; }

void ImageFilter::newFrameReadyAtTime(const MediaTime& time, int) {
  renderToTexture(kFullQuadVertices, textureCoordinatesForRotation(inputRotation_));
  informTargetsAboutNewFrame(time);
}

void ImageFilter::drawQuad(const float vertices[8], const float textureCoordinates[8]) {
  glVertexAttribPointer(positionAttribute_, 2, GL_FLOAT, GL_FALSE, 0, vertices);
  glVertexAttribPointer(textureCoordinateAttribute_, 2, GL_FLOAT, GL_FALSE, 0, textureCoordinates);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

bool ImageFilter::drawCopiesInput(const float vertices[8], const float textureCoordinates[8]) {
  if (!firstInputFramebuffer_ || !isFullQuad(vertices) ||
      !sameCoordinates(textureCoordinates, textureCoordinatesForRotation(kNoRotation)))
    return false;
  const Size size = sizeOfFBO();
  return firstInputFramebuffer_->width() == int(size.width) &&
         firstInputFramebuffer_->height() == int(size.height);
}

void ImageFilter::copyInputToNewOutput() {
  const Size size = sizeOfFBO();
  // drawCopiesInput has shown the input has this same size, so the whole region copies; the input
  // framebuffer is activated as the source and the copy lands in the output's texture on unit 1,
  // which is unbound afterwards.
  outputFramebuffer_ = Context::shared().framebufferCache().fetch(int(size.width), int(size.height));
  firstInputFramebuffer_->activate();
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, outputFramebuffer_->texture());
  glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, int(size.width), int(size.height));
  glBindTexture(GL_TEXTURE_2D, 0);
  outputFramebuffer_->activate();
  firstInputFramebuffer_->unlock();
  firstInputFramebuffer_.reset();
}

void ImageFilter::renderToTexture(const float vertices[8], const float textureCoordinates[8]) {
  // With no program or no input nothing is drawn: any input lock is released and no new output is
  // fetched.
  if (!program_ || !firstInputFramebuffer_) {
    if (firstInputFramebuffer_) firstInputFramebuffer_->unlock();
    firstInputFramebuffer_.reset();
    return;
  }
  // A stored uniform rules this out, since the draw's result could then differ from the input.
  if (forwardsUnchangedInput_ && uniforms_.empty() && drawCopiesInput(vertices, textureCoordinates)) {
    // Our lock on the input becomes the hold on our output.
    outputFramebuffer_ = std::move(firstInputFramebuffer_);
    return;
  }
  Context& context = Context::shared();
  context.setActiveProgram(program_);
  Size size = sizeOfFBO();
  outputFramebuffer_ = context.framebufferCache().fetch(int(size.width), int(size.height));
  outputFramebuffer_->activate();
  // Stored uniforms are replayed with this filter's program current, since another filter sharing
  // the program may have set other values since.
  for (auto& [location, apply] : uniforms_) apply(location);
  if (!coversViewport(vertices)) {
    glClearColor(backgroundColor_[0], backgroundColor_[1], backgroundColor_[2], backgroundColor_[3]);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  glActiveTexture(GL_TEXTURE2);
  // oneToOne holds only when each output pixel lines up with one input texel: full quad, equal
  // sizes and no quarter turn; it is passed on to bindInputTexture.
  const bool oneToOne = isFullQuad(vertices) && firstInputFramebuffer_->width() == int(size.width) &&
                        firstInputFramebuffer_->height() == int(size.height) &&
                        !rotationSwapsWidthAndHeight(inputRotation_);
  bindInputTexture(firstInputFramebuffer_->texture(), oneToOne);
  glUniform1i(inputTextureUniform_, 2);
  drawQuad(vertices, textureCoordinates);
  firstInputFramebuffer_->unlock();
  firstInputFramebuffer_.reset();
}

void ImageFilter::informTargetsAboutNewFrame(const MediaTime& time) {
  if (!outputFramebuffer_) return;
  auto targets = targetList();
  const Size size = sizeOfFBO();
  for (const auto& t : targets) {
    if (t.input->shouldIgnoreUpdatesToThisTarget()) continue;
    t.input->setInputSize(size, t.textureIndex);
    // Every target is handed the framebuffer and its size before this filter's own lock is dropped
    // below, so the output stays locked throughout the hand-off; notifications come only after all
    // targets hold it.
    setInputFramebufferForTarget(t.input, t.textureIndex);
  }
  // The targets hold their own locks now.
  auto own = std::move(outputFramebuffer_);
  own->unlock();
  for (const auto& t : targets) {
    if (t.input->shouldIgnoreUpdatesToThisTarget()) continue;
    t.input->newFrameReadyAtTime(time, t.textureIndex);
  }
}

void ImageFilter::setUniform(const std::string& name, std::function<void(GLint)> apply) {
  // Unknown names and a filter without a program are ignored. The value is set at once and kept
  // per location, so setting the same name again replaces the stored closure.
  Context::shared().runSync([&] {
    if (!program_) return;
    GLint location = program_->uniformIndex(name);
    if (location < 0) return;
    Context::shared().setActiveProgram(program_);
    apply(location);
    uniforms_[location] = std::move(apply);
  });
}

void ImageFilter::setFloat(const std::string& name, float value) {
  setUniform(name, [value](GLint l) { glUniform1f(l, value); });
}

void ImageFilter::setVec2(const std::string& name, float x, float y) {
  setUniform(name, [x, y](GLint l) { glUniform2f(l, x, y); });
}

void ImageFilter::setVec4(const std::string& name, float x, float y, float z, float w) {
  setUniform(name, [x, y, z, w](GLint l) { glUniform4f(l, x, y, z, w); });
}

void ImageFilter::setMatrix3(const std::string& name, const float matrix[9]) {
  // Copied into an array the closure owns, so the caller's matrix need not outlive this call for
  // the replays before later draws.
  std::array<float, 9> m;
  std::memcpy(m.data(), matrix, sizeof(float) * 9);
  setUniform(name, [m](GLint l) { glUniformMatrix3fv(l, 1, GL_FALSE, m.data()); });
}

}  // namespace platform::gl
