/*
 * Builds and runs a camera-and-microphone push graph, doing all graph changes on one serial graph
 * queue. A start creates the output session and tags its state reports with a push number. Those
 * reports then attach the mixer, encoders, splits and packetizers, or queue a teardown, and are
 * dropped once a newer push exists. Graph nodes live in the Slots set, read through accessors from
 * any thread. Settings are kept in members and passed to live nodes. Teardowns are counted
 * process-wide so the end of the process can wait for them and release freed memory.
 */
#include "engine/capture/ag_simple_session.h"

#include <condition_variable>
#include <mutex>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "engine/gpu/glaze_source.h"
#include "engine/graph/aac_encode.h"
#include "engine/graph/audio_mixer.h"
#include "engine/graph/h264_encoder_factory.h"
#include "engine/graph/mic_source.h"
#include "engine/graph/packetizers.h"
#include "engine/graph/split.h"
#include "engine/recorder/recorder_log.h"
#include "platform/base/log.h"
#include "platform/base/settings.h"
#include "platform/base/value.h"
#include "platform/media/audio_session.h"
#include "platform/store/directories.h"
#include "platform/store/notification_center.h"
#include "platform/ui/application.h"
#include "platform/ui/screen.h"

namespace {

std::string localTimeZoneName();
// Called on each session creation, but its allocator setting is applied only once per process.
void keepLargeBlocksMappedApart();

// Beside the video encoder on the camera's split: tells the push once that its first picture came.
class FirstPictureWatch : public avgraph::IOutput {
 public:
  // Holds the output session only weakly, so this watch never keeps the session alive.
  explicit FirstPictureWatch(std::weak_ptr<avgraph::IOutputSession> output) : output_(std::move(output)) {}
  void deliverBuffer(const uint8_t*, size_t, const avgraph::IMetadata&) override {
    // exchange returns the previous flag, so only the first buffer passes, even when deliveries
    // come from several threads; every later buffer returns here.
    if (seen_.exchange(true)) return;
    // If the output session is already gone, the first picture is used up without telling anyone.
    if (auto output = output_.lock()) output->pictureArrived();
  }

 private:
  std::weak_ptr<avgraph::IOutputSession> output_;
  std::atomic<bool> seen_{false};
};

}  // namespace

// position is stored as an int in isFront_; setupGraph asks for the front camera only when it
// equals 1. It is stored before initInternal, so the setupGraph task queued there already sees it.
std::shared_ptr<AGSimpleSession> AGSimpleSession::initWithVideoSize(Size videoSize, int frameRate, int bitrate,
                                                                    bool cutScreen, bool vertical, float screenScale,
                                                                    bool useInterfaceOrientation, int position) {
  // The session must be owned by a shared_ptr before initInternal runs, because weak_from_this
  // there needs an owner.
  std::shared_ptr<AGSimpleSession> self(new AGSimpleSession());
  self->isFront_ = position;
  self->initInternal(videoSize, frameRate, bitrate, cutScreen, vertical, screenScale, useInterfaceOrientation);
  return self;
}

void AGSimpleSession::initInternal(Size videoSize, int frameRate, int bitrate, bool cutScreen, bool vertical,
                                   float screenScale, bool useInterfaceOrientation) {
  keepLargeBlocksMappedApart();
  // bitrate_ is stored before setUseAdaptiveBitrate below, which copies it into bpsCeiling_.
  bitrate_.store(bitrate);
  setVideoSize(videoSize);
  fps_.store(frameRate);
  useInterfaceOrientation_ = useInterfaceOrientation;
  // No mixer exists yet, so this returns before storing micGain_.
  setMicGain(1.0f);
  // The stored channel count is 2 whatever the argument is; the argument only reaches a live
  // mixer.
  setAudioChannelCount(2);
  // 44100 is above 33075, so audioSampleRate_ becomes 44100.
  setAudioSampleRate(44100.f);
  setUseAdaptiveBitrate(false);
  isCutScreen_ = cutScreen;
  isVertical_ = vertical;
  screenScale_ = screenScale;
  // -1 is passed unchanged to the output session's setBufferSeconds at each start.
  bufferSeconds_.store(-1);
  fullmode_.store(1);
  platform::logf("create camera %d", cutScreen ? 1 : 0);
  // The preview view must exist before the setupGraph task runs; that task skips setup when
  // previewView_ is null.
  previewView_ = std::make_shared<AGPreviewHostView>();
  videoZoomFactor_.store(1.0f);
  // setCameraState toggles the camera only when its value differs from this stored one.
  cameraState_.store(1);
  // Focus and exposure start at the middle of the picture, in 0..1 coordinates.
  focusPoint_ = exposurePoint_ = {0.5, 0.5};
  continuousAutofocus_ = continuousExposure_ = true;
  enableBeautyFilter_.store(false);
  // The queue is serial, so setup, starts, report-driven work and teardowns all run one after
  // another in queued order.
  graphQueue_ = platform::dispatch::Queue::serial(kGraphQueueLabel);
  observeNotifications();
  std::weak_ptr<AGSimpleSession> weak = weak_from_this();
  // setupGraph is queued, not run inline. The weak capture lets a session released before the task
  // runs skip setup.
  graphQueue_.async([weak] {
    auto self = weak.lock();
    if (self && self->previewView_) self->setupGraph();
  });
}

