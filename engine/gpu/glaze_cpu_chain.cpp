/*
 * Does on the CPU what the GL chain does: it turns each NV12 camera frame into a stream picture of
 * the chain's size, feeds the previews and returns an NV12 buffer for the encoder. process takes a
 * direct path when the frame already has the stream's size, orientation and levels. Otherwise it
 * crops, turns and scales into the planar scaled_, converts the levels, optionally smooths the
 * luma, then converts into the output NV12. Previews see the picture before the watermark, and on
 * the planar path before the mirror for cameraPosition_ 2. mutex_ guards only params_ and
 * previews_.
 */
#include "engine/gpu/glaze_cpu_chain.h"

#include <libyuv.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/gpu/glaze_buffer_output.h"
#include "engine/gpu/glaze_transforms_filter.h"

using platform::gl::Size;
using platform::media::LockMode;
using platform::media::MediaTime;
using platform::media::PixelBuffer;
using platform::media::PixelFormat;
using platform::media::YCbCrMatrix;

namespace {

// Rounds to the nearest even number, at least 2 and at most the limit rounded down to even.
// Example: 719.6 with limit 719 gives lround(359.8) = 360, so 720, clamped to 718.
int evenAtMost(double value, int limit) { return std::clamp(int(std::lround(value / 2)) * 2, 2, limit & ~1); }

// The pixels whose centres a rectangle of normalised coordinates covers along one axis of n.
void coveredPixels(float from, float to, int n, int* first, int* count) {
  // Normalised −1…1 maps to 0…n pixels, and a pixel counts when its centre (index + 0.5) lies in
  // the range. From −1 to 0 with n = 10 gives ceil(−0.5) = 0 and ceil(4.5) = 5, so pixels 0 to 4.
  const int a = std::clamp(int(std::ceil((from + 1.0) * 0.5 * n - 0.5)), 0, n);
  const int b = std::clamp(int(std::ceil((to + 1.0) * 0.5 * n - 0.5)), 0, n);
  *first = a;
  *count = std::max(0, b - a);
}

// Keeps the additive watermark from wrapping: 200 + 100 gives 255, not 44.
uint8_t addSaturated(uint8_t a, uint8_t b) { return uint8_t(std::min(255, int(a) + int(b))); }

}  // namespace

GlazeCpuTurn glazeCpuTurnFor(int rotation) {
  // By the GL chain's texture corners: left is a quarter turn back, the transpose a quarter turn
  // and a mirror, a vertical flip a half turn and a mirror.
  static const GlazeCpuTurn kTurns[8] = {{0, false},   {270, false}, {90, false}, {180, true},
                                         {0, true},    {90, true},   {270, true}, {180, false}};
  // Any rotation outside 0 to 7 is treated as no turn.
  return rotation >= 0 && rotation < 8 ? kTurns[rotation] : kTurns[0];
}

// Converts the planar picture in place to video-range BT.601, from BT.709 or BT.601 chroma in full
// or video range. Each chroma sample is handled together with the up to four luma samples it
// covers.
void glazeToStreamLevels(GlazeI420& picture, bool bt709, bool fullRange) {
  // R'G'B' = y + (linear in cb, cr), and the stream's luma weights add up to one: its luma is the
  // source luma plus a term of the chroma, and its chroma a linear mix of the source chroma.
  const double kr = bt709 ? 0.2126 : 0.299, kb = bt709 ? 0.0722 : 0.114, kg = 1 - kr - kb;
  const double yScale = fullRange ? 255.0 : 219.0, yOffset = fullRange ? 0.0 : 16.0;
  const double cScale = fullRange ? 255.0 : 224.0;
  // Solves the source's Y = kr·R + kg·G + kb·B = 0 for G, given R and B from the chroma.
  auto rgbOf = [&](double cb, double cr, double rgb[3]) {  // for luma 0
    rgb[0] = 2 * (1 - kr) * cr;
    rgb[2] = 2 * (1 - kb) * cb;
    rgb[1] = (-kr * rgb[0] - kb * rgb[2]) / kg;
  };
  for (int cy = 0; cy < picture.chromaHeight(); ++cy)
    for (int cx = 0; cx < picture.chromaWidth(); ++cx) {
      uint8_t& u = picture.u()[size_t(cy) * size_t(picture.chromaWidth()) + size_t(cx)];
      uint8_t& v = picture.v()[size_t(cy) * size_t(picture.chromaWidth()) + size_t(cx)];
      double rgb[3];
      rgbOf((u - 128.0) / cScale, (v - 128.0) / cScale, rgb);
      // With neutral chroma (u = v = 128), rgb is zero, lumaTerm is zero and cb and cr stay 0, so
      // only the luma range changes. Full-range 255 gives value 1, which becomes 16 + 219 = 235.
      const double lumaTerm = 0.299 * rgb[0] + 0.587 * rgb[1] + 0.114 * rgb[2];
      const double cb = (rgb[2] - lumaTerm) / (2 * (1 - 0.114)), cr = (rgb[0] - lumaTerm) / (2 * (1 - 0.299));
      for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
          const int x = 2 * cx + dx, y = 2 * cy + dy;
          // Skips luma samples past the right or bottom edge when the width or height is odd.
          if (x >= picture.width || y >= picture.height) continue;
          uint8_t& luma = picture.y()[size_t(y) * size_t(picture.width) + size_t(x)];
          const double value = (luma - yOffset) / yScale + lumaTerm;
          // Results are clamped to video range: 16 to 235 for luma and 16 to 240 for chroma.
          luma = uint8_t(std::clamp(std::lround(16 + 219 * value), 16L, 235L));
        }
      u = uint8_t(std::clamp(std::lround(128 + 224 * cb), 16L, 240L));
      v = uint8_t(std::clamp(std::lround(128 + 224 * cr), 16L, 240L));
    }
}

