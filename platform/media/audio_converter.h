#pragma once
// PCM conversion between interleaved integer formats (rate, channel count, sample width) on
// libswresample.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct SwrContext;

namespace platform::media {

struct AudioFormat {
  int sampleRate = 0;
  int channels = 0;
  int bitsPerChannel = 16;  // 8 (unsigned), 16 or 32 (signed), interleaved

  size_t bytesPerFrame() const { return static_cast<size_t>(channels) * (bitsPerChannel / 8); }
  bool isValid() const {
    return sampleRate >= 1000 && sampleRate <= 384000 && channels >= 1 && channels <= 8 &&
           (bitsPerChannel == 8 || bitsPerChannel == 16 || bitsPerChannel == 32);
  }
  bool operator==(const AudioFormat& o) const {
    return sampleRate == o.sampleRate && channels == o.channels && bitsPerChannel == o.bitsPerChannel;
  }
};

class AudioConverter {
 public:
  // Null (and *error set) when a format is invalid or the resampler cannot be set up.
  static std::unique_ptr<AudioConverter> create(const AudioFormat& in, const AudioFormat& out,
                                                std::string* error = nullptr);
  ~AudioConverter();

  // Converts a whole input in one go, draining the resampler's delay, and writes at most
  // outCapacity bytes (whole frames). Returns the bytes written; 0 on failure.
  size_t convertComplete(const uint8_t* in, size_t inBytes, uint8_t* out, size_t outCapacity);
  // Converts one piece of a continuous stream: what the filter holds back goes out with the next
  // piece, so the pieces join without an edge (a few samples later than they came in). Writes at
  // most outCapacity bytes (whole frames); the bytes written (0 while the filter fills), or -1 on
  // failure.
  long convert(const uint8_t* in, size_t inBytes, uint8_t* out, size_t outCapacity);
  // The most bytes convert can write for inBytes of input, with what the filter holds.
  size_t maxOutputBytes(size_t inBytes) const;

  const AudioFormat& inputFormat() const { return in_; }
  const AudioFormat& outputFormat() const { return out_; }

  AudioConverter(const AudioConverter&) = delete;
  AudioConverter& operator=(const AudioConverter&) = delete;

 private:
  AudioConverter() = default;
  AudioFormat in_;
  AudioFormat out_;
  ::SwrContext* swr_ = nullptr;
};

}  // namespace platform::media