AGSimpleSession::~AGSimpleSession() {
  XREC_LOG("func:%s,line:%d enter\n", "dealloc", __LINE__);
  // Removed first; the observers also hold the session only weakly.
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  // The nodes are released on the graph queue, mixer, splitter, microphone and camera first, and
  // nobody waits for that here: the last owner may be the main thread leaving a screen (stopping
  // the camera and closing a recording take seconds), or a recorder thread inside a report (the
  // output session joins that thread when it goes). The queued work owns the nodes; the end of
  // the process waits for it (waitForTeardowns).
  auto slots = std::make_shared<Slots>();
  {
    // The slots are moved out under the lock, so a concurrent accessor sees either the old node or
    // a null pointer.
    std::lock_guard lock(slotsMutex_);
    *slots = std::move(slots_);
  }
  // The task captures only the moved slots, never this, because the session is being destroyed.
  asyncTeardown(graphQueue_, [slots] {
    // Capture stops on the graph queue before the microphone node is released.
    if (slots->micSource) slots->micSource->stopCapture();
    slots->audioMixer.reset();
    slots->videoSplit.reset();
    slots->micSource.reset();
    slots->glazeSource.reset();
    *slots = Slots();
  });
}

// ---------------------------------------------------------------------------------------------
// Teardowns in flight

