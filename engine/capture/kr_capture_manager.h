#pragma once
// The one object through which the application drives the streaming engine: it owns the
// session front, forwards every call to it, and turns the session's reports into stream states
// for its delegate. The delegate is called on the engine's threads (the graph queue or the
// recorder's message loop), never on the main thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "engine/capture/ag_simple_session.h"
#include "platform/ui/view.h"

enum KRStreamState : unsigned long {
  KRStreamStateUnknow = 0,
  KRStreamStateConnecting = 1,
  KRStreamStateConnected = 2,
  KRStreamStateDisconnected = 3,
  KRStreamStateError = 4,
  KRStreamStateServerDied = 5,
  KRStreamStateInfo = 6,
};

// Information codes carried with KRStreamStateInfo (negative codes: the local file failed).
enum KRStreamInfoCode : int {
  KRStreamInfoLocalStopped = 102,
  KRStreamInfoStorageFull = 121,
  KRStreamInfoLocalFileFinished = 123,
  KRStreamScreenChanged = 201,
  KRStreamScreenFrozen = 202,
  // The camera has given no picture within the usual wait: the broadcast is still starting (it
  // fails only once the camera gave none for 15 s, or its encoder none after it).
  KRStreamInfoCameraStarting = 203,
};

// What failed, carried as the info of KRStreamStateError with a text naming the cause as its
// content (other codes: the push itself failed, with no text).
enum KRStreamErrorCode : int {
  KRStreamErrorVideoEncoder = AGSessionFailureVideoEncoder,
  KRStreamErrorAudioEncoder = AGSessionFailureAudioEncoder,
};

// "KRStreamStateConnecting", ..., "KRStreamStateInfo 123".
std::string KRStreamStateLogText(unsigned long state, int info = 0);

class KRCaptureManager;

class KRCaptureManagerDelegate {
 public:
  virtual ~KRCaptureManagerDelegate() = default;
  virtual void captureManager(KRCaptureManager* manager, unsigned long state, int32_t info, bool keep,
                              const std::optional<std::string>& content) = 0;
};

class KRCaptureManager : public AGSessionDelegate, public std::enable_shared_from_this<KRCaptureManager> {
 public:
  // position 1 opens the front camera, 0 the back camera; the bitrate is in bit/s.
  static std::shared_ptr<KRCaptureManager> initWithVideoSize(double width, double height, int frameRate, int bitrate,
                                                             int position);
  // The frame rate the engine uses for a size: at least 20 above 640 x 480 pixels, else at least 25.
  static int adjustedFrameRate(double width, double height, int frameRate);
  ~KRCaptureManager() override;

  const std::shared_ptr<AGSimpleSession>& session() const { return session_; }
  unsigned long streamState() const { return streamState_.load(); }

  void setDelegate(std::weak_ptr<KRCaptureManagerDelegate> delegate);

  // ---- push ----
  void setPushURL(const std::string& url);
  std::string pushURL() const;
  // Empty: no local copy.
  void setFileURL(const std::string& url);
  std::string fileURL() const;
  void connect();
  // Returns when the graph is torn down, or after "engine.end_session_timeout_ms" at most.
  void disconnect() { disconnect(0); }
  void disconnect(int flag);
  // The same end without waiting for the teardown (the main thread's way).
  void disconnectInBackground();
  int64_t getRtmpWriteBytes();

  // ---- preview and picture ----
  void setPreviewView(const std::shared_ptr<platform::ui::View>& view);
  std::shared_ptr<platform::ui::View> previewView() const;
  void setImageFillMode(int mode);
  void setFilters(int mode);
  void getDefaultRGBA(int* red, int* green, int* blue, int* alpha);
  void setRGBAValue(int red, int green, int blue, int alpha);

  // ---- camera ----
  // The switch itself never waits for the camera's queue; `done` runs on the main queue once
  // the camera in use has changed and its picture turned.
  void switchCaptureDevicePosition(std::function<void()> done = {});
  unsigned long captureDevicePosition() const { return captureDevicePosition_.load(); }
  void setCaptureDevicePosition(unsigned long position);
  void setFocusPointOfInterest(double x, double y);
  void setZoom(float factor);
  void setVideoZoomFactor(float factor);
  float getVideoZoom();
  float getVideoZoomMax();
  bool isSupportTorchOn();
  bool isTorchOn();
  void setTorchOn(bool on);

  // ---- pass-throughs nothing in the application calls ----
  void setStreamBitrateMode(unsigned long mode);
  unsigned long streamBitrateMode() const { return streamBitrateMode_.load(); }
  void setBufferSeconds(int seconds);
  void setMuteValue(int value);
  void resetBufferList();
  void setCutDirection(bool direction, float scale);

  // ---- camera authorisation: 0 not asked yet, 1 granted, 2 denied ----
  static int captureDeviceAuthorizedStatus();
  static void requestCaptureDeviceAccessWithCompletionHandler(std::function<void(bool)> handler);
  static void resetAuthorizationForTests();

  // AGSessionDelegate
  void connectionStatusChanged(int64_t state, int info, bool keep, const std::optional<std::string>& content) override;

 private:
  KRCaptureManager() = default;

  std::shared_ptr<AGSimpleSession> session_;
  std::atomic<unsigned long> streamState_{KRStreamStateDisconnected};
  std::atomic<unsigned long> captureDevicePosition_{0};
  std::atomic<unsigned long> streamBitrateMode_{0};
  mutable std::mutex mutex_;  // URLs, views, delegate
  std::string pushURL_;
  std::string fileURL_;
  std::weak_ptr<platform::ui::View> previewView_;
  std::weak_ptr<KRCaptureManagerDelegate> delegate_;
};

class KRRecorderKitInfo {
 public:
  static std::string version();
  static std::string fileSizeToString(uint64_t bytes);
};
