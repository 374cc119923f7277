/*
 * Implements the manager declared with it. The factory builds the session front with a frame rate
 * raised to a floor for the size, and registers itself as that session's weakly held delegate.
 * Nearly every other method forwards to the session, or returns a neutral value when there is
 * none. Push and file addresses, the preview view and the delegate sit under one mutex and are
 * copied out before any session or delegate call. connectionStatusChanged renumbers session states
 * into stream states and remembers the last one so repeats are dropped, and connect clears that
 * memory before each start.
 */
#include "engine/capture/kr_capture_manager.h"

#include <cstdio>

#include "engine/recorder/recorder_utils.h"
#include "platform/base/log.h"
#include "platform/dispatch/queue.h"
#include "platform/media/camera_permission.h"

namespace {

// Process-wide authorisation result shared by every manager: 0 until a request completes, then 1
// granted or 2 denied.
std::atomic<int> gCameraAuthorization{0};

}  // namespace

// Each listed state gives its enumerator name and Info adds its code; any other value prints as
// its bare number, e.g. 9 gives "9".
std::string KRStreamStateLogText(unsigned long state, int info) {
  switch (state) {
    case KRStreamStateUnknow: return "KRStreamStateUnknow";
    case KRStreamStateConnecting: return "KRStreamStateConnecting";
    case KRStreamStateConnected: return "KRStreamStateConnected";
    case KRStreamStateDisconnected: return "KRStreamStateDisconnected";
    case KRStreamStateError: return "KRStreamStateError";
    case KRStreamStateServerDied: return "KRStreamStateServerDied";
    case KRStreamStateInfo: {
      char text[48];
      std::snprintf(text, sizeof(text), "KRStreamStateInfo %d", info);
      return text;
    }
    default: return std::to_string(state);
  }
}

int KRCaptureManager::adjustedFrameRate(double width, double height, int frameRate) {
  const double pixels = width * height;
  // 307200 is 640 x 480. At 1280 x 720 (921600 pixels) the floor is 20, so 15 becomes 20 and 30
  // stays 30. 640 x 480 itself is not above the limit and gets 25.
  const int floor = pixels > 307200.0 ? 20 : 25;
  return frameRate < floor ? floor : frameRate;
}

std::shared_ptr<KRCaptureManager> KRCaptureManager::initWithVideoSize(double width, double height, int frameRate,
                                                                      int bitrate, int position) {
  std::shared_ptr<KRCaptureManager> self(new KRCaptureManager());
  const int fps = adjustedFrameRate(width, height, frameRate);
  // The session never cuts the screen, is not vertical, uses scale 1.0 and follows the interface
  // orientation; position goes through unchanged.
  self->session_ = AGSimpleSession::initWithVideoSize({width, height}, fps, bitrate, false, false, 1.0f, true, position);
  // The session holds only a weak reference, so the manager owning the session makes no ownership
  // cycle.
  self->session_->setDelegate(std::weak_ptr<AGSessionDelegate>(self));
  self->streamState_.store(KRStreamStateDisconnected);
  return self;
}

KRCaptureManager::~KRCaptureManager() = default;

void KRCaptureManager::setDelegate(std::weak_ptr<KRCaptureManagerDelegate> delegate) {
  std::lock_guard lock(mutex_);
  delegate_ = std::move(delegate);
}

// ---------------------------------------------------------------------------------------------
// Push

void KRCaptureManager::setPushURL(const std::string& url) {
  // Only what precedes "://" is a scheme; in an address without one, the text before a ':' may
  // be the stream key, so the line shows the masked address instead.
  const auto separator = url.find("://");
  const std::string scheme = separator == std::string::npos ? std::string() : url.substr(0, separator);
  // Any scheme other than exactly "rtmp", including an address with no "://", is only logged; the
  // address is stored either way.
  if (scheme != "rtmp")
    platform::logf("Error, the url scheme %s is not supported. (%s)", scheme.c_str(), x_utils_maskUrl(url).c_str());
  std::lock_guard lock(mutex_);
  pushURL_ = url;
}

std::string KRCaptureManager::pushURL() const {
  std::lock_guard lock(mutex_);
  return pushURL_;
}

void KRCaptureManager::setFileURL(const std::string& url) {
  std::lock_guard lock(mutex_);
  fileURL_ = url;
}

std::string KRCaptureManager::fileURL() const {
  std::lock_guard lock(mutex_);
  return fileURL_;
}