namespace {

// Counts the teardowns queued through asyncTeardown that have not finished yet.
struct TeardownCount {
  std::mutex mutex;
  std::condition_variable idle;
  size_t running = 0;
};

// malloc_trim(0) hands freed heap memory back to the system under glibc; on other platforms this
// does nothing.
void releaseFreedMemory() {
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

// The engine's pictures and encoder buffers are megabytes each, made and freed by the threads of
// each opening of a camera screen. The allocator maps such blocks apart, but once the first is
// freed it raises that threshold past their size, and from then on they come from the arenas of
// the threads that made them, where they stay resident after they are freed (a new arena for
// each opening's threads: 8 MB an opening). A fixed threshold keeps them mapped apart, so freeing
// one hands it back to the system.
void keepLargeBlocksMappedApart() {
#ifdef __GLIBC__
  static std::once_flag once;
  // Blocks of 256 * 1024 = 262144 bytes or more are mapped apart. Setting the threshold explicitly
  // also stops glibc from raising it by itself.
  std::call_once(once, [] { mallopt(M_MMAP_THRESHOLD, 256 * 1024); });
#endif
}

TeardownCount& teardownCount() {
  static auto* count = new TeardownCount();  // outlives every graph queue thread at exit
  return *count;
}

}  // namespace

// The count goes up before the work is queued, so waitForTeardowns or pendingTeardowns called
// right after already see it.
void AGSimpleSession::asyncTeardown(const platform::dispatch::Queue& queue, std::function<void()> work) {
  auto& count = teardownCount();
  {
    std::lock_guard lock(count.mutex);
    ++count.running;
  }
  // mutable lets the task clear its own captured work after running it.
  queue.async([work = std::move(work)]() mutable {
    work();
    // What the work holds goes before the teardown counts as over: a session released here
    // queues its own release first, so the count never touches zero in between.
    work = nullptr;
    auto& count = teardownCount();
    std::unique_lock lock(count.mutex);
    // One running means this is the only teardown left. The lock is released during the trim so
    // that callers of asyncTeardown do not wait on it.
    if (count.running == 1) {
      // The last engine of the closed screens is gone. The smaller blocks its threads freed stay
      // resident in the arenas those threads used, and the next screen's threads may take
      // others: handed back to the system here, before the teardown counts as over.
      lock.unlock();
      releaseFreedMemory();
      lock.lock();
    }
    // Waiters are woken only when the last teardown finishes.
    if (--count.running == 0) count.idle.notify_all();
  });
}

bool AGSimpleSession::waitForTeardowns(std::chrono::milliseconds bound) {
  auto& count = teardownCount();
  std::unique_lock lock(count.mutex);
  // Returns true at once if none are running. Otherwise it returns true when the count reaches
  // zero within bound, or false on timeout; the predicate guards against spurious wakeups.
  return count.idle.wait_for(lock, bound, [&] { return count.running == 0; });
}

size_t AGSimpleSession::pendingTeardowns() {
  auto& count = teardownCount();
  std::lock_guard lock(count.mutex);
  // A snapshot only: teardowns may start or finish right after it is read.
  return count.running;
}

void AGSimpleSession::setDelegate(std::weak_ptr<AGSessionDelegate> delegate) {
  std::lock_guard lock(delegateMutex_);
  // Held weakly, so the session never keeps its delegate alive.
  delegate_ = std::move(delegate);
}

// ---------------------------------------------------------------------------------------------
// Notifications

void AGSimpleSession::observeNotifications() {
  auto& center = platform::NotificationCenter::defaultCenter();
  std::weak_ptr<AGSimpleSession> weak = weak_from_this();
  // The session is held weakly, so a notification after release is ignored.
  auto onApp = [weak](const platform::Notification& n) {
    if (auto self = weak.lock()) self->notification(n.name);
  };
  // Both observers are registered under this, which the destructor uses to remove them.
  center.addObserver(this, platform::ui::kApplicationWillResignActiveNotification, onApp);
  center.addObserver(this, platform::ui::kApplicationDidBecomeActiveNotification, onApp);
  center.addObserver(this, platform::media::kAudioSessionInterruptionNotification,
                     [weak](const platform::Notification& n) {
                       if (auto self = weak.lock()) self->handleInterruption(n.userInfo);
                     });
}

// Pauses the camera source on resign-active or enter-background and resumes it on become-active or
// enter-foreground. Any other name only gets logged.
void AGSimpleSession::notification(const std::string& name) {
  platform::logf("notification.name:%s", name.c_str());
  auto source = glazeSource();
  // Without a camera source there is nothing to pause, for example in cut-screen mode or after a
  // push has ended.
  if (!source) return;
  if (name == platform::ui::kApplicationWillResignActiveNotification ||
      name == platform::ui::kApplicationDidEnterBackgroundNotification) {
    source->setPause(true);
  } else if (name == platform::ui::kApplicationDidBecomeActiveNotification ||
             name == platform::ui::kApplicationWillEnterForegroundNotification) {
    source->setPause(false);
  }
}

void AGSimpleSession::handleInterruption(const platform::Value& userInfo) {
  // A type other than began or ended is ignored; the option value is only logged.
  const int64_t type = platform::intValue(platform::member(userInfo, "type"));
  platform::logf("option:%s", platform::stringValue(platform::member(userInfo, "option")).c_str());
  auto mic = micSource();
  if (type == platform::media::kInterruptionBegan) {
    platform::logf("AVAudioSessionInterruptionTypeBegan");
    if (mic) mic->setPause(true);
  } else if (type == platform::media::kInterruptionEnded) {
    platform::logf("AVAudioSessionInterruptionTypeEnded");
    if (mic) mic->setPause(false);
  }
}

// ---------------------------------------------------------------------------------------------
// Graph queue

void AGSimpleSession::setupGraph() {
  // The split is created even in cut-screen mode. There it has no camera feeding it, and
  // addEncodersAndPacketizers still attaches the H.264 encoder and watch to it.
  setSlot(&Slots::videoSplit, std::make_shared<avgraph::Split>());
  // In cut-screen mode glazeSource stays null, so each start calls setupGraph again and replaces
  // the split.
  if (isCutScreen_) return;
  const Size size = videoSize();
  auto source = std::make_shared<avgraph::iOS::GlazeSource>(fps_.load(), static_cast<int>(size.width),
                                                            static_cast<int>(size.height), isFront_ == 1);
  setSlot(&Slots::glazeSource, source);
  source->addPreview(previewView_->glView());
  source->setImageFillMode(fullmode_.load());
  // Camera pictures reach the encoders only through this split; the encoders are attached once the
  // recorder reports it is recording.
  source->setOutput(slot(&Slots::videoSplit));
}

void AGSimpleSession::startRtmpSessionWithURL(const std::optional<std::string>& url,
                                              const std::optional<std::string>&,
                                              const std::optional<std::string>& fileUrl) {
  std::weak_ptr<AGSimpleSession> weak = weak_from_this();
  // A missing URL becomes an empty string.
  std::string push = url.value_or(std::string());
  std::string file = fileUrl.value_or(std::string());
  graphQueue_.async([weak, push, file] {
    auto self = weak.lock();
    if (!self) return;
    // endRtmpSessionInternal clears the camera source, so a start after an end rebuilds the graph.
    // The new source starts without filters, so the beauty filter is applied again if it was on.
    if (!self->glazeSource()) {
      self->setupGraph();
      if (self->enableBeautyFilter_.load()) {
        if (auto source = self->glazeSource()) source->setFilters(1);
      }
    }
    const int64_t s = self->rtmpSessionState_.load();
    // A start while a push is stopping, opening or streaming is ignored; from any other state a
    // new push begins.
    if (s == AGSessionStateStopping || s == AGSessionStateOpening || s == AGSessionStateStreaming) return;
    self->startSessionInternal(push, file);
  });
}

void AGSimpleSession::startSessionInternal(const std::string& url, const std::string& fileUrl) {
  std::weak_ptr<AGSimpleSession> weak = weak_from_this();
  // Every push has its number; a late report of an earlier one must not touch this one.
  uint64_t push;
  {
    std::lock_guard lock(reportMutex_);
    // The number changes under reportMutex_, so a reportOf check never sees it mid-change.
    push = ++pushNumber_;
  }
  auto output = std::make_shared<avgraph::RTMPSession>(
      url, fileUrl, [weak, push](avgraph::RTMPSession&, avgraph::ClientState_t state, int value, const char* text) {
        if (auto self = weak.lock()) self->onClientState(push, state, value, text);
      });
  // One set of counters is shared by the output, mixer, microphone and AAC encoder.
  auto counters = std::make_shared<avgraph::AudioCounters>();
  output->setAudioCounters(counters);
  setSlot(&Slots::audioCounters, counters);
  setSlot<avgraph::IOutputSession>(&Slots::outputSession, output);
  // The ceiling keeps the configured rate. For example, with 2000000 and adaptive mode on, the
  // push starts at 500000, and endRtmpSessionInternal later restores 2000000 from the ceiling.
  bpsCeiling_.store(bitrate_.load());
  if (useAdaptiveBitrate_.load()) bitrate_.store(500000);
  output->setBitrateCallback([](float, float) {});
  // Built after the bitrate may have been lowered, so in adaptive mode the metadata carries
  // 500000.
  const auto metadata = streamMetadata();
  output->setBufferSeconds(bufferSeconds_.load());
  // Only a session with a camera tells the output to wait for pictures; FirstPictureWatch later
  // reports the first one.
  if (glazeSource()) output->awaitPicturesFromCamera();
  output->applyStreamParameters(metadata);
}

// Turns each recorder state into a session state. Recording queues the encoder chain; failures and
// stops queue a teardown before reporting; info reports leave the state unchanged. Every other
// state is ignored.
void AGSimpleSession::onClientState(uint64_t push, avgraph::ClientState_t state, int value, const char* text) {
  switch (state) {
    case avgraph::ClientStatePrepared:
      reportOf(push, AGSessionStateOpening, value, false, std::nullopt);
      break;
    case avgraph::ClientStateRecording:
      // Queued on the graph queue and run only if this push is still current.
      queueOnGraph(push, &AGSimpleSession::addEncodersAndPacketizers);
      reportOf(push, AGSessionStateStreaming, value, false, std::nullopt);
      break;
    case avgraph::ClientStateFailed:
      queueTeardown(push);
      reportOf(push, AGSessionStateFailed, value, false, std::nullopt);
      break;
    case avgraph::ClientStateOpenFailed:
      queueTeardown(push);
      reportOf(push, AGSessionStateOutputFailed, value, false, std::nullopt);
      break;
    case avgraph::ClientStateStopped:
      queueTeardown(push);
      reportOf(push, AGSessionStateStopped, value, false, std::nullopt);
      break;
    case avgraph::ClientStateInfo:
      // A null text becomes an empty string.
      reportOf(push, AGSessionStateInfo, value, true, std::string(text ? text : ""));
      break;
    default:
      break;
  }
}

void AGSimpleSession::encoderFailed(uint64_t push, int failure, const std::string& cause) {
  // Handles each push's encoder failure only once. For example, on push 3 an audio failure swaps
  // in 3 and goes on; a later video failure gets 3 back from exchange and returns.
  if (!isCurrentPush(push) || failedPush_.exchange(push) == push) return;
  platform::logLevelf(platform::LogLevel::Error, "the broadcast is stopped: %s", cause.c_str());
  // What the recording holds stops where the pictures or the sound did: it is not a finished
  // file, and is left for the next start to finish.
  if (auto output = outputSession()) output->abandonRecording();
  reportOf(push, AGSessionStateFailed, failure, false, cause);
  queueTeardown(push);
}

// Reports only for the current push: keep reports are passed on without changing the state, and
// the rest also store it.
void AGSimpleSession::reportOf(uint64_t push, int64_t state, int info, bool keep,
                               const std::optional<std::string>& content) {
  {
    // The check and the state change are one step against a start on the graph queue.
    std::lock_guard lock(reportMutex_);
    if (push != pushNumber_) {
      platform::logf("report %lld of an ended push dropped", static_cast<long long>(state));
      return;
    }
    if (!keep) rtmpSessionState_.store(state);
  }
  // The delegate is called after reportMutex_ has been released.
  tellDelegate(state, info, keep, content);
}

bool AGSimpleSession::isCurrentPush(uint64_t push) {
  std::lock_guard lock(reportMutex_);
  return push == pushNumber_;
}

// Work a report queues runs only while its push is still the current one: a new push may have
// started on the graph queue in between.
void AGSimpleSession::queueOnGraph(uint64_t push, void (AGSimpleSession::*work)()) {
  std::weak_ptr<AGSimpleSession> weak = weak_from_this();
  graphQueue_.async([weak, push, work] {
    auto self = weak.lock();
    // The work runs through a member-function pointer, only while the session lives and its push
    // is current.
    if (self && self->isCurrentPush(push)) ((*self).*work)();
    else if (self) platform::logf("work of an ended push dropped");
  });
}

void AGSimpleSession::queueTeardown(uint64_t push) {
  std::weak_ptr<AGSimpleSession> weak = weak_from_this();
  // Counted through asyncTeardown, so the end of the process waits for it; a newer push makes it
  // do nothing.
  asyncTeardown(graphQueue_, [weak, push] {
    auto self = weak.lock();
    if (self && self->isCurrentPush(push)) self->endRtmpSessionInternal(0);
    else if (self) platform::logf("teardown of an ended push dropped");
  });
}

// Builds two chains into the output. Microphone, mixer, AAC encoder, split, packetizer carry the
// sound; camera split, H.264 encoder, split, packetizer carry the pictures, and the camera split
// also feeds the first-picture watch.
void AGSimpleSession::addEncodersAndPacketizers() {
  auto output = outputSession();
  auto videoSplit = slot(&Slots::videoSplit);
  auto source = glazeSource();
  const int64_t s = rtmpSessionState_.load();
  // A start report that arrives after an end (the recorder started while the end was already
  // tearing down) must not bring the microphone and encoders back without an output.
  if (!output || s == AGSessionStateStopping || s == AGSessionStateStopped) {
    platform::logf("addEncodersAndPacketizers: no push running, nothing attached");
    return;
  }
  const int channels = audioChannelCount_;
  const float rate = audioSampleRate_;
  // A frame rate of zero or below is taken as 15.
  const int fps = fps_.load() > 0 ? fps_.load() : 15;
  const auto counters = slot(&Slots::audioCounters);
  // 16-bit samples; the last argument is 1024 / rate, about 0.0232 s at 44100.
  auto mixer = std::make_shared<avgraph::Apple::AudioMixer>(channels, static_cast<int>(rate), 16, 1024.0 / rate);
  // Two frame periods: at 15 fps that is 2 / 15, about 0.133 s.
  mixer->setBufferDuration(2.0 / fps);
  mixer->setCounters(counters);
  setSlot<avgraph::IAudioMixer>(&Slots::audioMixer, mixer);

  auto mic = std::make_shared<avgraph::iOS::MicSource>(double(rate), channels, isCutScreen_, nullptr, counters);
  mic->setOutput(mixer);
  setSlot(&Slots::micSource, mic);

  // Only the graph queue changes pushNumber_, and this runs there after a current-push check, so
  // this is the push that queued the work.
  uint64_t push;
  {
    std::lock_guard lock(reportMutex_);
    push = pushNumber_;
  }
  std::weak_ptr<AGSimpleSession> weak = weak_from_this();
  // Each encoder's failure handler reports under this push and its own failure kind; a stale push
  // is then dropped by encoderFailed.
  auto failureOf = [weak, push](int failure) {
    return [weak, push, failure](const std::string& cause) {
      if (auto self = weak.lock()) self->encoderFailed(push, failure, cause);
    };
  };
  auto aac = std::make_shared<avgraph::iOS::AACEncode>(static_cast<int>(rate), channels);
  aac->setCounters(counters);
  aac->setFailureHandler(failureOf(AGSessionFailureAudioEncoder));
  setSlot<avgraph::ITransform>(&Slots::aacEncoder, aac);

  const Size size = videoSize();
  std::shared_ptr<avgraph::ITransform> h264 =
      avgraph::makeH264Encoder(static_cast<int>(size.width), static_cast<int>(size.height), fps, bitrate_.load());
  h264->setFailureHandler(failureOf(AGSessionFailureVideoEncoder));
  setSlot(&Slots::h264Encoder, h264);

  mixer->setOutput(aac);
  if (videoSplit) {
    videoSplit->setOutput(h264);
    // The watch holds the output only weakly.
    auto watch = std::make_shared<FirstPictureWatch>(output);
    setSlot<avgraph::IOutput>(&Slots::firstPictureWatch, watch);
    videoSplit->setOutput(watch);
  }

  auto aacSplit = std::make_shared<avgraph::Split>();
  auto h264Split = std::make_shared<avgraph::Split>();
  setSlot(&Slots::aacSplit, aacSplit);
  setSlot(&Slots::h264Split, h264Split);
  aac->setOutput(aacSplit);
  h264->setOutput(h264Split);

  auto h264Packetizer = std::make_shared<avgraph::rtmp::H264Packetizer>();
  auto aacPacketizer = std::make_shared<avgraph::rtmp::AACPacketizer>(rate, channels);
  setSlot<avgraph::ITransform>(&Slots::h264Packetizer, h264Packetizer);
  setSlot<avgraph::ITransform>(&Slots::aacPacketizer, aacPacketizer);
  aacSplit->setOutput(aacPacketizer);
  h264Split->setOutput(h264Packetizer);

  // The mixer and the camera share one start time, so sound and picture timestamps count from the
  // same point.
  const auto start = std::chrono::steady_clock::now();
  mixer->setStartTime(start);
  if (source) {
    source->setStartTime(start);
    source->startDelivery();
  }

  // The packetizers are connected to the output last of all.
  h264Packetizer->setOutput(output);
  aacPacketizer->setOutput(output);
}

bool AGSimpleSession::endRtmpSession(int flag) {
  XREC_LOG("func:%s,line:%d enter\n", "endRtmpSession:", __LINE__);
  // On the graph queue the teardown runs inline. Queuing it and waiting would block forever, since
  // the serial queue cannot run it while this task runs.
  if (graphQueue_.isCurrent()) {
    endRtmpSessionInternal(flag);
    return true;
  }
  struct Done {
    std::mutex mutex;
    std::condition_variable cond;
    bool done = false;
  };
  // Shared, so a task that outlives a timed-out wait still has a valid Done.
  auto done = std::make_shared<Done>();
  // The strong capture keeps the session alive until the teardown has run, even if the caller
  // drops it.
  asyncTeardown(graphQueue_, [self = shared_from_this(), done, flag] {
    self->endRtmpSessionInternal(flag);
    std::lock_guard lock(done->mutex);
    done->done = true;
    done->cond.notify_all();
  });
  // Waits 4000 ms unless the setting says otherwise.
  const auto timeoutMs = platform::Settings::integer("engine.end_session_timeout_ms", 4000);
  std::unique_lock lock(done->mutex);
  // Returns true when the teardown finished in time; on false it still runs to its end on the
  // graph queue.
  if (done->cond.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return done->done; })) return true;
  platform::logLevelf(platform::LogLevel::Warn,
                      "endRtmpSession: teardown still running after %lld ms; it finishes on the graph queue",
                      static_cast<long long>(timeoutMs));
  return false;
}

