#pragma once
// The object front of the media graph. It owns every node, builds and tears the graph down on
// its serial graph queue ("com.avgraph.session.graph"), starts and ends the push through the
// output session, turns the output session's client states into session states for its
// delegate, and passes the camera and picture controls on to the camera source.
//
//   video: camera source -> split -> H.264 encoder -> split -> H.264 packetizer -> output session
//   audio: microphone -> mixer -> AAC encoder -> split -> AAC packetizer -> output session
//
// Camera and preview run from creation; microphone, mixer and encoders exist only while the
// recorder runs. Calls from other threads (camera controls, byte counts) take their node out of
// its slot under the slot lock, so the graph queue may drop the slot meanwhile.

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "engine/capture/ag_preview_host_view.h"
#include "engine/graph/interfaces.h"
#include "engine/graph/metadata.h"
#include "engine/recorder/rtmp_session.h"
#include "platform/base/value.h"
#include "platform/dispatch/queue.h"

namespace avgraph {
class Split;
struct AudioCounters;
namespace iOS {
class GlazeSource;
class MicSource;
}  // namespace iOS
}  // namespace avgraph

enum AGSessionState : int64_t {
  AGSessionStateIdle = 0,
  AGSessionStateOpening = 2,
  AGSessionStateStreaming = 3,
  AGSessionStateStopped = 4,
  AGSessionStateFailed = 5,
  AGSessionStateOutputFailed = 6,
  AGSessionStateInfo = 7,
  AGSessionStateStopping = 8,
};

// What failed, carried as the info of AGSessionStateFailed when an encoder ends the push (the
// output session's own failures carry the recorder's message number, 109).
enum AGSessionFailure : int {
  AGSessionFailureVideoEncoder = 301,
  AGSessionFailureAudioEncoder = 302,
};

class AGSessionDelegate {
 public:
  virtual ~AGSessionDelegate() = default;
  virtual void connectionStatusChanged(int64_t state, int info, bool keep,
                                       const std::optional<std::string>& content) = 0;
};

class AGSimpleSession : public std::enable_shared_from_this<AGSimpleSession> {
 public:
  static constexpr const char* kGraphQueueLabel = "com.avgraph.session.graph";

  struct Size {
    double width = 0, height = 0;
  };

  // Builds the session and queues the graph set-up (camera and preview) at once.
  static std::shared_ptr<AGSimpleSession> initWithVideoSize(Size videoSize, int frameRate, int bitrate,
                                                            bool cutScreen, bool vertical, float screenScale,
                                                            bool useInterfaceOrientation, int position);
  // Returns at once: the nodes are released on the graph queue (see waitForTeardowns).
  ~AGSimpleSession();
  AGSimpleSession(const AGSimpleSession&) = delete;
  AGSimpleSession& operator=(const AGSimpleSession&) = delete;

  void setDelegate(std::weak_ptr<AGSessionDelegate> delegate);

  // ---- push ----
  // Queued on the graph queue; the stream key is accepted and not used.
  void startRtmpSessionWithURL(const std::optional<std::string>& url, const std::optional<std::string>& streamKey,
                               const std::optional<std::string>& fileUrl);
  // Runs the teardown on the graph queue and waits for it, at most "engine.end_session_timeout_ms";
  // past that it returns and the teardown finishes on the graph queue. Returns whether it finished.
  bool endRtmpSession(int flag);
  // Queues the same teardown and returns at once: for the main thread, which must never wait
  // for a push that is going away. Its reports come as usual.
  void endRtmpSessionInBackground(int flag);
  int64_t getRtmpWriteBytes();
  void setBufferSeconds(int seconds) { bufferSeconds_.store(seconds); }
  void setMuteValue(int value);
  void resetBufferList();

  // ---- settings ----
  void setBitrate(int bitrate) { bitrate_.store(bitrate); }
  int bitrate() const { return bitrate_.load(); }
  void setFps(int fps) { fps_.store(fps); }
  int fps() const { return fps_.load(); }
  void setVideoSize(Size size);
  Size videoSize() const;
  void setUseAdaptiveBitrate(bool on);
  bool useAdaptiveBitrate() const { return useAdaptiveBitrate_.load(); }
  int bpsCeiling() const { return bpsCeiling_.load(); }
  int estimatedThroughput() const { return 0; }
  void setAudioChannelCount(int channels);
  int audioChannelCount() const { return audioChannelCount_; }
  void setAudioSampleRate(float rate);
  float audioSampleRate() const { return audioSampleRate_; }
  void setMicGain(float gain);
  float micGain() const { return micGain_; }
  bool useInterfaceOrientation() const { return useInterfaceOrientation_; }

