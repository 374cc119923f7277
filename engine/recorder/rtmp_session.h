#pragma once
// The output session at the end of the media graph: encoded AAC (tag 15) and H.264 (tag 27)
// buffers become recorder writes with their configuration and key-frame flags, and recorder
// messages become client states.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/graph/audio_counters.h"
#include "engine/graph/interfaces.h"
#include "engine/recorder/media_recorder.h"

namespace avgraph {

enum ClientState_t : int {
  ClientStatePrepared = 1,
  ClientStateRecording = 9,
  ClientStateFailed = 10,
  ClientStateOpenFailed = 11,
  ClientStateStopped = 12,
  ClientStateInfo = 13,
};

class RTMPSession : public IOutputSession {
 public:
  // (session, state, int, text): runs on the recorder's message-loop thread, or on the caller
  // of applyStreamParameters for states 1 and 10. It must not wait for the session's destroyer.
  using StateCallback = std::function<void(RTMPSession&, ClientState_t, int, const char*)>;

  RTMPSession(const std::string& pushUrl, const std::string& filePath, StateCallback callback);
  ~RTMPSession() override;

  void setStartTime(std::chrono::steady_clock::time_point) override {}
  void reset() override {}
  void deliverBuffer(const uint8_t* data, size_t size, const IMetadata& metadata) override;
  int applyStreamParameters(const IMetadata& parameters) override;
  void setBitrateCallback(std::function<void(float, float)> callback) override;
  void stop(int flag) override;
  void setDebugTag(const char* tag) override;
  int64_t getWriteBytes() override;
  void resetBufferList() override;
  void setMuteValue(int value) override;
  void setBufferSeconds(int seconds) override;
  void abandonRecording() override;
  void awaitPicturesFromCamera() override;
  void pictureArrived() override;

  // Where the push counts the sound it leaves out and the holes in what it sends; before
  // applyStreamParameters.
  void setAudioCounters(std::shared_ptr<AudioCounters> counters);

  int state() const { return state_.load(); }
  const std::string& pushPath() const { return pushPath_; }
  const std::string& filePath() const { return filePath_; }

  RTMPSession(const RTMPSession&) = delete;
  RTMPSession& operator=(const RTMPSession&) = delete;

 private:
  static void onRecorderMessage(void* user, int what, int arg1, const char* text);
  void handleMessage(int what, int arg1, const char* text);
  void report(ClientState_t state, int value, const char* text);

  stru_XEffectMediaRecorder* recorder_ = nullptr;
  std::string pushPath_;
  std::string filePath_;
  std::atomic<int> configSent_{0};
  std::atomic<int> stopped_{1};
  int bufferSeconds_ = -1;
  std::vector<uint8_t> sps_, pps_;
  std::string infoText_;
  StateCallback stateCallback_;
  std::function<void(float, float)> bitrateCallback_;
  int width_ = 0, height_ = 0, bitrate_ = 0;
  double frameDuration_ = 0.0, sampleRate_ = 0.0;
  bool stereo_ = false;
  std::atomic<int> state_{0};
  std::string debugTag_;
};

}  // namespace avgraph