void GlazeI420::resize(int w, int h) {
  width = w;
  height = h;
  // One vector holds the Y plane followed by two chroma planes of chromaWidth × chromaHeight each.
  data.resize(size_t(w) * size_t(h) + 2 * size_t(chromaWidth()) * size_t(chromaHeight()));
}

GlazeCpuChain::GlazeCpuChain(int width, int height)
    : width_(width), height_(height), params_(glazeBeautyParams(kGlazeDefaultBeautyLevels)) {}

// Set under mutex_, so process reads a whole set through beautyParams even when another thread
// changes it.
void GlazeCpuChain::setBeautyParams(const std::array<float, 4>& params) {
  std::lock_guard guard(mutex_);
  params_ = params;
}

std::array<float, 4> GlazeCpuChain::beautyParams() const {
  std::lock_guard guard(mutex_);
  return params_;
}

void GlazeCpuChain::addPreview(const std::shared_ptr<platform::gl::PreviewView>& preview) {
  std::lock_guard guard(mutex_);
  // Each preview gets its own picture pool. Only a weak reference to the view is kept, so a view
  // that has gone away is dropped at the next frame.
  previews_.push_back({preview, std::make_shared<GlazePicturePool>()});
}

bool GlazeCpuChain::cropTurnScale(const PixelBuffer& frame, int rotation) {
  // NV12 chroma covers 2×2 pixels, so the frame is used at even width and height. A frame or
  // stream smaller than 2×2 fails.
  const int w = frame.width() & ~1, h = frame.height() & ~1;
  if (w < 2 || h < 2 || width_ < 2 || height_ < 2) return false;
  const GlazeCpuTurn turn = glazeCpuTurnFor(rotation);
  const bool swapped = turn.degrees == 90 || turn.degrees == 270;
  const double tw = swapped ? h : w, th = swapped ? w : h;
  // The part of the turned picture the GL chain's crop quad shows, back in the camera's axes.
  float quad[8];
  // A scale in quad[2] or quad[5] above 1 keeps tw or th divided by it. Example: 1280×720 unturned
  // with quad[2] = 1.5 gives shownW ≈ 853.3, so cw = 854 and x0 = 213, made even to 212.
  glazeCropVertices({double(width_), double(height_)}, {tw, th}, quad);
  const double shownW = tw / std::max(1.0f, quad[2]), shownH = th / std::max(1.0f, quad[5]);
  const int cw = evenAtMost(swapped ? shownH : shownW, w), ch = evenAtMost(swapped ? shownW : shownH, h);
  const int x0 = ((w - cw) / 2) & ~1, y0 = ((h - ch) / 2) & ~1;

  // Where the turned crop already has the stream's size it is turned straight into place.
  const bool sameSize = (swapped ? ch : cw) == width_ && (swapped ? cw : ch) == height_;
  // When no scaling is needed, the rotation writes straight into scaled_, which the later steps
  // read.
  GlazeI420& turned = sameSize ? scaled_ : turned_;
  turned.resize(swapped ? ch : cw, swapped ? cw : ch);
  const size_t ys = frame.bytesPerRow(0), uvs = frame.bytesPerRow(1);
  // The chroma row is y0 / 2 and the column x0, since each interleaved UV row holds one U and one
  // V byte per two pixels.
  libyuv::NV12ToI420Rotate(frame.planeData(0) + size_t(y0) * ys + size_t(x0), int(ys),
                           frame.planeData(1) + size_t(y0 / 2) * uvs + size_t(x0), int(uvs), turned.y(),
                           turned.width, turned.u(), turned.chromaWidth(), turned.v(), turned.chromaWidth(), cw, ch,
                           libyuv::RotationMode(turn.degrees));
  if (!sameSize) {
    scaled_.resize(width_, height_);
    libyuv::I420Scale(turned_.y(), turned_.width, turned_.u(), turned_.chromaWidth(), turned_.v(),
                      turned_.chromaWidth(), turned_.width, turned_.height, scaled_.y(), scaled_.width, scaled_.u(),
                      scaled_.chromaWidth(), scaled_.v(), scaled_.chromaWidth(), width_, height_,
                      libyuv::kFilterBilinear);
  }
  if (turn.mirror) {
    mirrored_.resize(width_, height_);
    libyuv::I420Mirror(scaled_.y(), scaled_.width, scaled_.u(), scaled_.chromaWidth(), scaled_.v(),
                       scaled_.chromaWidth(), mirrored_.y(), mirrored_.width, mirrored_.u(), mirrored_.chromaWidth(),
                       mirrored_.v(), mirrored_.chromaWidth(), width_, height_);
    // Swapping keeps scaled_ as the result and leaves the old buffer as the next mirror target.
    std::swap(scaled_, mirrored_);
  }
  // Only video-range BT.601 frames already have the stream's levels. Others are converted, with
  // BT.709 taken from the matrix tag and full range from the format.
  const bool streamLevels =
      frame.format() == PixelFormat::NV12VideoRange && frame.colorMatrix() == YCbCrMatrix::ITU_R_601;
  if (!streamLevels)
    glazeToStreamLevels(scaled_, frame.colorMatrix() == YCbCrMatrix::ITU_R_709,
                        frame.format() == PixelFormat::NV12FullRange);
  return true;
}