void AGSimpleSession::endRtmpSessionInBackground(int flag) {
  XREC_LOG("func:%s,line:%d enter\n", "endRtmpSession:", __LINE__);
  // Returns at once; the queued teardown keeps the session alive until it has run.
  asyncTeardown(graphQueue_, [self = shared_from_this(), flag] { self->endRtmpSessionInternal(flag); });
}

void AGSimpleSession::endRtmpSessionInternal(int flag) {
  const int64_t s = rtmpSessionState_.load();
  // A second end, from a report, a failure or a caller, finds Stopping or Stopped and returns.
  if (s == AGSessionStateStopping || s == AGSessionStateStopped) {
    platform::logf("Rtmp session no need to finish again!");
    return;
  }
  // Stopping is set first so that a late addEncodersAndPacketizers attaches nothing.
  rtmpSessionState_.store(AGSessionStateStopping);
  if (auto source = glazeSource()) {
    source->stopDelivery();
    source.reset();
    // Clearing the camera slot makes the next start rebuild the graph through setupGraph.
    setSlot<avgraph::iOS::GlazeSource>(&Slots::glazeSource, nullptr);
  }
  if (auto output = outputSession()) output->stop(flag);
  setSlot<avgraph::Split>(&Slots::h264Split, nullptr);
  setSlot<avgraph::Split>(&Slots::aacSplit, nullptr);
  setSlot<avgraph::ITransform>(&Slots::h264Packetizer, nullptr);
  setSlot<avgraph::ITransform>(&Slots::aacPacketizer, nullptr);
  if (auto split = slot(&Slots::videoSplit)) {
    split->reset();
    split.reset();
    setSlot<avgraph::Split>(&Slots::videoSplit, nullptr);
  }
  setSlot<avgraph::ITransform>(&Slots::h264Encoder, nullptr);
  setSlot<avgraph::IOutput>(&Slots::firstPictureWatch, nullptr);
  setSlot<avgraph::ITransform>(&Slots::aacEncoder, nullptr);
  // The capture thread ends here, on the graph queue, before the slot lets the source go.
  if (auto mic = micSource()) mic->stopCapture();
  setSlot<avgraph::IAudioMixer>(&Slots::audioMixer, nullptr);
  setSlot<avgraph::iOS::MicSource>(&Slots::micSource, nullptr);
  setSlot<avgraph::IOutputSession>(&Slots::outputSession, nullptr);
  // Undoes the 500000 starting rate of adaptive mode.
  bitrate_.store(bpsCeiling_.load());
  // Only the state is stored; the delegate hears of it through the recorder's reports, not from
  // here.
  rtmpSessionState_.store(AGSessionStateStopped);
}

