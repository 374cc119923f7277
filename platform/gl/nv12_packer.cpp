/*
 * Builds the luma and chroma programs once; each pack call then draws two quads into one cached
 * framebuffer, luma into the first two thirds of its rows and chroma into the rest, with weights
 * derived from the buffer's colour matrix, and reads the result back into the NV12 planes. The
 * packed framebuffer stays locked between calls, is replaced only when the size changes, and the
 * destructor releases it on the queue.
 */
#include "platform/gl/nv12_packer.h"

#include <GLES2/gl2ext.h>

#include <cstring>
#include <string>

#include "platform/base/log.h"
#include "platform/gl/context.h"
#include "platform/gl/pixel_transfer.h"

namespace platform::gl {
namespace {

using platform::media::PixelBuffer;
using platform::media::PixelFormat;
using platform::media::YCbCrMatrix;

// The texel's four bytes in memory order are v.x, v.y, v.z, v.w; with BGRA storage read back
// as BGRA (a plain copy) that means writing them as b, g, r, a.
std::string storeOrder() { return canStoreBGRA() && canReadBGRA() ? "v.zyxw" : "v"; }

// Packed texel c covers source pixels 4c..4c+3, and its centre falls at source x = 4c+2; the
// offsets -1.5 to 1.5 texels land on the centres of those four pixels, in order.
std::string lumaShader() {
  return "varying highp vec2 textureCoordinate; uniform sampler2D inputImageTexture;"
         "uniform highp float texelWidth; uniform highp vec4 lumaWeights;"
         "highp float luma(highp float dx) {"
         "  highp vec3 c = texture2D(inputImageTexture, vec2(textureCoordinate.x + dx * texelWidth,"
         "                                                  textureCoordinate.y)).rgb;"
         "  return dot(c, lumaWeights.rgb) + lumaWeights.a;"
         "}"
         "void main() {"
         "  highp vec4 v = vec4(luma(-1.5), luma(-0.5), luma(0.5), luma(1.5));"
         "  gl_FragColor = " + storeOrder() + ";"
         "}";
}

// Each chroma sample is taken between four pixels: linear filtering averages the 2 x 2 block.
std::string chromaShader() {
  // Offsets of one source texel land between pixels 4c and 4c+1 and between 4c+2 and 4c+3; each
  // chroma row's centre sits between source rows 2r and 2r+1, so one filtered read is the 2 x 2
  // mean.
  return "varying highp vec2 textureCoordinate; uniform sampler2D inputImageTexture;"
         "uniform highp float texelWidth; uniform highp vec4 cbWeights; uniform highp vec4 crWeights;"
         "void main() {"
         "  highp vec3 a = texture2D(inputImageTexture, vec2(textureCoordinate.x - texelWidth, textureCoordinate.y)).rgb;"
         "  highp vec3 b = texture2D(inputImageTexture, vec2(textureCoordinate.x + texelWidth, textureCoordinate.y)).rgb;"
         "  highp vec4 v = vec4(dot(a, cbWeights.rgb), dot(a, crWeights.rgb),"
         "                      dot(b, cbWeights.rgb), dot(b, crWeights.rgb)) + vec4(cbWeights.a, crWeights.a, cbWeights.a, crWeights.a);"
         "  gl_FragColor = " + storeOrder() + ";"
         "}";
}

struct Weights {
  float y[4], cb[4], cr[4];
};

// Video range: luma 16..235, chroma 16..240 around 128, for R'G'B' in 0..1.
Weights weightsFor(YCbCrMatrix matrix) {
  // BT.709 for that matrix, BT.601 for any other. Worked with 601: luma weights 0.299, 0.587,
  // 0.114 times 219/255; white (1,1,1) gives 219/255 + 16/255 = 235/255, and since each chroma row
  // of weights sums to zero, white's Cb and Cr are 128/255.
  const double kr = matrix == YCbCrMatrix::ITU_R_709 ? 0.2126 : 0.299;
  const double kb = matrix == YCbCrMatrix::ITU_R_709 ? 0.0722 : 0.114;
  const double kg = 1.0 - kr - kb;
  const double ys = 219.0 / 255.0, cs = 224.0 / 255.0;
  Weights w{};
  const double y[3] = {kr, kg, kb};
  for (int i = 0; i < 3; ++i) w.y[i] = float(ys * y[i]);
  w.y[3] = float(16.0 / 255.0);
  // Cb = (B' - Y') / (2 (1 - kb)), Cr = (R' - Y') / (2 (1 - kr)).
  const double cb[3] = {-kr, -kg, 1.0 - kb}, cr[3] = {1.0 - kr, -kg, -kb};
  for (int i = 0; i < 3; ++i) {
    w.cb[i] = float(cs * cb[i] / (2.0 * (1.0 - kb)));
    w.cr[i] = float(cs * cr[i] / (2.0 * (1.0 - kr)));
  }
  w.cb[3] = w.cr[3] = float(128.0 / 255.0);
  return w;
}

constexpr float kQuadCoordinates[8] = {0, 0, 1, 0, 0, 1, 1, 1};
// The framebuffer is 1.5 heights tall: luma fills the first two thirds, chroma the last.
constexpr float kLumaQuad[8] = {-1, -1, 1, -1, -1, 1.0f / 3.0f, 1, 1.0f / 3.0f};
// NDC y = 1/3 splits the 2-unit height at 4/3 of it: rows 0..height of the height*3/2 rows for
// luma, the remaining height/2 rows for chroma.
constexpr float kChromaQuad[8] = {-1, 1.0f / 3.0f, 1, 1.0f / 3.0f, -1, 1, 1, 1};

void drawQuad(const ShaderBinding& binding, const float vertices[8]) {
  glVertexAttribPointer(binding.position, 2, GL_FLOAT, GL_FALSE, 0, vertices);
  glVertexAttribPointer(binding.textureCoordinate, 2, GL_FLOAT, GL_FALSE, 0, kQuadCoordinates);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

}  // namespace

NV12Packer::NV12Packer() {
  Context::shared().runSync([&] {
    if (luma_.bind(kStandardVertexShader, lumaShader())) {
      lumaTexelWidth_ = luma_.program->uniformIndex("texelWidth");
      lumaWeights_ = luma_.program->uniformIndex("lumaWeights");
    }
    if (chroma_.bind(kStandardVertexShader, chromaShader())) {
      chromaTexelWidth_ = chroma_.program->uniformIndex("texelWidth");
      cbWeights_ = chroma_.program->uniformIndex("cbWeights");
      crWeights_ = chroma_.program->uniformIndex("crWeights");
    }
  });
}

NV12Packer::~NV12Packer() {
  if (!packed_) return;
  auto packed = std::move(packed_);
  Context::shared().runSync([&] { packed->unlock(); });
}

bool NV12Packer::pack(GLuint texture, PixelBuffer& out) {
  const int width = out.width(), height = out.height();
  // Nothing is drawn for a program that did not link, a buffer that is not video-range NV12, or a
  // size canPack rejects.
  if (!ready() || out.format() != PixelFormat::NV12VideoRange || !canPack(width, height)) return false;
  Context& context = Context::shared();
  const int columns = width / 4, rows = height * 3 / 2;
  // Example: 1920x1080 gives 480 columns and 1620 rows. The framebuffer is reused while these
  // match; otherwise the old one is released first.
  if (!packed_ || packed_->width() != columns || packed_->height() != rows) {
    if (packed_) packed_->unlock();
    packed_ = context.framebufferCache().fetch(columns, rows);
  }
  packed_->activate();
  const Weights w = weightsFor(out.colorMatrix());
  glActiveTexture(GL_TEXTURE4);
  // Luma samples sit on texel centres: the nearest texel is exact and costs about half.
  bindInputTexture(texture, true);

  context.setActiveProgram(luma_.program);
  glUniform1i(luma_.inputTexture, 4);
  glUniform1f(lumaTexelWidth_, 1.0f / float(width));
  glUniform4fv(lumaWeights_, 1, w.y);
  drawQuad(luma_, kLumaQuad);

  // The same unit 4 is rebound for chroma without the nearest-texel setting, since the 2 x 2
  // averaging relies on filtering between pixels.
  bindInputTexture(texture, false);
  context.setActiveProgram(chroma_.program);
  glUniform1i(chroma_.inputTexture, 4);
  glUniform1f(chromaTexelWidth_, 1.0f / float(width));
  glUniform4fv(cbWeights_, 1, w.cb);
  glUniform4fv(crWeights_, 1, w.cr);
  drawQuad(chroma_, kChromaQuad);

  if (!out.lock(platform::media::LockMode::ReadWrite)) {
    logf("[gl] pixel buffer stayed locked; picture not read back");
    return false;
  }
  // Pending errors are drained so the check after the read reflects only the read-back.
  while (glGetError() != GL_NO_ERROR) {
  }
  // Chosen by the same test as the shaders' store order, so both agree on byte order.
  const GLenum format = canStoreBGRA() && canReadBGRA() ? GL_BGRA_EXT : GL_RGBA;
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  uint8_t* y = out.planeData(0);
  uint8_t* uv = out.planeData(1);
  const size_t w0 = size_t(width);
  // The single read needs both planes tight (width bytes per row, exactly columns texels of 4
  // bytes) and the chroma plane right after the luma plane; it then fills both at once.
  if (out.bytesPerRow(0) == w0 && out.bytesPerRow(1) == w0 && uv == y + w0 * size_t(height)) {
    glReadPixels(0, 0, columns, rows, format, GL_UNSIGNED_BYTE, y);
  } else {
    // Otherwise the packed image is read tight into scratch_ and each luma and chroma row copied
    // to its padded place.
    scratch_.resize(w0 * size_t(rows));
    glReadPixels(0, 0, columns, rows, format, GL_UNSIGNED_BYTE, scratch_.data());
    for (int r = 0; r < height; ++r) std::memcpy(y + size_t(r) * out.bytesPerRow(0), &scratch_[size_t(r) * w0], w0);
    for (int r = 0; r < height / 2; ++r)
      std::memcpy(uv + size_t(r) * out.bytesPerRow(1), &scratch_[size_t(height + r) * w0], w0);
  }
  const bool ok = glGetError() == GL_NO_ERROR;
  out.unlock(platform::media::LockMode::ReadWrite);
  return ok;
}

}  // namespace platform::gl