// libyuv's ARGB is stored as B, G, R, A bytes, which is the BGRA that previews take.
void GlazeCpuChain::toBGRA(GlazeI420& picture, std::vector<uint8_t>& bgra) {
  bgra.resize(size_t(picture.width) * size_t(picture.height) * 4);
  libyuv::I420ToARGB(picture.y(), picture.width, picture.u(), picture.chromaWidth(), picture.v(),
                     picture.chromaWidth(), bgra.data(), picture.width * 4, picture.width, picture.height);
}

void GlazeCpuChain::feedPreviews(const MediaTime& time) {
  std::vector<std::pair<std::shared_ptr<platform::gl::PreviewView>, std::shared_ptr<GlazePicturePool>>> previews;
  {
    // The list is copied under the lock and the drawing is done outside it, so addPreview never
    // waits for a frame's scaling.
    std::lock_guard guard(mutex_);
    previews_.erase(
        std::remove_if(previews_.begin(), previews_.end(), [](const auto& p) { return p.view.expired(); }),
        previews_.end());
    for (const auto& p : previews_)
      if (auto preview = p.view.lock()) previews.emplace_back(preview, p.pictures);
  }
  const Size input{double(width_), double(height_)};
  for (const auto& [preview, pictures] : previews) {
    Size view;
    int mode = platform::gl::kFillFit;
    if (!preview->wantsPicture(time, input, &view, &mode)) continue;
    // The BGRA copy is made at most once per frame, and only when some preview wants a picture. On
    // the direct path it comes from the output NV12, otherwise from scaled_.
    if (!bgraCurrent_) {
      if (shownNV12_) {
        bgra_.resize(size_t(width_) * size_t(height_) * 4);
        libyuv::NV12ToARGB(shownNV12_->planeData(0), int(shownNV12_->bytesPerRow(0)), shownNV12_->planeData(1),
                           int(shownNV12_->bytesPerRow(1)), bgra_.data(), width_ * 4, width_, height_);
      } else {
        toBGRA(scaled_, bgra_);
      }
      bgraCurrent_ = true;
    }
    const int vw = int(view.width), vh = int(view.height);
    // A buffer no one holds any more (the view lets its picture go at the next): it still has
    // an older picture in it, which the one drawn now covers, bars and all.
    auto picture = pictures->acquire(vw, vh, PixelFormat::BGRA);
    // A preview for which no buffer can be had or locked skips this frame.
    if (!picture || !picture->lock(LockMode::ReadWrite)) continue;
    uint8_t* dst = picture->planeData(0);
    const int dstStride = int(picture->bytesPerRow(0));
    // The same placement as the GL preview's quad: shrunk and centred, or enlarged and cut.
    float quad[8];
    platform::gl::fillModeVertices(mode, input, view, quad);
    // Works on one axis. A scale of at most 1 shrinks the whole picture into the centre of the
    // view; a scale above 1 fills the view with the centre of the picture. Width 720 into a view
    // of 400: scale 0.75 gives 300 pixels starting at 50, and scale 1.25 keeps 576 source pixels
    // starting at 72.
    auto place = [](double scale, int viewN, int pictureN, int* dst0, int* dstN, int* src0, int* srcN) {
      if (scale <= 1.0) {
        *dstN = std::clamp(int(std::lround(scale * viewN)), 1, viewN);
        *dst0 = (viewN - *dstN) / 2;
        *src0 = 0;
        *srcN = pictureN;
      } else {
        *dst0 = 0;
        *dstN = viewN;
        *srcN = std::clamp(int(std::lround(pictureN / scale)), 1, pictureN);
        *src0 = (pictureN - *srcN) / 2;
      }
    };
    int dx, dw, sx, sw, dy, dh, sy, sh;
    place(quad[2], vw, width_, &dx, &dw, &sx, &sw);
    place(quad[5], vh, height_, &dy, &dh, &sy, &sh);
    // Black bars where the picture does not reach: above and below it, then beside it.
    constexpr uint32_t kBlack = 0xff000000u;
    // The top and bottom bars span the full width, and the side bars cover only the rows the
    // picture covers, so no pixel is filled twice.
    if (dy > 0) libyuv::ARGBRect(dst, dstStride, 0, 0, vw, dy, kBlack);
    if (dy + dh < vh) libyuv::ARGBRect(dst, dstStride, 0, dy + dh, vw, vh - dy - dh, kBlack);
    if (dx > 0) libyuv::ARGBRect(dst, dstStride, 0, dy, dx, dh, kBlack);
    if (dx + dw < vw) libyuv::ARGBRect(dst, dstStride, dx + dw, dy, vw - dx - dw, dh, kBlack);
    const size_t srcStride = size_t(width_) * 4;
    libyuv::ARGBScale(bgra_.data() + size_t(sy) * srcStride + size_t(sx) * 4, int(srcStride), sw, sh,
                      dst + size_t(dy) * size_t(dstStride) + size_t(dx) * 4, dstStride, dw, dh,
                      libyuv::kFilterBilinear);
    // Unlocked before it is handed on, so the view gets a finished picture.
    picture->unlock(LockMode::ReadWrite);
    preview->presentPicture(picture, time);
  }
}