// ---------------------------------------------------------------------------------------------
// Output-session pass-throughs (caller's thread)

int64_t AGSimpleSession::getRtmpWriteBytes() {
  auto output = outputSession();
  // -1 means no push is running.
  return output ? output->getWriteBytes() : -1;
}

void AGSimpleSession::setMuteValue(int value) {
  if (auto output = outputSession()) output->setMuteValue(value);
}

void AGSimpleSession::resetBufferList() {
  if (auto output = outputSession()) output->resetBufferList();
}

// ---------------------------------------------------------------------------------------------
// Settings

void AGSimpleSession::setVideoSize(Size size) {
  // Size is not atomic and is read from the graph queue, so it is guarded by a mutex.
  std::lock_guard lock(sizeMutex_);
  videoSize_ = size;
}

AGSimpleSession::Size AGSimpleSession::videoSize() const {
  std::lock_guard lock(sizeMutex_);
  return videoSize_;
}

void AGSimpleSession::setUseAdaptiveBitrate(bool on) {
  useAdaptiveBitrate_.store(on);
  // The ceiling follows whatever bitrate is current when the mode is set.
  bpsCeiling_.store(bitrate_.load());
}

void AGSimpleSession::setAudioChannelCount(int channels) {
  audioChannelCount_ = 2;
  if (auto mixer = slot(&Slots::audioMixer)) mixer->setChannels(channels);
}

