#pragma once
// H.264 compression session on libx264. Frames go in as pixel buffers with their times; coded
// pictures come out on the session's own thread as samples whose bytes are NAL units behind
// 4-byte big-endian lengths. The parameter sets are not repeated in the pictures: they travel
// in each sample's format description (SPS index 0, PPS index 1).
//
// The x264 parameters are a pure function of the configuration (see x264ParamsFor), with one
// rate-control mode (average bitrate, optionally capped by a data-rate limit) in every use, so
// two sessions with equal width, height and frame rate produce byte-identical parameter sets
// whatever their bitrates.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <x264.h>

#include "platform/media/media_time.h"
#include "platform/media/pixel_buffer.h"
#include "platform/media/sample_buffer.h"

namespace platform::media {

enum class H264Profile { Baseline, Main, High };
enum class H264EntropyMode { CAVLC, CABAC };

struct H264SessionConfig {
  int width = 0;
  int height = 0;
  int maxKeyFrameInterval = 50;
  double expectedFrameRate = 25.0;
  bool allowFrameReordering = false;
  int averageBitRate = 0;              // bit/s; 0: 1 bit per pixel and second
  int dataRateLimitBytes = 0;          // with dataRateLimitSeconds; 0: no cap
  double dataRateLimitSeconds = 0.0;
  bool realTime = true;
  H264Profile profile = H264Profile::High;
  int level = 52;                      // level_idc x 10; 0: chosen by the encoder
  H264EntropyMode entropy = H264EntropyMode::CABAC;

  // What the live encoder uses: key frame every 50, no reordering, the bitrate as average and
  // as a one-second cap, real time, High 5.2, CABAC.
  static H264SessionConfig live(int width, int height, double fps, int bitrate);
};

class H264CompressionSession {
 public:
  // Status codes of this session (0 success).
  static constexpr int kOk = 0;
  static constexpr int kErrInvalidSession = -1;
  static constexpr int kErrBadParameter = -2;
  static constexpr int kErrBadFrame = -3;
  static constexpr int kErrQueueFull = -4;
  static constexpr int kErrEncodeFailed = -5;
  static constexpr int kErrUnsupported = -6;

  // status kOk with a sample, or an error status with a null sample (a failed picture).
  using OutputCallback = std::function<void(int status, SampleBufferRef sample)>;

  // Null (and *status set) for an invalid size or a missing callback.
  static std::unique_ptr<H264CompressionSession> create(int width, int height,
                                                        OutputCallback callback,
                                                        int* status = nullptr);
  ~H264CompressionSession();

  // Properties; each returns a status. Before prepareToEncodeFrames they shape the encoder;
  // afterwards only the bitrate and the data-rate limit can change (from the next frame on).
  int setMaxKeyFrameInterval(int frames);
  int setExpectedFrameRate(double fps);
  int setAllowFrameReordering(bool allow);  // reordering is not offered: true fails
  int setAverageBitRate(int bitsPerSecond);
  int setDataRateLimits(int bytes, double seconds);
  int setRealTime(bool realTime);
  int setProfileLevel(H264Profile profile, int level);
  int setEntropyMode(H264EntropyMode mode);
  int applyConfig(const H264SessionConfig& config);
  H264SessionConfig config() const;

  // Opens the encoder and starts the output thread; implied by the first encodeFrame.
  int prepareToEncodeFrames();

  // A video-range NV12 picture is not copied: the session keeps it, read-locked, until x264 has
  // taken it on the output thread, so a writer's lock on it waits for that and a pool hands it
  // out again only afterwards. Other formats are converted to NV12 before this returns and the
  // caller may reuse the buffer at once. Frames wait in a short queue; when it is full the frame
  // is refused.
  int encodeFrame(const PixelBufferRef& picture, MediaTime presentationTime, MediaTime duration,
                  bool forceKeyFrame = false);

  // Waits until every frame handed in so far has come out (bounded by timeout). The time
  // argument exists for symmetry with a partial completion; every pending frame is completed.
  int completeFrames(MediaTime upTo = MediaTime::invalid(),
                     std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

  // Stops the output thread; no callback runs after this returns (unless called from the
  // callback itself, which then is the last). Further calls fail with kErrInvalidSession.
  void invalidate();

  // The parameter sets of the prepared encoder (raw NAL units), empty before.
  std::vector<uint8_t> sequenceParameterSet() const;
  std::vector<uint8_t> pictureParameterSet() const;
  uint64_t framesEncoded() const;
  // Pictures refused because the encoder's queue was full.
  uint64_t framesDropped() const;

  // The exact x264 parameters for a configuration. False for an invalid configuration.
  static bool x264ParamsFor(const H264SessionConfig& config, x264_param_t* out);

  H264CompressionSession(const H264CompressionSession&) = delete;
  H264CompressionSession& operator=(const H264CompressionSession&) = delete;

  struct Impl;

 private:
  explicit H264CompressionSession(std::shared_ptr<Impl> impl);
  std::shared_ptr<Impl> impl_;
};

}  // namespace platform::media