// Runs once, at the first stream picture. The flag is set first, so a missing image or empty box
// is not retried; it leaves markW_ and markH_ at 0, which turns blending off.
void GlazeCpuChain::prepareWatermark() {
  if (watermarkReady_) return;
  watermarkReady_ = true;
  const GlazeWatermarkImage image = glazeLoadWatermark("l_watermark.png");
  float box[4];
  // box holds left, right, top and bottom in −1…1 coordinates.
  glazeWatermarkBox({double(width_), double(height_)}, box);
  coveredPixels(box[0], box[1], width_, &markX_, &markW_);
  coveredPixels(box[2], box[3], height_, &markY_, &markH_);
  if (image.bgra.empty() || markW_ <= 0 || markH_ <= 0) {
    markW_ = markH_ = 0;
    return;
  }
  // Sampled as the GL chain's texture read is: each covered pixel's centre mapped into the
  // rectangle, bilinear between the four nearest texels, edges clamped. What is added is the
  // premultiplied colour weighed by its alpha once more (the additive blend's source factor).
  const double left = (box[0] + 1.0) * 0.5 * width_, right = (box[1] + 1.0) * 0.5 * width_;
  const double top = (box[2] + 1.0) * 0.5 * height_, bottom = (box[3] + 1.0) * 0.5 * height_;
  auto texel = [&](int x, int y, int c) {
    x = std::clamp(x, 0, image.width - 1);
    y = std::clamp(y, 0, image.height - 1);
    return double(image.bgra[(size_t(y) * size_t(image.width) + size_t(x)) * 4 + size_t(c)]);
  };
  watermark_.assign(size_t(markW_) * size_t(markH_) * 4, 0);
  for (int j = 0; j < markH_; ++j) {
    // Pixel centres are mapped into texels with the half-texel shift of GL sampling. Rows and
    // columns outside the image are clamped by texel.
    const double v = (markY_ + j + 0.5 - top) / (bottom - top) * image.height - 0.5;
    const int y0 = int(std::floor(v));
    const double fy = v - y0;
    for (int i = 0; i < markW_; ++i) {
      const double u = (markX_ + i + 0.5 - left) / (right - left) * image.width - 0.5;
      const int x0 = int(std::floor(u));
      const double fx = u - x0;
      double sample[4];
      for (int c = 0; c < 4; ++c)
        sample[c] = (texel(x0, y0, c) * (1 - fx) + texel(x0 + 1, y0, c) * fx) * (1 - fy) +
                    (texel(x0, y0 + 1, c) * (1 - fx) + texel(x0 + 1, y0 + 1, c) * fx) * fy;
      uint8_t* out = &watermark_[(size_t(j) * size_t(markW_) + size_t(i)) * 4];
      // Example: a sample with blue 200 and alpha 128 stores 200 · 128 / 255 ≈ 100.4, so 100, in
      // the blue byte.
      for (int c = 0; c < 3; ++c) out[c] = uint8_t(std::lround(std::min(255.0, sample[c] * sample[3] / 255.0)));
      out[3] = uint8_t(std::lround(sample[3]));
    }
  }
}