void AGSimpleSession::setAudioSampleRate(float rate) {
  // 33075 lies halfway between 22050 and 44100: 32000 gives 22050 and 48000 gives 44100. A live
  // mixer gets the raw rate instead.
  audioSampleRate_ = rate > 33075.f ? 44100.f : 22050.f;
  if (auto mixer = slot(&Slots::audioMixer)) mixer->setSampleRate(rate);
}

void AGSimpleSession::setMicGain(float gain) {
  auto mixer = slot(&Slots::audioMixer);
  if (!mixer) return;
  // Both the mixer and micGain_ are set only while a mixer exists; the microphone is passed weakly
  // and may be null.
  mixer->setInputGain(std::weak_ptr<avgraph::ISource>(micSource()), gain);
  micGain_ = gain;
}

// ---------------------------------------------------------------------------------------------
// Camera and picture

void AGSimpleSession::setCameraState(int64_t state, std::function<void()> done) {
  // exchange returns the old state, so the camera toggles only on a real change and only with a
  // source present. Otherwise done is posted to the main queue.
  auto source = cameraState_.exchange(state) != state ? glazeSource() : nullptr;
  if (source) source->toggleCamera(std::move(done));
  else if (done) platform::dispatch::mainQueue().async(std::move(done));
}

void AGSimpleSession::setTorch(bool on) {
  // Stores what the source reports back, not the requested value; without a source the torch state
  // is left as it was.
  if (auto source = glazeSource()) torch_.store(source->setTorch(on));
}

