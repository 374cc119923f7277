#pragma once
// The microphone as a graph source: 16-bit PCM from the microphone device, pushed into the
// mixer on the device's capture thread. Capture starts once record permission is granted,
// which may be after the source has been connected.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "engine/graph/interfaces.h"
#include "engine/graph/output_slot.h"
#include "platform/media/microphone.h"

namespace avgraph::iOS {

class MicSource : public ISource, public std::enable_shared_from_this<MicSource> {
 public:
  // deviceCreated: called with the new device right after it is made, before it starts.
  MicSource(double sampleRate, int channels, bool unusedFlag = false,
            std::function<void(platform::media::MicrophoneDevice*)> deviceCreated = {});
  ~MicSource() override;

  // Registers with the output when it is an audio mixer (ring of the default size).
  void setOutput(std::shared_ptr<IOutput> output) override;
  void setPause(bool pause);
  // Ends capture for good: stops the device and waits for its capture thread. The owner calls it
  // on its own queue before it lets the source go, so the source never dies on that thread.
  void stopCapture();

  bool isCapturing() const;
  bool isPaused() const;

  struct Core;

 private:
  std::shared_ptr<Core> core_;
};

}  // namespace avgraph::iOS
