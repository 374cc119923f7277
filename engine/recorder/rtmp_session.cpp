/*
 * RTMPSession connects the engine's encoded packets and stream parameters to one mediaRecorder,
 * which pushes to the RTMP address and writes the local file. The constructor sets the recorder up
 * with a static trampoline that carries the session. applyStreamParameters prepares and starts it,
 * and deliverBuffer then feeds it audio and video. The recorder's messages come back through
 * handleMessage, which updates the state that stop checks and passes it to the callback. The
 * stopped_ and configSent_ flags are shared by the delivery path and the message path.
 */
#include "engine/recorder/rtmp_session.h"

#include <cmath>

#include "engine/recorder/recorder_log.h"
#include "engine/recorder/recorder_utils.h"

namespace avgraph {

namespace {
std::string withoutFileScheme(const std::string& url) {
  return url.rfind("file://", 0) == 0 ? url.substr(7) : url;
}

// Passed as the audio bitrate of every prepare, whatever the stream parameters hold.
constexpr int kAudioBitrate = 131072;
}  // namespace

RTMPSession::RTMPSession(const std::string& pushUrl, const std::string& filePath, StateCallback callback)
    : pushPath_(withoutFileScheme(pushUrl)), filePath_(withoutFileScheme(filePath)), stateCallback_(std::move(callback)) {
  XREC_LOG("func:%s,line:%d enter", "RTMPSession", __LINE__);
  // The recorder's messages reach handleMessage through onRecorderMessage, with this session as
  // the user pointer.
  recorder_ = mediaRecorder_setup(&RTMPSession::onRecorderMessage, this);
}

RTMPSession::~RTMPSession() {
  if (recorder_) mediaRecorder_release(recorder_);
  recorder_ = nullptr;
}

// The state is stored before the callback runs, so a callback that calls stop already sees the new
// state.
void RTMPSession::report(ClientState_t state, int value, const char* text) {
  state_.store(state);
  if (stateCallback_) stateCallback_(*this, state, value, text);
}

int RTMPSession::applyStreamParameters(const IMetadata& parameters) {
  const auto* md = dynamic_cast<const RTMPMetadata*>(&parameters);
  if (!md) {
    XREC_FAIL("stream parameters are not 'rtmp' metadata");
    return -1;
  }
  width_ = md->getData<kRTMPWidth>();
  height_ = md->getData<kRTMPHeight>();
  frameDuration_ = md->getData<kRTMPFrameDuration>();
  bitrate_ = md->getData<kRTMPVideoBitrate>();
  sampleRate_ = md->getData<kRTMPAudioSampleRate>();
  stereo_ = md->getData<kRTMPStereo>();
  // A NaN or non-positive duration fails the first test, and a tiny one fails the finite or
  // 1000-per-second tests; 0.0333 passes as about 30 pictures a second.
  if (!(frameDuration_ > 0.0) || !std::isfinite(1.0 / frameDuration_) || 1.0 / frameDuration_ > 1000.0) {
    XREC_FAIL("bad frame duration %f", frameDuration_);
    return -1;
  }
  // Truncates: 0.04 gives 25, and 0.03 (33.3 a second) gives 33.
  int fps = static_cast<int>(1.0 / frameDuration_);
  std::string fpsText = std::to_string(fps);
  // Keys and values pair up by index, six of each, matching the count 6 given to prepare.
  const char* keys[] = {"op_framerate", "operation_system", "op_version", "op_phone", "op_phone_version", "op_timezone"};
  const char* values[] = {fpsText.c_str(),
                          "ZolviTV IOS",
                          md->getData<kRTMPAppVersion>().c_str(),
                          md->getData<kRTMPDeviceModel>().c_str(),
                          md->getData<kRTMPSystemVersion>().c_str(),
                          md->getData<kRTMPTimeZone>().c_str()};
  int r = mediaRecorder_prepare(recorder_, pushPath_, filePath_, width_, height_, bitrate_, fps, 0, kAudioBitrate,
                                stereo_ ? 2 : 1, static_cast<int>(sampleRate_), 1, 1, 0, keys, values, 6);
  if (r != 0) return r;
  // Prepared is reported only when prepare succeeds; a failed start then reports Failed, yet
  // prepare's 0 is still returned.
  report(ClientStatePrepared, 0, nullptr);
  mediaRecorder_setBufferSeconds(recorder_, bufferSeconds_);
  if (mediaRecorder_start(recorder_) != 0) report(ClientStateFailed, 0, nullptr);
  return r;
}

void RTMPSession::deliverBuffer(const uint8_t* data, size_t size, const IMetadata& metadata) {
  // Sizes above INT32_MAX are dropped because the recorder takes int lengths.
  if (stopped_.load() || !data || size == 0 || size > INT32_MAX) return;
  const int n = static_cast<int>(size);
  const int64_t ts = static_cast<int64_t>(metadata.timestamp);
  switch (metadata.type()) {
    case kAACPacketMetadataTag:
      // A 7-byte ADTS header alone carries no audio; any other 7-byte buffer is a raw frame.
      if (n == 7 && data[0] == 0xFF && (data[1] & 0xF0) == 0xF0) return;
      // A 2-byte buffer gets flag 2, the same flag the video configuration carries below.
      mediaRecorder_writeEncodecAudio(recorder_, data, n, ts, n == 2 ? 2 : 0);
      return;
    case kH264PacketMetadataTag: {
      if (n < 5) return;
      // The NAL type sits behind a 4-byte start code: 7 is an SPS and 8 a PPS, and both are held
      // back rather than written.
      int type = data[4] & 31;
      if (type == 7) {
        // Only the first SPS is kept, stored without its start code.
        if (sps_.empty()) sps_.assign(data + 4, data + n);
        return;
      }
      if (type == 8) {
        if (pps_.empty()) pps_.assign(data + 4, data + n);
        // The configuration goes out once per start, because Started and Stopped reset
        // configSent_. If the PPS came before the SPS, nothing is sent until a later PPS arrives.
        if (!sps_.empty() && !pps_.empty() && configSent_.load() == 0) {
          configSent_.store(1);
          // Built as start code, SPS, start code, PPS.
          std::vector<uint8_t> config;
          config.reserve(8 + sps_.size() + pps_.size());
          config.insert(config.end(), {0, 0, 0, 1});
          config.insert(config.end(), sps_.begin(), sps_.end());
          config.insert(config.end(), {0, 0, 0, 1});
          config.insert(config.end(), pps_.begin(), pps_.end());
          mediaRecorder_writeEncodecVideo(recorder_, config.data(), static_cast<int>(config.size()), ts, 2);
        }
        return;
      }
      // Flag 16 marks access units that hold an IDR slice.
      int flag = x_utils_isKeyFrame(data, size) ? 16 : 0;
      mediaRecorder_writeEncodecVideo(recorder_, data, n, ts, flag);
      return;
    }
    default:
      return;
  }
}

void RTMPSession::onRecorderMessage(void* user, int what, int arg1, const char* text) {
  static_cast<RTMPSession*>(user)->handleMessage(what, arg1, text);
}

void RTMPSession::handleMessage(int what, int arg1, const char* text) {
  switch (what) {
    case kRecorderMsgStarted:
      configSent_.store(0);
      stopped_.store(0);
      report(ClientStateRecording, 0, nullptr);
      break;
    case kRecorderMsgStopped:
      configSent_.store(0);
      stopped_.store(1);
      report(ClientStateStopped, 0, nullptr);
      break;
    case kRecorderMsgInfo:
    case kRecorderMsgLocalFailed:
      report(ClientStateInfo, arg1, nullptr);
      break;
    case kRecorderMsgPushFailed:
      // An open failure is told apart from other push failures; the reported value is the message
      // id, not arg1.
      report(arg1 == kWriterErrorOpen ? ClientStateOpenFailed : ClientStateFailed, kRecorderMsgPushFailed, nullptr);
      break;
    case kRecorderMsgLocal:
      // An empty text keeps the previous infoText_, so the last known text is reported again.
      if (text && *text) infoText_ = text;
      report(ClientStateInfo, arg1, infoText_.c_str());
      break;
    default:
      break;
  }
}

void RTMPSession::setBitrateCallback(std::function<void(float, float)> callback) {
  bitrateCallback_ = std::move(callback);
}

void RTMPSession::stop(int flag) {
  int s = state_.load();
  // Ignored unless recording or reporting info. stopped_ is set first, so deliverBuffer drops
  // packets at once.
  if (!recorder_ || (s != ClientStateRecording && s != ClientStateInfo)) return;
  stopped_.store(1);
  mediaRecorder_stop(recorder_, 1, flag);
}

// The tag is cut to 263 characters.
void RTMPSession::setDebugTag(const char* tag) { debugTag_ = tag ? std::string(tag).substr(0, 263) : std::string(); }

void RTMPSession::setAudioCounters(std::shared_ptr<AudioCounters> counters) {
  x_effect_media_recorder_setAudioCounters(recorder_, std::move(counters));
}

int64_t RTMPSession::getWriteBytes() { return mediaRecorder_getWriteBytes(recorder_); }

void RTMPSession::resetBufferList() { mediaRecorder_resetBufferList(recorder_); }

void RTMPSession::setMuteValue(int value) { mediaRecorder_setMuteValue(recorder_, value); }

// Read only in applyStreamParameters, so it applies from the next prepare.
void RTMPSession::setBufferSeconds(int seconds) { bufferSeconds_ = seconds; }

void RTMPSession::awaitPicturesFromCamera() {
  if (recorder_) mediaRecorder_awaitCamera(recorder_);
}

void RTMPSession::pictureArrived() {
  if (recorder_) mediaRecorder_pictureArrived(recorder_);
}

void RTMPSession::abandonRecording() {
  if (recorder_) mediaRecorder_abandonLocal(recorder_);
}

}  // namespace avgraph
