#include "engine/graph/h264_encode.h"

#include <vector>

namespace avgraph::Apple {

using platform::media::H264CompressionSession;
using platform::media::H264EntropyMode;
using platform::media::H264Profile;
using platform::media::MediaTime;

H264Encode::H264Encode(int width, int height, int fps, int bitrate)
    : width_(width), height_(height), fps_(fps), bitrate_(bitrate), failures_(fps > 0 ? fps : 25) {
  std::lock_guard<std::mutex> c(callbackMutex_);
  std::lock_guard<std::mutex> e(encodeMutex_);
  setupCompressionSession();
}

H264Encode::~H264Encode() {
  std::shared_ptr<H264CompressionSession> session;
  {
    std::lock_guard<std::mutex> e(encodeMutex_);
    session = std::move(session_);
  }
  // Invalidation waits for a running output callback, so no lock of ours may be held here.
  if (session) session->invalidate();
}

void H264Encode::setupCompressionSession() {
  session_ = H264CompressionSession::create(
      width_, height_, [this](int status, platform::media::SampleBufferRef sample) {
        compressionOutputCallback(status, std::move(sample));
      });
  if (!session_) return;
  // In this order, stopping at the first that fails; the encoder then runs with what was set.
  H264CompressionSession& s = *session_;
  if (s.setMaxKeyFrameInterval(50) != 0) return;
  if (s.setExpectedFrameRate(fps_ > 0 ? fps_ : 25) != 0) return;
  if (s.setAllowFrameReordering(false) != 0) return;
  if (s.setAverageBitRate(bitrate_) != 0) return;
  if (s.setDataRateLimits(bitrate_ / 8, 1.0) != 0) return;
  if (s.setRealTime(true) != 0) return;
  if (s.setProfileLevel(H264Profile::High, 52) != 0) return;
  if (s.setEntropyMode(H264EntropyMode::CABAC) != 0) return;
  s.prepareToEncodeFrames();
}

void H264Encode::deliverBuffer(const uint8_t* data, size_t size, const IMetadata& metadata) {
  auto picture = pixelBufferFromDelivery(data, size);
  if (!picture) return;
  if (sessionDue_.load()) {
    std::lock_guard<std::mutex> c(callbackMutex_);
    std::lock_guard<std::mutex> e(encodeMutex_);
    if (sessionDue_.exchange(false)) setupCompressionSession();
  }
  std::lock_guard<std::mutex> e(encodeMutex_);
  if (!session_) return;
  const int64_t ms = static_cast<int64_t>(metadata.timestamp);
  const MediaTime pts = MediaTime::make(ms, 1000);
  const MediaTime duration = MediaTime::make(1000 / (fps_ > 0 ? fps_ : 25), 1000);
  const int status = session_->encodeFrame(picture, pts, duration, forceKeyFrame_);
  forceKeyFrame_ = false;
  // A full queue is a busy encoder, not a broken one; any other refusal (an encoder that does
  // not open) loses the picture as a failed encode does.
  if (status != H264CompressionSession::kOk && status != H264CompressionSession::kErrQueueFull) pictureFailed(status);
}

void H264Encode::pictureFailed(int status) {
  failures_.failed("the video encoder (H.264, x264) failed " + std::to_string(failures_.limit()) +
                   " pictures in a row (status " + std::to_string(status) + ")");
}

void H264Encode::compressionOutputCallback(int status, platform::media::SampleBufferRef sample) {
  // A failed picture comes without a sample: nothing to read, and one more in a row.
  if (status != H264CompressionSession::kOk || !sample) {
    pictureFailed(status);
    return;
  }
  failures_.succeeded();
  std::lock_guard<std::mutex> c(callbackMutex_);
  const double ts = static_cast<double>(sample->presentationTime().convertScale(1000).value);
  if (!sample->dependsOnOthers() && !sentConfig_) {
    const auto& format = sample->formatDescription();
    const std::vector<uint8_t>* sps = format ? format->parameterSet(0) : nullptr;
    const std::vector<uint8_t>* pps = format ? format->parameterSet(1) : nullptr;
    if (sps && pps && !sps->empty() && !pps->empty()) {
      for (const std::vector<uint8_t>* ps : {sps, pps}) {
        std::vector<uint8_t> buffer{0, 0, 0, 1};
        buffer.insert(buffer.end(), ps->begin(), ps->end());
        deliverEncoded(buffer.data(), buffer.size(), ts);
      }
      sentConfig_ = true;
    }
  }
  uint8_t* bytes = sample->data();
  const size_t total = sample->size();
  if (!bytes) return;
  if (total != 4) {
    // Lengths become start codes in place, in the sample's own memory.
    size_t offset = 0;
    while (total >= 4 && offset < total - 4) {
      const size_t length = (size_t(bytes[offset]) << 24) | (size_t(bytes[offset + 1]) << 16) |
                            (size_t(bytes[offset + 2]) << 8) | size_t(bytes[offset + 3]);
      bytes[offset] = 0;
      bytes[offset + 1] = 0;
      bytes[offset + 2] = 0;
      bytes[offset + 3] = 1;
      if (length > total - offset - 4) break;  // a broken length never walks past the end
      offset += length + 4;
    }
  }
  deliverEncoded(bytes, total, ts);
}

void H264Encode::deliverEncoded(const uint8_t* data, size_t size, double timestampMs) {
  auto out = output_.lock();
  if (!out) return;
  VideoBufferMetadata md(timestampMs, 0, glm::mat4(1.0f), std::weak_ptr<ISource>());
  out->deliverBuffer(data, size, md);
}

void H264Encode::reset() {
  std::shared_ptr<H264CompressionSession> old;
  {
    std::lock_guard<std::mutex> c(callbackMutex_);
    std::lock_guard<std::mutex> e(encodeMutex_);
    old = std::move(session_);
    if (old) droppedBefore_ += old->framesDropped();
    // Built for the next picture: a reset at stop is followed by none, and builds nothing.
    sessionDue_ = true;
  }
  // The old session's thread may be waiting for the callback lock: invalidate it unlocked.
  if (old) old->invalidate();
}

void H264Encode::setBitrate(int bitrate) {
  std::shared_ptr<H264CompressionSession> session;
  {
    std::lock_guard<std::mutex> e(encodeMutex_);
    if (bitrate == bitrate_) return;
    bitrate_ = bitrate;
    session = session_;
  }
  if (!session) return;
  // Pending frames are completed without our locks: their output callbacks need the callback
  // lock, which reset may hold while it waits for the encode lock.
  session->completeFrames();
  std::lock_guard<std::mutex> e(encodeMutex_);
  if (session_ != session) return;  // replaced meanwhile: the new one has the new rate
  session_->setAverageBitRate(static_cast<int>(bitrate * 0.9));
  session_->setDataRateLimits(bitrate / 8, 1.0);
  forceKeyFrame_ = true;
}

int H264Encode::bitrate() const {
  std::lock_guard<std::mutex> e(encodeMutex_);
  return bitrate_;
}

uint64_t H264Encode::framesDropped() const {
  std::lock_guard<std::mutex> e(encodeMutex_);
  return droppedBefore_ + (session_ ? session_->framesDropped() : 0);
}

bool H264Encode::hasSession() const {
  std::lock_guard<std::mutex> e(encodeMutex_);
  return session_ != nullptr;
}

}  // namespace avgraph::Apple