  // ---- camera and picture ----
  // Switches the camera when the state changes; `done` runs on the main queue once the switch
  // is complete (at once, through the queue, when there is nothing to switch).
  void setCameraState(int64_t state, std::function<void()> done = {});
  int64_t cameraState() const { return cameraState_.load(); }
  void setTorch(bool on);
  bool torch() const { return torch_.load(); }
  bool isSupportTorch();
  void setZoom(float factor);
  float zoom();
  float zoomMax();
  void setVideoZoomFactor(float factor) { videoZoomFactor_.store(factor); }
  float videoZoomFactor() const { return videoZoomFactor_.load(); }
  void setFocusPointOfInterest(double x, double y);
  std::pair<double, double> focusPointOfInterest() const;
  void setImageFillMode(int mode);
  int imageFillMode() const { return fullmode_.load(); }
  void setFilters(int mode);
  bool beautyEnabled() const { return enableBeautyFilter_.load(); }
  void getDefaultRGBA(int* r, int* g, int* b, int* a);
  void setRGBAValue(int r, int g, int b, int a);

  // ---- reports ----
  void notifyRtmpSessionInfo(int64_t state, int info, bool keep, const std::optional<std::string>& content);
  void setRtmpSessionState(int64_t state);
  int64_t rtmpSessionState() const { return rtmpSessionState_.load(); }
  // The screen-capture report; nothing calls it in this system.
  void ScreenChange(bool changed);

  // ---- teardowns ----
  // Ends of pushes and releases of sessions run on the graph queues without anybody waiting for
  // them; this waits, at most `bound`, until none is queued or running in the process (one may be
  // closing a local recording). True when none is left.
  static bool waitForTeardowns(std::chrono::milliseconds bound);
  static size_t pendingTeardowns();

  // ---- others ----
  static std::string getCurrentDeviceModel();
  // The model text for a machine string (the table behind getCurrentDeviceModel).
  static std::string deviceModelForMachine(const std::string& machine);
  static std::optional<std::string> applicationDocumentsDirectory();
  // The 'rtmp' stream parameters as the next start would hand them over.
  avgraph::RTMPMetadata streamMetadata() const;

  const std::shared_ptr<AGPreviewHostView>& previewView() const { return previewView_; }
  const platform::dispatch::Queue& graphQueue() const { return graphQueue_; }

  // Readings of the slots (tests, diagnostics).
  std::shared_ptr<avgraph::iOS::GlazeSource> glazeSource() const;
  std::shared_ptr<avgraph::iOS::MicSource> micSource() const;
  std::shared_ptr<avgraph::IOutputSession> outputSession() const;
  std::shared_ptr<avgraph::ITransform> h264Encoder() const;
  std::shared_ptr<avgraph::Split> videoSplit() const;
  std::shared_ptr<avgraph::Split> h264Split() const;
  bool hasEncoders() const;
  // The current (or last) push's sound counters: what each stage lost, what was sent and the
  // holes in it. Null before the first push.
  std::shared_ptr<avgraph::AudioCounters> audioCounters() const;

 private:
  AGSimpleSession() = default;
  void initInternal(Size videoSize, int frameRate, int bitrate, bool cutScreen, bool vertical, float screenScale,
                    bool useInterfaceOrientation);
  void observeNotifications();
  void notification(const std::string& name);
  void handleInterruption(const platform::Value& userInfo);

  // Graph queue only.
  void setupGraph();
  void startSessionInternal(const std::string& url, const std::string& fileUrl);
  void addEncodersAndPacketizers();
  void endRtmpSessionInternal(int flag);
  // push: the number of the push that reports; reports of an earlier push are dropped.
  void onClientState(uint64_t push, avgraph::ClientState_t state, int value, const char* text);
  // An encoder of push `push` failed for good: the push fails with its cause, its recording is
  // left unfinished, and the graph is torn down. Once per push; any thread.
  void encoderFailed(uint64_t push, int failure, const std::string& cause);
  void queueOnGraph(uint64_t push, void (AGSimpleSession::*work)());
  void queueTeardown(uint64_t push);
  // Queues teardown work on `queue`, counted until it has run and let go of what it holds.
  static void asyncTeardown(const platform::dispatch::Queue& queue, std::function<void()> work);
  // A report of push `push`: dropped when another push has started since.
  void reportOf(uint64_t push, int64_t state, int info, bool keep, const std::optional<std::string>& content);
  bool isCurrentPush(uint64_t push);
  void tellDelegate(int64_t state, int info, bool keep, const std::optional<std::string>& content);