// Adds the precomputed colours into the first three bytes of each pixel and leaves alpha bytes as
// they are. bgra points at the watermark's top-left pixel, and stride is that image's row pitch.
void GlazeCpuChain::blendWatermarkBGRA(uint8_t* bgra, int stride) {
  for (int y = 0; y < markH_; ++y) {
    uint8_t* out = bgra + size_t(y) * size_t(stride);
    const uint8_t* mark = watermark_.data() + size_t(y) * size_t(markW_) * 4;
    for (int x = 0; x < markW_ * 4; x += 4)
      for (int c = 0; c < 3; ++c) out[x + c] = addSaturated(out[x + c], mark[x + c]);
  }
}

void GlazeCpuChain::blendWatermarkNV12(PixelBuffer& picture) {
  // Only the watermark's rectangle (on even bounds) goes through R'G'B' and back.
  const int x0 = markX_ & ~1, y0 = markY_ & ~1;
  // Bounds are widened to even values. markX_ 5 and markW_ 10 give x0 4 and x1 16, so rw is 12 and
  // the watermark starts 1 pixel into the scratch image.
  const int x1 = std::min(width_, (markX_ + markW_ + 1) & ~1), y1 = std::min(height_, (markY_ + markH_ + 1) & ~1);
  const int rw = x1 - x0, rh = y1 - y0;
  if (rw <= 0 || rh <= 0) return;
  const size_t ys = picture.bytesPerRow(0), uvs = picture.bytesPerRow(1);
  uint8_t* yPlane = picture.planeData(0) + size_t(y0) * ys + size_t(x0);
  uint8_t* uvPlane = picture.planeData(1) + size_t(y0 / 2) * uvs + size_t(x0);
  markScratch_.resize(size_t(rw) * size_t(rh) * 4);
  libyuv::NV12ToARGB(yPlane, int(ys), uvPlane, int(uvs), markScratch_.data(), rw * 4, rw, rh);
  blendWatermarkBGRA(markScratch_.data() + size_t(markY_ - y0) * size_t(rw) * 4 + size_t(markX_ - x0) * 4, rw * 4);
  // The whole widened rectangle is written back, so the pixels around the watermark also go
  // through the round trip.
  libyuv::ARGBToNV12(markScratch_.data(), rw * 4, yPlane, int(ys), uvPlane, int(uvs), rw, rh);
}