bool AGSimpleSession::isSupportTorch() {
  auto source = glazeSource();
  return source ? source->isSupportTorch() : false;
}

void AGSimpleSession::setZoom(float factor) {
  // The factor is stored even without a source, while zoom() reads only from the source and
  // returns 0 without one.
  zoom_.store(factor);
  if (auto source = glazeSource()) source->setVideoZoom(factor);
}

float AGSimpleSession::zoom() {
  auto source = glazeSource();
  return source ? source->videoZoom() : 0.f;
}

float AGSimpleSession::zoomMax() {
  auto source = glazeSource();
  return source ? source->videoZoomMax() : 0.f;
}

void AGSimpleSession::setFocusPointOfInterest(double x, double y) {
  {
    std::lock_guard lock(pointMutex_);
    focusPoint_ = {x, y};
  }
  // The point is kept as doubles but reaches the source as floats.
  if (auto source = glazeSource()) source->setFocusPointOfInterest(static_cast<float>(x), static_cast<float>(y));
}

std::pair<double, double> AGSimpleSession::focusPointOfInterest() const {
  std::lock_guard lock(pointMutex_);
  return focusPoint_;
}

void AGSimpleSession::setImageFillMode(int mode) {
  fullmode_.store(mode);
  std::weak_ptr<AGSimpleSession> weak = weak_from_this();
  // The task reads fullmode_ when it runs, so after quick repeated calls the latest mode is
  // applied.
  graphQueue_.async([weak] {
    auto self = weak.lock();
    if (!self) return;
    if (auto source = self->glazeSource()) source->setImageFillMode(self->fullmode_.load());
  });
  if (previewView_) previewView_->setImageFillMode(mode);
}

void AGSimpleSession::setFilters(int mode) {
  // Counts the insertions still queued, so levels set in the meantime can be kept for the new
  // filter.
  if (mode == 1) {
    std::lock_guard lock(levelsMutex_);
    ++pendingInsertions_;
  }
  std::weak_ptr<AGSimpleSession> weak = weak_from_this();
  graphQueue_.async([weak, mode] {
    auto self = weak.lock();
    if (!self) return;
    // Recorded so a start that rebuilds the camera source can turn the filter back on.
    self->enableBeautyFilter_.store(mode == 1);
    auto source = self->glazeSource();
    if (source) source->setFilters(mode);
    if (mode != 1) return;
    // Levels handed over while this insertion waited belong to the new filter.
    std::optional<std::array<int, 4>> levels;
    {
      std::lock_guard lock(self->levelsMutex_);
      --self->pendingInsertions_;
      levels = self->pendingLevels_;
      // Levels are cleared only when the last queued insertion runs, so each earlier one also
      // applies them.
      if (self->pendingInsertions_ == 0) self->pendingLevels_.reset();
    }
    if (levels && source) source->setRGBAValue((*levels)[0], (*levels)[1], (*levels)[2], (*levels)[3]);
  });
}

void AGSimpleSession::getDefaultRGBA(int* r, int* g, int* b, int* a) {
  if (auto source = glazeSource()) source->getDefaultRGBA(r, g, b, a);
}

void AGSimpleSession::setRGBAValue(int r, int g, int b, int a) {
  {
    std::lock_guard lock(levelsMutex_);
    // Levels are saved only while an insertion waits. For example, setFilters(1) then
    // setRGBAValue(10, 20, 30, 40) before it runs: the insertion applies these levels to the new
    // filter.
    if (pendingInsertions_ > 0) pendingLevels_ = std::array<int, 4>{r, g, b, a};
  }
  // The levels go through the graph queue, in order with the filter's insertion and removal:
  // a slider on the main thread never waits behind a frame on the context queue.
  std::weak_ptr<AGSimpleSession> weak = weak_from_this();
  graphQueue_.async([weak, r, g, b, a] {
    auto self = weak.lock();
    if (!self) return;
    if (auto source = self->glazeSource()) source->setRGBAValue(r, g, b, a);
  });
}

// ---------------------------------------------------------------------------------------------
// Reports