  // Every node of the graph. Written on the graph queue under slotsMutex_; other threads copy
  // the node they need under the same lock.
  struct Slots {
    std::shared_ptr<avgraph::iOS::GlazeSource> glazeSource;
    std::shared_ptr<avgraph::Split> videoSplit;
    std::shared_ptr<avgraph::iOS::MicSource> micSource;
    std::shared_ptr<avgraph::IAudioMixer> audioMixer;
    std::shared_ptr<avgraph::ITransform> aacEncoder;
    std::shared_ptr<avgraph::ITransform> h264Encoder;
    std::shared_ptr<avgraph::IOutput> firstPictureWatch;  // tells the push of its first picture
    std::shared_ptr<avgraph::Split> aacSplit;
    std::shared_ptr<avgraph::Split> h264Split;
    std::shared_ptr<avgraph::ITransform> aacPacketizer;
    std::shared_ptr<avgraph::ITransform> h264Packetizer;
    std::shared_ptr<avgraph::IOutputSession> outputSession;
    std::shared_ptr<avgraph::AudioCounters> audioCounters;  // the push's; kept after it ends
  };
  template <class T>
  std::shared_ptr<T> slot(std::shared_ptr<T> Slots::*member) const {
    std::lock_guard lock(slotsMutex_);
    return slots_.*member;
  }
  template <class T>
  void setSlot(std::shared_ptr<T> Slots::*member, std::shared_ptr<T> value) {
    std::shared_ptr<T> old;
    {
      std::lock_guard lock(slotsMutex_);
      old = std::move(slots_.*member);
      slots_.*member = std::move(value);
    }
    // `old` goes here, outside the lock.
  }

  mutable std::mutex slotsMutex_;
  Slots slots_;

  mutable std::mutex sizeMutex_;
  Size videoSize_;
  std::atomic<int> fps_{0};
  std::atomic<int> bitrate_{0};
  std::atomic<int> bpsCeiling_{0};
  std::atomic<bool> useAdaptiveBitrate_{false};
  int audioChannelCount_ = 2;
  float audioSampleRate_ = 44100.f;
  float micGain_ = 0.f;
  bool useInterfaceOrientation_ = false;
  int isFront_ = 0;
  bool isCutScreen_ = false, isVertical_ = false;
  float screenScale_ = 1.0f;
  std::atomic<int> bufferSeconds_{-1};
  std::atomic<int> fullmode_{1};
  std::atomic<bool> enableBeautyFilter_{false};
  // Beauty insertions asked for and not yet carried out on the graph queue, and the last levels
  // given meanwhile (they go to the filter those insertions make).
  std::mutex levelsMutex_;
  int pendingInsertions_ = 0;
  std::optional<std::array<int, 4>> pendingLevels_;
  std::atomic<int64_t> cameraState_{1};
  std::atomic<bool> torch_{false};
  std::atomic<float> zoom_{0.f};
  std::atomic<float> videoZoomFactor_{1.0f};
  mutable std::mutex pointMutex_;
  std::pair<double, double> focusPoint_{0.5, 0.5};
  std::pair<double, double> exposurePoint_{0.5, 0.5};
  bool continuousAutofocus_ = true, continuousExposure_ = true;
  std::atomic<int64_t> rtmpSessionState_{AGSessionStateIdle};
  std::mutex reportMutex_;
  uint64_t pushNumber_ = 0;  // the current push, under reportMutex_; raised on the graph queue at each start
  std::atomic<uint64_t> failedPush_{0};  // the last push an encoder ended

  std::shared_ptr<AGPreviewHostView> previewView_;
  platform::dispatch::Queue graphQueue_;
  std::mutex delegateMutex_;
  std::weak_ptr<AGSessionDelegate> delegate_;
};
