// Encodes a moving synthetic picture (H.264, 640x480) and a tone (AAC) as fast as the encoders
// go for a given time, sampling the resident memory, to show that it stays flat.
//   encode_soak [seconds=600] [width=640] [height=480]
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/media/aac_encoder.h"
#include "platform/media/h264_compression_session.h"
#include "platform/media/pixel_buffer.h"

using namespace platform::media;

namespace {

// Reads the VmRSS line of /proc/self/status. strtol skips the spaces after the colon and stops at
// the unit, so the result is the figure in kB. It returns -1 when the line is absent.
long residentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

// Writes every byte of each row up to bytesPerRow, so row padding is filled too. The pattern
// shifts by 3 on every frame, which gives the encoder motion to compress.
void paint(PixelBuffer& buffer, int frame) {
  buffer.lock(LockMode::ReadWrite);
  for (size_t plane = 0; plane < static_cast<size_t>(buffer.planeCount()); ++plane) {
    uint8_t* data = buffer.planeData(plane);
    for (int y = 0; y < buffer.planeHeight(plane); ++y) {
      uint8_t* row = data + y * buffer.bytesPerRow(plane);
      for (size_t x = 0; x < buffer.bytesPerRow(plane); ++x) {
        row[x] = static_cast<uint8_t>((x + y + frame * 3) ^ (plane * 77));
      }
    }
  }
  buffer.unlock(LockMode::ReadWrite);
}

}  // namespace

int main(int argc, char** argv) {
  // A missing argument takes its default. Text that is not a number parses as 0, and a duration of
  // 0 prints one sample and stops.
  const double seconds = argc > 1 ? std::atof(argv[1]) : 600.0;
  const int width = argc > 2 ? std::atoi(argv[2]) : 640;
  const int height = argc > 3 ? std::atoi(argv[3]) : 480;

  std::atomic<uint64_t> videoBytes{0};
  // The counter is atomic, so the totals stay correct if the session calls back from another
  // thread.
  auto session = H264CompressionSession::create(width, height, [&](int status, SampleBufferRef sample) {
    if (status == H264CompressionSession::kOk && sample) videoBytes += sample->size();
  });
  if (!session || session->applyConfig(H264SessionConfig::live(width, height, 25, 1000000)) != 0) {
    std::fprintf(stderr, "encode_soak: cannot create the H.264 session\n");
    return 1;
  }
  auto aac = AacEncoder::create(44100, 2, 131072);
  if (!aac) {
    std::fprintf(stderr, "encode_soak: cannot create the AAC encoder\n");
    return 1;
  }

  PixelBufferPool pool(width, height, PixelFormat::NV12VideoRange);
  std::vector<int16_t> pcm(AacEncoder::kFramesPerPacket * 2);
  std::vector<uint8_t> packet;
  uint64_t audioBytes = 0;
  int64_t frames = 0;
  int64_t audioFrames = 0;

  const auto start = std::chrono::steady_clock::now();
  auto nextSample = start;
  // This stays -1 until the first sample taken at or after 60 s, so a run shorter than a minute
  // prints no memory summary.
  long firstMinuteKiB = -1;
  std::printf("%8s %10s %12s %10s\n", "seconds", "frames", "aac_frames", "rss_KiB");
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    const double elapsed = std::chrono::duration<double>(now - start).count();
    // nextSample starts equal to start, so a line is printed at once, then every 30 s, and once
    // more when time is up.
    if (now >= nextSample || elapsed >= seconds) {
      long rss = residentKiB();
      if (elapsed >= 60.0 && firstMinuteKiB < 0) firstMinuteKiB = rss;
      std::printf("%8.0f %10lld %12lld %10ld\n", elapsed, static_cast<long long>(frames),
                  static_cast<long long>(audioFrames), rss);
      std::fflush(stdout);
      nextSample = now + std::chrono::seconds(30);
    }
    if (elapsed >= seconds) break;

    PixelBufferRef picture = pool.acquire();
    if (!picture) continue;
    paint(*picture, static_cast<int>(frames));
    if (session->encodeFrame(picture, MediaTime::make(frames, 25), MediaTime::make(1, 25)) == 0) {
      ++frames;
    }
    if (frames % 4 == 0) session->completeFrames();

    // About 1.7 AAC frames per video frame at 25 fps and 44.1 kHz.
    while (audioFrames * 1024 * 25 < frames * 44100) {
      // The loop keeps audio time (audioFrames × 1024 / 44100 s) at or past video time (frames /
      // 25 s). After 25 frames it has made 44 packets, because 43 × 1024 × 25 = 1,100,800, which
      // is below 25 × 44100 = 1,102,500.
      for (size_t i = 0; i < pcm.size(); i += 2) {
        // t counts from the start of the stream, so the tone has no break between packets. Both
        // samples of each interleaved pair get the same value.
        double t = static_cast<double>(audioFrames * 1024 + i / 2) / 44100.0;
        pcm[i] = pcm[i + 1] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * t));
      }
      bool produced = false;
      // A failed encode ends only this pass of the audio loop, and the video keeps going.
      if (!aac->encode(pcm.data(), AacEncoder::kFramesPerPacket, &packet, &produced)) break;
      if (produced) audioBytes += packet.size();
      ++audioFrames;
    }
  }
  // Finishes the pending frames, so their bytes are counted before the totals are printed.
  session->completeFrames();
  session->invalidate();
  long endKiB = residentKiB();
  std::printf("video: %lld frames, %llu bytes; audio: %lld frames, %llu bytes\n",
              static_cast<long long>(frames), static_cast<unsigned long long>(videoBytes.load()),
              static_cast<long long>(audioFrames), static_cast<unsigned long long>(audioBytes));
  if (firstMinuteKiB > 0) {
    std::printf("resident memory: %ld KiB after the first minute, %ld KiB at the end (%+ld KiB)\n",
                firstMinuteKiB, endKiB, endKiB - firstMinuteKiB);
  }
  return 0;
}
