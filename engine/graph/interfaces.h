#pragma once
// The media graph: sources produce buffers, transforms (splitters, encoders, mixers,
// packetizers) change or copy them, and one output session writes them out. Every connection
// is a push: a producer calls deliverBuffer on its output, synchronously, on its own thread.
// A producer holds its output weakly; a delivery to an output that has gone is dropped.
//
// Data and metadata are valid only during deliverBuffer; a receiver copies what it keeps.
// Raw video travels as a pixel buffer: the data pointer is the platform::media::PixelBuffer
// itself and the size is the size of a pointer (see pixelBufferFromDelivery).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/graph/metadata.h"
#include "platform/media/pixel_buffer.h"

namespace avgraph {

class Buffer;
class ISource;

class IOutput {
 public:
  // The graph's start time (steady clock).
  virtual void setStartTime(std::chrono::steady_clock::time_point) {}
  // Restart after a pause.
  virtual void reset() {}
  virtual void deliverBuffer(const uint8_t* data, size_t size, const IMetadata& metadata) = 0;
  virtual ~IOutput() = default;
};

class ITransform : public IOutput {
 public:
  // What a node that has failed for good (an encoder none of whose input comes out any more)
  // says, once, on the thread that saw it: a text naming the node and why. It must not wait.
  using FailureHandler = std::function<void(const std::string& cause)>;

  // Keeps a weak reference to the next node (a split adds one instead).
  virtual void setOutput(std::shared_ptr<IOutput> output) = 0;
  // Before anything is delivered; nodes that cannot fail keep none.
  virtual void setFailureHandler(FailureHandler) {}
};

class IEncoder : public ITransform {
 public:
  virtual void setBitrate(int bitsPerSecond) = 0;
  virtual int bitrate() const = 0;
};

class IMixer : public ITransform {
 public:
  // ringBytes 0: the mixer's default ring size.
  virtual void addSource(std::shared_ptr<ISource> source, size_t ringBytes = 0) = 0;
  virtual void removeSource(std::shared_ptr<ISource> source) = 0;
  // The same by identity (sourceIdentity), for a source that is being destroyed and can no
  // longer hand out shared pointers to itself.
  virtual void removeSourceIdentity(size_t identity) = 0;
};

class IAudioMixer : public IMixer {
 public:
  virtual void setInputGain(std::weak_ptr<ISource> source, float gain) = 0;
  virtual void setChannels(int channels) = 0;
  virtual void setSampleRate(float sampleRate) = 0;
  virtual void setBufferDuration(double seconds) = 0;
  // The buffer in the mixer's format; an empty buffer when no conversion is needed (or while a
  // converter's filter fills), null when the conversion failed: see the mixer.
  virtual std::shared_ptr<Buffer> resample(const uint8_t* data, size_t size,
                                           const IMetadata& metadata) = 0;
};

class ISource {
 public:
  virtual void setOutput(std::shared_ptr<IOutput> output) = 0;
  virtual ~ISource() = default;
};

class IOutputSession : public IOutput {
 public:
  // Opens the output with the 'rtmp' stream parameters; the recorder's result (0 or -1).
  virtual int applyStreamParameters(const IMetadata& parameters) = 0;
  virtual void setBitrateCallback(std::function<void(float, float)> callback) = 0;
  virtual void stop(int flag) = 0;
  virtual void setDebugTag(const char* tag) = 0;
  virtual int64_t getWriteBytes() = 0;
  virtual void resetBufferList() = 0;
  virtual void setMuteValue(int value) = 0;
  virtual void setBufferSeconds(int seconds) = 0;
  // The local recording ends here without being finished (what it holds is cut short): it is
  // not reported finished, and stays for the next start to finish. Any thread; must not wait.
  virtual void abandonRecording() {}
  // The pictures come from a camera, which may take seconds to give its first one (called before
  // applyStreamParameters); and the push's first picture reached its encoder (any thread). The
  // output waits for the pictures' configuration counting from that first picture.
  virtual void awaitPicturesFromCamera() {}
  virtual void pictureArrived() {}
};

// The identity of a source in a mixer's tables: the hash of its address.
inline size_t sourceIdentity(const ISource* source) {
  return std::hash<const void*>()(static_cast<const void*>(source));
}

// Raw video deliveries: the data pointer is the pixel buffer, the size that of a pointer.
constexpr size_t kPixelBufferDeliverySize = sizeof(void*);

inline const uint8_t* pixelBufferDelivery(const platform::media::PixelBuffer* picture) {
  return reinterpret_cast<const uint8_t*>(picture);
}

// The delivered pixel buffer, shared; null when the delivery is not one (wrong size, or a
// buffer not owned by a shared pointer).
inline platform::media::PixelBufferRef pixelBufferFromDelivery(const uint8_t* data, size_t size) {
  if (!data || size != kPixelBufferDeliverySize) return nullptr;
  auto* picture = reinterpret_cast<platform::media::PixelBuffer*>(const_cast<uint8_t*>(data));
  return picture->weak_from_this().lock();
}

}  // namespace avgraph
