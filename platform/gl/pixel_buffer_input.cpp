/*
 * Turns a BGRA pixel buffer into a chain frame: on the context queue it uploads plane 0, draws it
 * with the pass-through program into a framebuffer from the cache at the picture's size, and hands
 * that to each target. The picture is drawn unturned; the rotation only goes to the targets, which
 * apply it themselves.
 */
#include "platform/gl/pixel_buffer_input.h"

#include "platform/gl/context.h"
#include "platform/gl/image_filter.h"

namespace platform::gl {

PixelBufferInput::PixelBufferInput() {
  Context::shared().runSync(
      [&] { program_ = linkedProgram(kStandardVertexShader, kPassthroughFragmentShader); });
}

PixelBufferInput::~PixelBufferInput() = default;

bool PixelBufferInput::processPixelBuffer(const platform::media::PixelBuffer& picture,
                                          const MediaTime& time, int rotation) {
  if (picture.format() != platform::media::PixelFormat::BGRA) return false;
  bool ok = false;
  Context::shared().runSync([&] {
    if (!program_) return;
    Context& context = Context::shared();
    context.setActiveProgram(program_);
    glActiveTexture(GL_TEXTURE3);
    if (!texture_.upload(picture, 0, GL_RGBA)) return;
    // Draw the upload into a chain framebuffer so targets can lock and release it like any other.
    outputFramebuffer_ = context.framebufferCache().fetch(picture.width(), picture.height());
    outputFramebuffer_->activate();
    glUniform1i(program_->uniformIndex("inputImageTexture"), 3);
    GLuint position = program_->attributeIndex("position");
    GLuint coordinate = program_->attributeIndex("inputTextureCoordinate");
    glVertexAttribPointer(position, 2, GL_FLOAT, GL_FALSE, 0, kFullQuadVertices);
    glVertexAttribPointer(coordinate, 2, GL_FLOAT, GL_FALSE, 0, textureCoordinatesForRotation(0));
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);

    const Size size{double(picture.width()), double(picture.height())};
    auto targets = targetList();
    for (const auto& t : targets) {
      // Rotation before size: ImageFilter swaps the size by its stored rotation, so the reverse
      // order would use the previous frame's rotation.
      t.input->setInputRotation(rotation, t.textureIndex);
      t.input->setInputSize(size, t.textureIndex);
      setInputFramebufferForTarget(t.input, t.textureIndex);
    }
    auto own = std::move(outputFramebuffer_);
    // Released after every target has been handed the framebuffer and before any is notified, as
    // in ImageFilter.
    own->unlock();
    for (const auto& t : targets) t.input->newFrameReadyAtTime(time, t.textureIndex);
    ok = true;
  });
  return ok;
}

}  // namespace platform::gl