void KRCaptureManager::connect() {
  // Resetting to Disconnected lets the first Connecting report through even when the previous push
  // ended in Connecting, because connectionStatusChanged drops a state equal to the stored one.
  streamState_.store(KRStreamStateDisconnected);
  std::string push, file;
  {
    std::lock_guard lock(mutex_);
    push = pushURL_;
    file = fileURL_;
  }
  // Without a session nothing starts and the state stays Disconnected.
  if (!session_) return;
  // An empty file URL means no local copy; the stream key is always absent.
  session_->startRtmpSessionWithURL(push, std::nullopt,
                                    file.empty() ? std::nullopt : std::optional<std::string>(file));
}

void KRCaptureManager::disconnect(int flag) {
  // Blocks the caller up to the session's teardown bound; whether the teardown finished is
  // discarded.
  if (session_) session_->endRtmpSession(flag);
}

void KRCaptureManager::disconnectInBackground() {
  if (session_) session_->endRtmpSessionInBackground(0);
}

// -1 means there is no session, which keeps it apart from a count of zero bytes.
int64_t KRCaptureManager::getRtmpWriteBytes() { return session_ ? session_->getRtmpWriteBytes() : -1; }

// ---------------------------------------------------------------------------------------------
// Preview and picture

void KRCaptureManager::setPreviewView(const std::shared_ptr<platform::ui::View>& view) {
  {
    std::lock_guard lock(mutex_);
    previewView_ = view;
  }
  // The view is remembered weakly even when nothing can be attached. Otherwise the session's
  // preview is put under it and sized to the view's bounds at this moment.
  if (!view || !session_ || !session_->previewView()) return;
  const auto& preview = session_->previewView();
  view->addSubview(preview);
  preview->setFrame(view->bounds());
}

std::shared_ptr<platform::ui::View> KRCaptureManager::previewView() const {
  std::lock_guard lock(mutex_);
  return previewView_.lock();
}

void KRCaptureManager::setImageFillMode(int mode) {
  if (session_) session_->setImageFillMode(mode);
}

void KRCaptureManager::setFilters(int mode) {
  if (session_) session_->setFilters(mode);
}

void KRCaptureManager::getDefaultRGBA(int* red, int* green, int* blue, int* alpha) {
  if (session_) session_->getDefaultRGBA(red, green, blue, alpha);
}

void KRCaptureManager::setRGBAValue(int red, int green, int blue, int alpha) {
  if (session_) session_->setRGBAValue(red, green, blue, alpha);
}

// ---------------------------------------------------------------------------------------------
// Camera

void KRCaptureManager::switchCaptureDevicePosition(std::function<void()> done) {
  // Position 1 is front, and the camera state is the opposite number. From back (0), the switch
  // stores 1 and asks for state 0; from front, it stores 0 and asks for state 1.
  const bool toFront = captureDevicePosition_.load() != 1;
  captureDevicePosition_.store(toFront ? 1 : 0);
  // Without a session, `done` is still posted to the main queue, so the caller always gets its
  // callback.
  if (session_) session_->setCameraState(toFront ? 0 : 1, std::move(done));
  else if (done) platform::dispatch::mainQueue().async(std::move(done));
}

void KRCaptureManager::setCaptureDevicePosition(unsigned long position) {
  captureDevicePosition_.store(position);
  // Only 1 selects the front camera. Any other value, e.g. 2, asks for back-camera state 1 while
  // captureDevicePosition reads back 2.
  if (session_) session_->setCameraState(position == 1 ? 0 : 1);
}

void KRCaptureManager::setFocusPointOfInterest(double x, double y) {
  if (session_) session_->setFocusPointOfInterest(x, y);
}

void KRCaptureManager::setZoom(float factor) {
  if (session_) session_->setZoom(factor);
}

void KRCaptureManager::setVideoZoomFactor(float factor) {
  if (session_) session_->setVideoZoomFactor(factor);
}

float KRCaptureManager::getVideoZoom() { return session_ ? session_->zoom() : 0.f; }
float KRCaptureManager::getVideoZoomMax() { return session_ ? session_->zoomMax() : 0.f; }
bool KRCaptureManager::isSupportTorchOn() { return session_ ? session_->isSupportTorch() : false; }
bool KRCaptureManager::isTorchOn() { return session_ ? session_->torch() : false; }

void KRCaptureManager::setTorchOn(bool on) {
  if (session_) session_->setTorch(on);
}

// ---------------------------------------------------------------------------------------------
// Pass-throughs