// The direct path needs an exact match: the stream's even size, no turn or mirror, cameraPosition_
// other than 2, and video-range BT.601 NV12.
bool GlazeCpuChain::handsOnUnchanged(const PixelBuffer& frame, int rotation) const {
  const GlazeCpuTurn turn = glazeCpuTurnFor(rotation);
  return frame.width() == width_ && frame.height() == height_ && width_ % 2 == 0 && height_ % 2 == 0 &&
         turn.degrees == 0 && !turn.mirror && cameraPosition_.load() != 2 &&
         frame.format() == PixelFormat::NV12VideoRange && frame.colorMatrix() == YCbCrMatrix::ITU_R_601;
}

// Returns the next pooled NV12 picture locked for writing, and the caller unlocks it. Returns null
// when there is no buffer or the lock fails. The watermark is prepared here, before the first
// blend.
PixelBuffer* GlazeCpuChain::streamOutput() {
  output_ = glazeNextStreamPicture(outputPool_, width_, height_, PixelFormat::NV12VideoRange);
  if (!output_) return nullptr;
  prepareWatermark();
  if (!output_->lock(LockMode::ReadWrite)) return nullptr;
  return output_.get();
}

PixelBuffer* GlazeCpuChain::process(const PixelBuffer& frame, int rotation, const MediaTime& time, bool stream) {
  // Frames that are not NV12 give null and feed no preview.
  if (!frame.isNV12()) return nullptr;
  // Resets the per-frame state, so previews never see the previous frame's BGRA copy or output
  // buffer.
  bgraCurrent_ = false;
  shownNV12_ = nullptr;
  // A streamed camera picture of the stream's size, levels and orientation goes straight into the
  // stream's NV12: no planar picture, no chroma split and merge, one copy of each plane (the
  // smoothing reads the camera's luma and writes the stream's, in place of the copy).
  if (stream && handsOnUnchanged(frame, rotation)) {
    PixelBuffer* out = streamOutput();
    if (!out) return nullptr;
    if (smoothing_.load())
      smoother_.apply(frame.planeData(0), int(frame.bytesPerRow(0)), out->planeData(0), int(out->bytesPerRow(0)),
                      width_, height_, beautyParams(), pool_);
    else
      libyuv::CopyPlane(frame.planeData(0), int(frame.bytesPerRow(0)), out->planeData(0), int(out->bytesPerRow(0)),
                        width_, height_);
    // The interleaved UV plane has width bytes per row and half the rows.
    libyuv::CopyPlane(frame.planeData(1), int(frame.bytesPerRow(1)), out->planeData(1), int(out->bytesPerRow(1)),
                      width_, height_ / 2);
    // Previews get the output before the watermark is added. shownNV12_ is cleared again because
    // the buffer returns to the pool.
    shownNV12_ = out;
    feedPreviews(time);
    shownNV12_ = nullptr;
    if (markW_ > 0) blendWatermarkNV12(*out);
    out->unlock(LockMode::ReadWrite);
    return out;
  }
  if (!cropTurnScale(frame, rotation)) return nullptr;
  // Only the luma of scaled_ is smoothed, before the previews, so previews and stream both show
  // the smoothing.
  if (smoothing_.load()) smoother_.apply(scaled_.y(), scaled_.width, width_, height_, beautyParams(), pool_);
  feedPreviews(time);
  // For preview-only frames, the previews have been fed by this point and the call returns null.
  if (!stream) return nullptr;

  if (!streamOutput()) return nullptr;
  GlazeI420* picture = &scaled_;
  // The mirror for cameraPosition_ 2 is made in mirrored_ for the stream only, leaving scaled_ as
  // the previews saw it.
  if (cameraPosition_.load() == 2) {
    mirrored_.resize(width_, height_);
    libyuv::I420Mirror(scaled_.y(), scaled_.width, scaled_.u(), scaled_.chromaWidth(), scaled_.v(),
                       scaled_.chromaWidth(), mirrored_.y(), mirrored_.width, mirrored_.u(), mirrored_.chromaWidth(),
                       mirrored_.v(), mirrored_.chromaWidth(), width_, height_);
    picture = &mirrored_;
  }
  libyuv::I420ToNV12(picture->y(), picture->width, picture->u(), picture->chromaWidth(), picture->v(),
                     picture->chromaWidth(), output_->planeData(0), int(output_->bytesPerRow(0)),
                     output_->planeData(1), int(output_->bytesPerRow(1)), width_, height_);
  if (markW_ > 0) blendWatermarkNV12(*output_);
  output_->unlock(LockMode::ReadWrite);
  // The returned pointer is output_'s, which the next streamed frame replaces.
  return output_.get();
}