void AGSimpleSession::notifyRtmpSessionInfo(int64_t state, int info, bool keep,
                                            const std::optional<std::string>& content) {
  // Unlike reportOf, this does not check the push number.
  if (!keep) rtmpSessionState_.store(state);
  tellDelegate(state, info, keep, content);
}

void AGSimpleSession::tellDelegate(int64_t state, int info, bool keep, const std::optional<std::string>& content) {
  std::shared_ptr<AGSessionDelegate> delegate;
  {
    std::lock_guard lock(delegateMutex_);
    delegate = delegate_.lock();
  }
  if (delegate) delegate->connectionStatusChanged(state, info, keep, content);
}

// Stores the state and tells the delegate with info 0.
void AGSimpleSession::setRtmpSessionState(int64_t state) { notifyRtmpSessionInfo(state, 0, false, std::nullopt); }

void AGSimpleSession::ScreenChange(bool changed) {
  std::weak_ptr<AGSimpleSession> weak = weak_from_this();
  graphQueue_.async([weak, changed] {
    // Sends info 201 when changed and 202 when not; keep is true, so the session state stays as it
    // is.
    if (auto self = weak.lock()) self->notifyRtmpSessionInfo(AGSessionStateInfo, changed ? 201 : 202, true, std::nullopt);
  });
}

// ---------------------------------------------------------------------------------------------
// Others

avgraph::RTMPMetadata AGSimpleSession::streamMetadata() const {
  const Size size = videoSize();
  const int fps = fps_.load();
  // Frame duration is 1 / fps, for example 0.04 at 25 fps, or 0 when fps is 0; the stereo flag is
  // true only for 2 channels.
  return avgraph::RTMPMetadata(0.0, static_cast<int>(size.width), static_cast<int>(size.height),
                               fps != 0 ? 1.0 / fps : 0.0, bitrate_.load(), double(audioSampleRate_),
                               audioChannelCount_ == 2, platform::Bundle::shortVersion(), getCurrentDeviceModel(),
                               platform::ui::Device::current().systemVersion(), localTimeZoneName());
}

std::optional<std::string> AGSimpleSession::applicationDocumentsDirectory() {
  std::string dir = platform::AppDirectories::documents();
  // An empty path is returned as no value.
  if (dir.empty()) return std::nullopt;
  return dir;
}

std::shared_ptr<avgraph::iOS::GlazeSource> AGSimpleSession::glazeSource() const { return slot(&Slots::glazeSource); }
std::shared_ptr<avgraph::iOS::MicSource> AGSimpleSession::micSource() const { return slot(&Slots::micSource); }
std::shared_ptr<avgraph::AudioCounters> AGSimpleSession::audioCounters() const { return slot(&Slots::audioCounters); }
std::shared_ptr<avgraph::IOutputSession> AGSimpleSession::outputSession() const {
  return slot(&Slots::outputSession);
}
std::shared_ptr<avgraph::ITransform> AGSimpleSession::h264Encoder() const { return slot(&Slots::h264Encoder); }
std::shared_ptr<avgraph::Split> AGSimpleSession::videoSplit() const { return slot(&Slots::videoSplit); }
std::shared_ptr<avgraph::Split> AGSimpleSession::h264Split() const { return slot(&Slots::h264Split); }
// True only when all four nodes are present in one locked read.
bool AGSimpleSession::hasEncoders() const {
  std::lock_guard lock(slotsMutex_);
  return slots_.h264Encoder && slots_.aacEncoder && slots_.audioMixer && slots_.micSource;
}

namespace {

// The local zone's name: TZ when it names one, else the zone /etc/localtime links to, else
// /etc/timezone, else "UTC".
std::string localTimeZoneName() {
  if (const char* tz = std::getenv("TZ"); tz && *tz) {
    // A leading ':' is dropped, and a path is cut after "zoneinfo/" (9 characters):
    // ":/usr/share/zoneinfo/Europe/Paris" gives "Europe/Paris".
    std::string name = tz[0] == ':' ? tz + 1 : tz;
    const auto pos = name.find("zoneinfo/");
    if (pos != std::string::npos) name = name.substr(pos + 9);
    if (!name.empty()) return name;
  }
  char link[512];
  // readlink does not add a terminator, so exactly n bytes are used; one byte is kept spare.
  const ssize_t n = ::readlink("/etc/localtime", link, sizeof(link) - 1);
  if (n > 0) {
    std::string target(link, static_cast<size_t>(n));
    const auto pos = target.find("zoneinfo/");
    // Requires text after "zoneinfo/", so "/usr/share/zoneinfo/UTC" gives "UTC" but a link ending
    // in "zoneinfo/" falls through.
    if (pos != std::string::npos && pos + 9 < target.size()) return target.substr(pos + 9);
  }
  if (FILE* f = std::fopen("/etc/timezone", "r")) {
    char line[128] = {0};
    const bool ok = std::fgets(line, sizeof(line), f) != nullptr;
    std::fclose(f);
    std::string name = ok ? line : "";
    while (!name.empty() && (name.back() == '\n' || name.back() == ' ')) name.pop_back();
    if (!name.empty()) return name;
  }
  return "UTC";
}

}  // namespace