void KRCaptureManager::setStreamBitrateMode(unsigned long mode) {
  // Mode 0 and any unknown mode give 1,000,000 bit/s without adaptation and store 0, so mode 7
  // reads back as 0. Modes 1 and 3 give 500,000 (3 adaptive), and mode 2 gives 160,000.
  int bitrate = 1000000;
  bool adaptive = false;
  unsigned long stored = 0;
  switch (mode) {
    case 1: bitrate = 500000; stored = 1; break;
    case 2: bitrate = 160000; stored = 2; break;
    case 3: bitrate = 500000; adaptive = true; stored = 3; break;
    default: break;
  }
  // Stored before the session check, so the mode reads back even without a session.
  streamBitrateMode_.store(stored);
  if (!session_) return;
  session_->setBitrate(bitrate);
  session_->setUseAdaptiveBitrate(adaptive);
}

void KRCaptureManager::setBufferSeconds(int seconds) {
  if (session_) session_->setBufferSeconds(seconds);
}

void KRCaptureManager::setMuteValue(int value) {
  if (session_) session_->setMuteValue(value);
}

void KRCaptureManager::resetBufferList() {
  if (session_) session_->resetBufferList();
}

void KRCaptureManager::setCutDirection(bool, float) {
  // The screen-capture branch is not built; with a camera session there is nothing to cut.
}

// ---------------------------------------------------------------------------------------------
// Authorisation

int KRCaptureManager::captureDeviceAuthorizedStatus() { return gCameraAuthorization.load(); }

void KRCaptureManager::requestCaptureDeviceAccessWithCompletionHandler(std::function<void(bool)> handler) {
  platform::media::requestCameraAccess([handler = std::move(handler)](bool granted) {
    // Each completed request overwrites the shared status before the handler runs, so the handler
    // already sees the new value.
    gCameraAuthorization.store(granted ? 1 : 2);
    if (handler) handler(granted);
  });
}

void KRCaptureManager::resetAuthorizationForTests() { gCameraAuthorization.store(0); }

// ---------------------------------------------------------------------------------------------
// Session reports

void KRCaptureManager::connectionStatusChanged(int64_t state, int info, bool keep,
                                               const std::optional<std::string>& content) {
  const unsigned long stored = streamState_.load();
  unsigned long mapped;
  // Session states 2 to 7 map down by one, so Opening 2 becomes Connecting 1, while Idle 0 and
  // Stopping 8 become Unknow. State 1 maps to the stored state and is therefore always dropped
  // below.
  if (state == 1) mapped = stored;
  else if (state >= 2 && state <= 7) mapped = static_cast<unsigned long>(state - 1);
  else mapped = KRStreamStateUnknow;
  // A state equal to the stored one is not reported again, e.g. a second Streaming report while
  // already Connected.
  if (mapped == stored) return;
  // Reports with keep set reach the delegate without replacing the stored state, so after an Info
  // report the next Connected still counts as a repeat.
  if (!keep) streamState_.store(mapped);
  std::shared_ptr<KRCaptureManagerDelegate> delegate;
  {
    std::lock_guard lock(mutex_);
    delegate = delegate_.lock();
  }
  // The delegate is locked out under the mutex and called outside it, on the reporting thread,
  // with this raw pointer.
  if (delegate) delegate->captureManager(this, mapped, info, keep, content);
}

// ---------------------------------------------------------------------------------------------
// KRRecorderKitInfo

std::string KRRecorderKitInfo::version() { return "1.0.1317"; }

std::string KRRecorderKitInfo::fileSizeToString(uint64_t bytes) {
  // Below 10 bytes reads "0 B" and below 1024 reads "< 1 KB". Larger sizes get one decimal of the
  // unit, e.g. 1536 gives "1.5 KB" and 1572864 gives "1.5 MB".
  if (bytes < 10) return "0 B";
  if (bytes < 1024) return "< 1 KB";
  char text[64];
  // The quotient in single precision, widened for the format.
  const float n = static_cast<float>(bytes);
  if (bytes < 1048576) {
    std::snprintf(text, sizeof(text), "%.1f KB", static_cast<double>(n * (1.0f / 1024.0f)));
  } else if (bytes >= 1073741824ull) {
    std::snprintf(text, sizeof(text), "%.1f GB", static_cast<double>(n * (1.0f / 1073741824.0f)));
  } else {
    std::snprintf(text, sizeof(text), "%.1f MB", static_cast<double>(n * (1.0f / 1048576.0f)));
  }
  return text;
}
