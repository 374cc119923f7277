/*
 * Runs the platform's H.264 compression session with its live settings on a generated moving BGRA
 * picture and collects what comes out in Annex B form. The session's sequence and picture
 * parameter sets, each behind a start code, become config. Each encoded sample's length-prefixed
 * units are rewritten with start codes by lengthPrefixedToAnnexB and appended to frames from the
 * session's callback, under a mutex. If the session cannot be created, configured or prepared,
 * encodeLiveVideo returns what it has so far, so callers check frames.size() against the count
 * they asked for.
 */
#pragma once
// Pictures from the live H.264 session with the live settings: what the push carries in use.

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/media/h264_compression_session.h"
#include "platform/media/pixel_buffer.h"

namespace rectest {

struct LiveVideo {
  std::vector<uint8_t> config;               // 00 00 00 01 SPS 00 00 00 01 PPS
  std::vector<std::vector<uint8_t>> frames;  // Annex B pictures
};

// Reads a 4-byte big-endian length followed by that many bytes and writes each unit behind a 00 00
// 00 01 start code, so 00 00 00 02 AA BB becomes 00 00 00 01 AA BB. A unit whose length runs past
// the end stops the walk, dropping that unit and anything after it.
inline std::vector<uint8_t> lengthPrefixedToAnnexB(const std::vector<uint8_t>& b) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 4 <= b.size();) {
    size_t len = (size_t(b[i]) << 24) | (size_t(b[i + 1]) << 16) | (size_t(b[i + 2]) << 8) | b[i + 3];
    if (i + 4 + len > b.size()) break;
    out.insert(out.end(), {0, 0, 0, 1});
    out.insert(out.end(), b.begin() + static_cast<long>(i + 4), b.begin() + static_cast<long>(i + 4 + len));
    i += 4 + len;
  }
  return out;
}

// A moving picture, `count` frames.
inline LiveVideo encodeLiveVideo(int width, int height, int fps, int bitrate, int count) {
  using namespace platform::media;
  LiveVideo out;
  std::mutex m;
  // The callback takes the mutex before touching out. Samples with a nonzero status or no data are
  // skipped.
  auto session = H264CompressionSession::create(width, height, [&](int status, SampleBufferRef sample) {
    if (status != 0 || !sample) return;
    std::lock_guard l(m);
    out.frames.push_back(lengthPrefixedToAnnexB(sample->bytes()));
  });
  if (!session || session->applyConfig(H264SessionConfig::live(width, height, fps, bitrate)) != 0 ||
      session->prepareToEncodeFrames() != 0)
    return out;
  for (const auto& ps : {session->sequenceParameterSet(), session->pictureParameterSet()}) {
    out.config.insert(out.config.end(), {0, 0, 0, 1});
    out.config.insert(out.config.end(), ps.begin(), ps.end());
  }
  auto picture = PixelBuffer::create(width, height, PixelFormat::BGRA);
  for (int i = 0; i < count; ++i) {
    picture->lock(LockMode::ReadWrite);
    for (int y = 0; y < height; ++y) {
      uint8_t* row = picture->planeData(0) + picture->bytesPerRow(0) * static_cast<size_t>(y);
      // The pattern shifts by 8 bytes, two BGRA pixels, on each frame, so consecutive pictures
      // differ and the encoder has motion to code.
      for (int x = 0; x < width * 4; ++x) row[x] = static_cast<uint8_t>((x + i * 8) ^ y);
    }
    picture->unlock(LockMode::ReadWrite);
    // The session's input queue is short: wait for room rather than lose a picture.
    while (session->encodeFrame(picture, MediaTime::make(i, fps), MediaTime::make(1, fps)) ==
           H264CompressionSession::kErrQueueFull)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // completeFrames is called before invalidate and before out is returned, so frames still in the
  // session can reach the callback while out and the mutex are alive.
  session->completeFrames();
  session->invalidate();
  return out;
}

}  // namespace rectest
