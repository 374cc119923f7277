/*
 * Wraps x264 as an H.264 compression session: callers configure it, the first prepare or frame
 * opens the encoder with fixed low-latency parameters and starts one worker thread, and
 * encodeFrame queues pictures for that worker. Video-range NV12 pictures are queued in place under
 * a read lock; other formats are converted into session-owned NV12 first. The worker applies
 * pending bitrate changes, encodes one frame at a time and hands each sample, made of 4-byte
 * length-prefixed NAL units with SPS and PPS in its format description, to the output callback.
 * Shared state sits in Impl under one mutex; the worker holds its own reference to Impl, and
 * invalidate, also run by the destructor, stops the worker and discards queued frames.
 */
#include "platform/media/h264_compression_session.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <numeric>
#include <pthread.h>
#include <thread>

extern "C" {
#include <libswscale/swscale.h>
}

#include "platform/base/log.h"

namespace platform::media {

namespace {

// Bound on frames waiting for the worker: encodeFrame refuses with kErrQueueFull once this many
// are queued, and the worker keeps at most this many spare Frames for reuse.
constexpr size_t kMaxQueuedFrames = 8;

// Forwards x264's messages at warning level or more severe (x264 numbers errors lower than
// warnings) to the log, cut to 511 characters and with trailing line breaks stripped so each goes
// out as one line.
void x264Log(void*, int level, const char* format, va_list args) {
  if (level > X264_LOG_WARNING) return;
  char line[512];
  vsnprintf(line, sizeof line, format, args);
  size_t n = strlen(line);
  while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = '\0';
  platform::logf("[x264] %s", line);
}

// Frame rate as a reduced fraction; integral rates stay n/1 so the stream timing reads plainly.
void frameRateFraction(double fps, uint32_t* num, uint32_t* den) {
  // Rates within 1e-9 of an integer, e.g. 30.0, become 30/1; others are rounded to thousandths and
  // reduced, e.g. 29.97 -> 29970/1000 -> gcd 10 -> 2997/1000.
  if (std::fabs(fps - std::round(fps)) < 1e-9) {
    *num = static_cast<uint32_t>(std::lround(fps));
    *den = 1;
    return;
  }
  uint64_t n = static_cast<uint64_t>(std::llround(fps * 1000.0));
  uint64_t d = 1000;
  uint64_t g = std::gcd(n, d);
  *num = static_cast<uint32_t>(n / g);
  *den = static_cast<uint32_t>(d / g);
}

// Fills x264's average-bitrate rate control in kbit/s. Without an average the rate falls back to
// one bit per pixel per second with a 64 kbit/s floor: 1280x720 gives 921600 bit/s, i_bitrate 921.
void applyRate(const H264SessionConfig& c, x264_param_t* p) {
  int avg = c.averageBitRate > 0 ? c.averageBitRate
                                 : std::max(64000, c.width * c.height * 1);  // 1 bit/pixel/s
  p->rc.i_rc_method = X264_RC_ABR;
  p->rc.i_bitrate = std::max(1, avg / 1000);
  // A byte limit over a window becomes the VBV cap and buffer: 250000 bytes per 1.0 s gives a 2000
  // kbit/s maximum and a 2000 kbit buffer, the maximum never below the average. Zero bytes or zero
  // seconds zeroes both, which leaves VBV off.
  if (c.dataRateLimitBytes > 0 && c.dataRateLimitSeconds > 0) {
    const double bitsPerSecond = c.dataRateLimitBytes * 8.0 / c.dataRateLimitSeconds;
    p->rc.i_vbv_max_bitrate = std::max(p->rc.i_bitrate, static_cast<int>(bitsPerSecond / 1000.0));
    p->rc.i_vbv_buffer_size = std::max(1, static_cast<int>(c.dataRateLimitBytes * 8.0 / 1000.0));
  } else {
    p->rc.i_vbv_max_bitrate = 0;
    p->rc.i_vbv_buffer_size = 0;
  }
}

// A picture waiting for x264: either the caller's own video-range NV12 buffer, held and
// read-locked until x264 has taken its copy (a writer's lock waits for that, and a pool cannot
// hand the buffer out again while it is held), or an NV12 picture of the session's own with
// 64-byte aligned rows, converted from any other format.
struct Frame {
  // Not copyable because a held Frame carries a read lock on the caller's buffer, which the
  // destructor releases.
  Frame() = default;
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;
  ~Frame() { release(); }

  // Reads the caller's planes in place; the caller has read-locked the buffer.
  void hold(PixelBufferRef picture) {
    held = std::move(picture);
    y = held->planeData(0);
    uv = held->planeData(1);
    strideY = static_cast<int>(held->bytesPerRow(0));
    strideUV = static_cast<int>(held->bytesPerRow(1));
  }
  // Gives the caller's buffer back once x264 has copied it (or the frame is thrown away).
  void release() {
    // Returns at once for converted frames or ones already released, so calling it twice leaves
    // the caller's lock count unchanged.
    if (!held) return;
    held->unlock(LockMode::ReadOnly);
    held.reset();
    y = uv = nullptr;
  }

  PixelBufferRef held;
  std::vector<uint8_t> storage;
  uint8_t* y = nullptr;
  uint8_t* uv = nullptr;
  int strideY = 0;
  int strideUV = 0;

  // Rows are padded to a multiple of 64 (1280 stays 1280, 1290 becomes 1344); the extra 64 bytes
  // let the base move up to the next 64-byte boundary. Storage is reallocated only when the needed
  // size changes.
  void allocate(int w, int h) {
    const int stride = (w + 63) & ~63;
    const size_t need = size_t(stride) * h + size_t(stride) * (h / 2) + 64;
    if (storage.size() != need) storage.assign(need, 0);
    uint8_t* base = storage.data();
    // E.g. a data pointer 40 bytes past a 64-byte boundary moves up 24 bytes; an aligned one moves
    // 0.
    base += (64 - reinterpret_cast<uintptr_t>(base) % 64) % 64;
    y = base;
    uv = base + size_t(stride) * h;
    strideY = strideUV = stride;
  }
  MediaTime pts;
  MediaTime duration;
  // Set per frame by encodeFrame; asks x264 for an IDR picture.
  bool forceKey = false;
};

}  // namespace

// Caps the data rate at the average bitrate over each one-second window: 2,000,000 bit/s gives
// 250000 bytes per 1.0 s. Other fields keep their defaults.
H264SessionConfig H264SessionConfig::live(int width, int height, double fps, int bitrate) {
  H264SessionConfig c;
  c.width = width;
  c.height = height;
  c.expectedFrameRate = fps;
  c.averageBitRate = bitrate;
  c.dataRateLimitBytes = bitrate / 8;
  c.dataRateLimitSeconds = 1.0;
  return c;
}

// Translates a config into x264 parameters, returning false for sizes outside 2..16384 or odd,
// rates outside (0, 1000], a non-positive key-frame interval, any request for reordering, or a
// preset or profile x264 refuses.
bool H264CompressionSession::x264ParamsFor(const H264SessionConfig& c, x264_param_t* p) {
  if (!p || c.width <= 0 || c.height <= 0 || c.width > 16384 || c.height > 16384 ||
      (c.width % 2) != 0 || (c.height % 2) != 0 || !(c.expectedFrameRate > 0) ||
      c.expectedFrameRate > 1000 || c.maxKeyFrameInterval <= 0 || c.allowFrameReordering) {
    return false;
  }
  // One fixed preset: the picture parameter set depends on its tools (8x8 transform, weighted
  // prediction, reference count), and the padding pictures rely on it staying identical.
  if (x264_param_default_preset(p, "veryfast", "zerolatency") < 0) return false;
  // One encoder thread and deterministic mode, so the output does not depend on thread timing.
  p->i_threads = 1;
  p->i_lookahead_threads = 1;
  p->b_sliced_threads = 0;
  p->b_deterministic = 1;
  p->i_log_level = X264_LOG_WARNING;
  p->pf_log = x264Log;
  p->i_csp = X264_CSP_NV12;
  p->i_width = c.width;
  p->i_height = c.height;
  // The timebase is the inverse frame rate, e.g. 2997/1000 fps gives a 1000/2997 s tick; with
  // b_vfr_input off x264 paces rate control by the frame rate, not by timestamps.
  frameRateFraction(c.expectedFrameRate, &p->i_fps_num, &p->i_fps_den);
  p->i_timebase_num = p->i_fps_den;
  p->i_timebase_den = p->i_fps_num;
  p->b_vfr_input = 0;
  // Equal minimum and maximum with scene cuts off give a fixed GOP: with an interval of 60 a key
  // frame comes every 60th frame, plus those the caller forces.
  p->i_keyint_max = c.maxKeyFrameInterval;
  p->i_keyint_min = c.maxKeyFrameInterval;
  p->i_scenecut_threshold = 0;  // key frames exactly on the interval
  p->b_intra_refresh = 0;
  p->i_bframe = 0;
  p->b_cabac = c.entropy == H264EntropyMode::CABAC ? 1 : 0;
  // Headers are not repeated in the stream: SPS and PPS are read once in prepareLocked and travel
  // only in the format description.
  p->b_repeat_headers = 0;
  p->b_annexb = 0;  // 4-byte lengths in front of NAL units
  p->b_aud = 0;
  applyRate(c, p);
  const char* profile = c.profile == H264Profile::Baseline ? "baseline"
                        : c.profile == H264Profile::Main   ? "main"
                                                           : "high";
  // Baseline and Main map to their names; any other profile value maps to high. The profile call
  // may turn off tools the preset switched on.
  if (x264_param_apply_profile(p, profile) < 0) return false;
  // Baseline forbids CABAC; the profile call has switched it off already.
  p->i_level_idc = c.level > 0 ? c.level : -1;
  return true;
}

// Everything from mutex on is guarded by it, except encoder, which after prepare only the worker
// uses, and sws, guarded by convertMutex; width, height and callback are set once in create.
struct H264CompressionSession::Impl {
  int width = 0;
  int height = 0;
  OutputCallback callback;

  mutable std::mutex mutex;
  std::condition_variable wake;      // worker: frames or stop
  std::condition_variable drained;   // completeFrames
  H264SessionConfig config;
  // Set by the bitrate setters only after prepare; the worker clears it and reconfigures before
  // its next frame.
  bool rateChanged = false;
  bool prepared = false;
  bool invalid = false;
  bool stop = false;
  std::deque<std::unique_ptr<Frame>> queue;
  std::vector<std::unique_ptr<Frame>> freeFrames;
  // Frames queued and frames the worker has finished, including ones that gave no output or
  // failed; completeFrames waits on them.
  uint64_t submitted = 0;
  uint64_t completed = 0;
  uint64_t encodedCount = 0;
  uint64_t droppedCount = 0;  // refused with kErrQueueFull
  std::vector<uint8_t> sps;
  std::vector<uint8_t> pps;
  std::shared_ptr<const FormatDescription> format;

  x264_t* encoder = nullptr;  // opened in prepare, used and closed by the worker
  std::thread worker;
  // Lets completeFrames refuse a call from the worker itself, which would wait on its own
  // progress.
  std::thread::id workerId;

  std::mutex convertMutex;
  SwsContext* sws = nullptr;

  // Runs when the last reference goes, the session's or the worker's, so the encoder is closed
  // only after the worker has left run.
  ~Impl() {
    if (encoder) x264_encoder_close(encoder);
    if (sws) sws_freeContext(sws);
  }

  // Caller holds mutex. Returns kOk at once after a success; a failure leaves no encoder open, so
  // a later call tries again.
  int prepareLocked() {
    if (invalid) return kErrInvalidSession;
    if (prepared) return kOk;
    x264_param_t p;
    if (!x264ParamsFor(config, &p)) return kErrBadParameter;
    encoder = x264_encoder_open(&p);
    if (!encoder) return kErrBadParameter;
    x264_nal_t* nals = nullptr;
    int count = 0;
    if (x264_encoder_headers(encoder, &nals, &count) < 0) {
      x264_encoder_close(encoder);
      encoder = nullptr;
      return kErrBadParameter;
    }
    for (int i = 0; i < count; ++i) {
      // Without Annex B each payload starts with its 4-byte length.
      if (nals[i].i_payload <= 4) continue;
      std::vector<uint8_t> unit(nals[i].p_payload + 4, nals[i].p_payload + nals[i].i_payload);
      if (nals[i].i_type == NAL_SPS) sps = std::move(unit);
      if (nals[i].i_type == NAL_PPS) pps = std::move(unit);
    }
    // SPS comes before PPS; one description is shared by every sample the session emits.
    format = std::make_shared<FormatDescription>(MediaCodec::H264, width, height,
                                                 std::vector<std::vector<uint8_t>>{sps, pps});
    prepared = true;
    return kOk;
  }

  // Stop wins even with frames queued. The config is copied under the lock so reconfiguration runs
  // outside it without blocking encodeFrame. Each frame is released, unlocking a held caller
  // buffer, before it counts as completed, so a completeFrames kOk means every buffer up to then
  // is given back.
  void run(std::shared_ptr<Impl> self) {
    (void)self;  // keeps this state alive while the thread runs
    pthread_setname_np(pthread_self(), "zv.h264.encode");
    for (;;) {
      std::unique_ptr<Frame> frame;
      bool rateDue = false;
      H264SessionConfig cfg;
      {
        std::unique_lock<std::mutex> l(mutex);
        wake.wait(l, [&] { return stop || !queue.empty(); });
        if (stop) break;
        frame = std::move(queue.front());
        queue.pop_front();
        if (rateChanged) {
          rateDue = true;
          rateChanged = false;
          cfg = config;
        }
      }
      if (rateDue) {
        x264_param_t p;
        // Starts from the encoder's current parameters so only rate control changes; a refused
        // change keeps the old rate and is only logged.
        x264_encoder_parameters(encoder, &p);
        platform::media::applyRate(cfg, &p);
        if (x264_encoder_reconfig(encoder, &p) < 0) platform::logf("[H264CompressionSession] bitrate change refused");
      }
      encodeOne(*frame);
      frame->release();
      {
        std::lock_guard<std::mutex> l(mutex);
        ++completed;
        if (freeFrames.size() < kMaxQueuedFrames) freeFrames.push_back(std::move(frame));
      }
      drained.notify_all();
    }
    // After stop, wakes any completeFrames waiter; its predicate accepts stop as well.
    drained.notify_all();
  }

  // Encodes one picture synchronously (zero-latency tuning, no B-frames). On failure the callback
  // gets kErrEncodeFailed and no sample. The callback runs on the worker without the mutex held,
  // so it may call into the session.
  void encodeOne(const Frame& f) {
    x264_picture_t in;
    x264_picture_init(&in);
    in.img.i_csp = X264_CSP_NV12;
    in.img.i_plane = 2;
    in.img.plane[0] = f.y;
    in.img.plane[1] = f.uv;
    in.img.i_stride[0] = f.strideY;
    in.img.i_stride[1] = f.strideUV;
    in.i_type = f.forceKey ? X264_TYPE_IDR : X264_TYPE_AUTO;
    // Always 0; output times come from the Frame instead, which holds only because nothing is
    // reordered.
    in.i_pts = 0;
    x264_picture_t out;
    x264_nal_t* nals = nullptr;
    int count = 0;
    int bytes = x264_encoder_encode(encoder, &nals, &count, &in, &out);
    if (bytes < 0) {
      callback(kErrEncodeFailed, nullptr);
      return;
    }
    if (bytes == 0) return;  // nothing out for this frame (never with zero latency)
    std::vector<uint8_t> data;
    data.reserve(static_cast<size_t>(bytes));
    // All NAL units, each still led by its 4-byte length, go into one sample; reserve uses x264's
    // total byte count.
    for (int i = 0; i < count; ++i) data.insert(data.end(), nals[i].p_payload, nals[i].p_payload + nals[i].i_payload);
    // No reordering: the picture out is the picture in, so its times are the input's.
    auto sample = std::make_shared<SampleBuffer>(std::move(data), f.pts, f.duration,
                                                 !out.b_keyframe, format);
    {
      std::lock_guard<std::mutex> l(mutex);
      ++encodedCount;
    }
    callback(kOk, std::move(sample));
  }

  // Converts a full-range NV12 or BGRA picture into an NV12 frame owned by the session.
  bool convert(const PixelBuffer& pic, Frame* f) {
    // Runs on the caller's thread inside encodeFrame; the frame takes the session's size, which
    // encodeFrame has checked against the picture.
    const int w = width, h = height;
    f->allocate(w, h);
    if (pic.format() == PixelFormat::NV12FullRange) {
      // Same layout, narrower range: luma 0..255 -> 16..235, chroma about 128 -> 16..240.
      static const auto tables = [] {
        std::array<std::array<uint8_t, 256>, 2> t{};
        for (int v = 0; v < 256; ++v) {
          // Luma rounds to nearest: 0 -> 16, 255 -> 16 + 55972/255 = 235. Chroma rounds away from
          // 128: 128 -> 128, 255 -> 128 + 28575/255 = 240, 0 -> 128 - 28799/255 = 16, as integer
          // division truncates toward zero.
          t[0][v] = static_cast<uint8_t>(16 + (v * 219 + 127) / 255);
          t[1][v] = static_cast<uint8_t>(128 + ((v - 128) * 224 + (v >= 128 ? 127 : -127)) / 255);
        }
        return t;
      }();
      for (int row = 0; row < h; ++row) {
        const uint8_t* src = pic.planeData(0) + row * pic.bytesPerRow(0);
        uint8_t* dst = f->y + size_t(row) * f->strideY;
        for (int x = 0; x < w; ++x) dst[x] = tables[0][src[x]];
      }
      // The UV plane has half as many rows, each w bytes of U,V pairs, so one w-wide loop covers
      // both chroma samples. The tables are built once for all sessions.
      for (int row = 0; row < h / 2; ++row) {
        const uint8_t* src = pic.planeData(1) + row * pic.bytesPerRow(1);
        uint8_t* dst = f->uv + size_t(row) * f->strideUV;
        for (int x = 0; x < w; ++x) dst[x] = tables[1][src[x]];
      }
      return true;
    }
    // BGRA is converted to video-range NV12 with the picture's matrix.
    std::lock_guard<std::mutex> l(convertMutex);
    // The cached context is reused while size and formats stay; the mutex keeps two encodeFrame
    // callers from using it at once. Source and destination share one size, so point sampling does
    // no scaling.
    sws = sws_getCachedContext(sws, w, h, AV_PIX_FMT_BGRA, w, h, AV_PIX_FMT_NV12, SWS_POINT, nullptr, nullptr,
                               nullptr);
    if (!sws) return false;
    const int* coeffs = sws_getCoefficients(pic.colorMatrix() == YCbCrMatrix::ITU_R_709
                                                ? SWS_CS_ITU709
                                                : SWS_CS_ITU601);
    // Source range 1 (full-range RGB), destination range 0 (video-range YUV), brightness 0,
    // contrast and saturation 1.0 in 16.16 fixed point; one matrix serves both sides.
    sws_setColorspaceDetails(sws, coeffs, 1, coeffs, 0, 0, 1 << 16, 1 << 16);
    const uint8_t* srcPlanes[4] = {pic.planeData(0), pic.planeData(1), nullptr, nullptr};
    int srcStrides[4] = {static_cast<int>(pic.bytesPerRow(0)), static_cast<int>(pic.bytesPerRow(1)), 0, 0};
    uint8_t* dst[4] = {f->y, f->uv, nullptr, nullptr};
    int dstStrides[4] = {f->strideY, f->strideUV, 0, 0};
    // Succeeds only if sws_scale reports all h rows written.
    return sws_scale(sws, srcPlanes, srcStrides, 0, h, dst, dstStrides) == h;
  }
};

H264CompressionSession::H264CompressionSession(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Checks size and callback and sets up state only; no encoder opens and no thread starts until
// prepareToEncodeFrames or the first encodeFrame. On failure it returns null and writes the error
// to status when given.
std::unique_ptr<H264CompressionSession> H264CompressionSession::create(int width, int height,
                                                                       OutputCallback callback,
                                                                       int* status) {
  auto fail = [&](int s) {
    if (status) *status = s;
    return std::unique_ptr<H264CompressionSession>();
  };
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384 || (width % 2) || (height % 2))
    return fail(kErrBadParameter);
  if (!callback) return fail(kErrBadParameter);
  auto impl = std::make_shared<Impl>();
  impl->width = width;
  impl->height = height;
  impl->callback = std::move(callback);
  impl->config.width = width;
  impl->config.height = height;
  if (status) *status = kOk;
  return std::unique_ptr<H264CompressionSession>(new H264CompressionSession(std::move(impl)));
}

// Stops and joins the worker, or detaches it when destroyed from the output callback; Impl then
// lives on through the worker's reference.
H264CompressionSession::~H264CompressionSession() { invalidate(); }

// Each setter body runs under the mutex after the invalid-session check; a body may return early,
// e.g. kErrUnsupported once prepared, otherwise the setter returns kOk.
#define ZV_SESSION_SETTER(body)                               \
  std::lock_guard<std::mutex> l(impl_->mutex);                \
  if (impl_->invalid) return kErrInvalidSession;              \
  body;                                                       \
  return kOk

// Settings that shape the stream (key-frame interval, frame rate, profile, level, entropy coder,
// whole config) are taken only before prepare; only the rate setters apply afterwards.
int H264CompressionSession::setMaxKeyFrameInterval(int frames) {
  if (frames <= 0) return kErrBadParameter;
  ZV_SESSION_SETTER(if (impl_->prepared) return kErrUnsupported; impl_->config.maxKeyFrameInterval = frames);
}

int H264CompressionSession::setExpectedFrameRate(double fps) {
  if (!(fps > 0) || fps > 1000) return kErrBadParameter;
  ZV_SESSION_SETTER(if (impl_->prepared) return kErrUnsupported; impl_->config.expectedFrameRate = fps);
}

// Only false is accepted; reordering is refused here and in x264ParamsFor.
int H264CompressionSession::setAllowFrameReordering(bool allow) {
  if (allow) return kErrUnsupported;
  ZV_SESSION_SETTER(impl_->config.allowFrameReordering = false);
}

// Before prepare the value only goes into the config; after it, rateChanged makes the worker apply
// it before its next frame.
int H264CompressionSession::setAverageBitRate(int bitsPerSecond) {
  if (bitsPerSecond <= 0) return kErrBadParameter;
  ZV_SESSION_SETTER(impl_->config.averageBitRate = bitsPerSecond; impl_->rateChanged = impl_->prepared);
}

// Zero bytes or zero seconds leaves the limit off, since applyRate needs both positive; NaN
// seconds fails the test and is refused.
int H264CompressionSession::setDataRateLimits(int bytes, double seconds) {
  if (bytes < 0 || !(seconds >= 0)) return kErrBadParameter;
  ZV_SESSION_SETTER(impl_->config.dataRateLimitBytes = bytes; impl_->config.dataRateLimitSeconds = seconds;
                    impl_->rateChanged = impl_->prepared);
}

int H264CompressionSession::setRealTime(bool realTime) {
  // x264 always runs without look-ahead here; the flag is kept for the caller's benefit.
  ZV_SESSION_SETTER(impl_->config.realTime = realTime);
}

// Levels use level_idc numbering, e.g. 31 for level 3.1, up to 62; 0 leaves the level to x264.
int H264CompressionSession::setProfileLevel(H264Profile profile, int level) {
  if (level < 0 || level > 62) return kErrBadParameter;
  ZV_SESSION_SETTER(if (impl_->prepared) return kErrUnsupported; impl_->config.profile = profile;
                    impl_->config.level = level);
}

int H264CompressionSession::setEntropyMode(H264EntropyMode mode) {
  ZV_SESSION_SETTER(if (impl_->prepared) return kErrUnsupported; impl_->config.entropy = mode);
}

// Replaces the whole config, before prepare only; its size must equal the session's.
int H264CompressionSession::applyConfig(const H264SessionConfig& config) {
  if (config.width != impl_->width || config.height != impl_->height) return kErrBadParameter;
  if (config.allowFrameReordering) return kErrUnsupported;
  ZV_SESSION_SETTER(if (impl_->prepared) return kErrUnsupported; impl_->config = config);
}

#undef ZV_SESSION_SETTER

H264SessionConfig H264CompressionSession::config() const {
  std::lock_guard<std::mutex> l(impl_->mutex);
  return impl_->config;
}

// Starts the worker only on the call that first prepares successfully; later calls return kOk
// without a second thread. The lambda copies the shared Impl pointer, which lets the worker
// outlive the session.
int H264CompressionSession::prepareToEncodeFrames() {
  std::lock_guard<std::mutex> l(impl_->mutex);
  bool wasPrepared = impl_->prepared;
  int s = impl_->prepareLocked();
  if (s == kOk && !wasPrepared) {
    auto impl = impl_;
    impl_->worker = std::thread([impl] { impl->run(impl); });
    impl_->workerId = impl_->worker.get_id();
  }
  return s;
}

// The queue bound is checked before the picture is filled, so a full queue costs no conversion;
// filling runs outside the mutex so it never blocks the worker.
int H264CompressionSession::encodeFrame(const PixelBufferRef& picture, MediaTime presentationTime,
                                        MediaTime duration, bool forceKeyFrame) {
  if (!picture || picture->width() != impl_->width || picture->height() != impl_->height)
    return kErrBadFrame;
  {
    std::lock_guard<std::mutex> l(impl_->mutex);
    if (impl_->invalid) return kErrInvalidSession;
  }
  if (int s = prepareToEncodeFrames(); s != kOk) return s;
  std::unique_ptr<Frame> frame;
  {
    std::lock_guard<std::mutex> l(impl_->mutex);
    if (impl_->queue.size() >= kMaxQueuedFrames) {
      ++impl_->droppedCount;
      platform::logf("[H264CompressionSession] encoder busy, frame dropped");
      return kErrQueueFull;
    }
    if (!impl_->freeFrames.empty()) {
      frame = std::move(impl_->freeFrames.back());
      impl_->freeFrames.pop_back();
    }
  }
  if (!frame) frame = std::make_unique<Frame>();
  // A failed lock refuses the frame; the spare Frame taken is then destroyed, not returned to the
  // list.
  if (!picture->lock(LockMode::ReadOnly)) return kErrBadFrame;
  if (picture->format() == PixelFormat::NV12VideoRange) {
    // x264 takes the planes as they are: no copy here; the lock goes with the frame.
    frame->hold(picture);
  } else {
    bool ok = impl_->convert(*picture, frame.get());
    picture->unlock(LockMode::ReadOnly);
    if (!ok) return kErrBadFrame;
  }
  frame->pts = presentationTime;
  frame->duration = duration;
  frame->forceKey = forceKeyFrame;
  {
    std::lock_guard<std::mutex> l(impl_->mutex);
    // The session may have been invalidated while the picture was filled; returning destroys the
    // Frame, whose destructor releases a held picture's lock.
    if (impl_->invalid) return kErrInvalidSession;
    impl_->queue.push_back(std::move(frame));
    ++impl_->submitted;
  }
  impl_->wake.notify_one();
  return kOk;
}

// Waits only for frames submitted before the call. A timeout returns kErrEncodeFailed;
// invalidation during the wait ends it with kOk. The time argument is ignored.
int H264CompressionSession::completeFrames(MediaTime, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> l(impl_->mutex);
  if (impl_->invalid) return kErrInvalidSession;
  if (std::this_thread::get_id() == impl_->workerId) return kErrUnsupported;
  const uint64_t target = impl_->submitted;
  bool done = impl_->drained.wait_for(l, timeout, [&] {
    return impl_->completed >= target || impl_->stop;
  });
  return done ? kOk : kErrEncodeFailed;
}

// Runs once; later calls return at the first check. Clearing the queue destroys waiting Frames and
// so releases held caller buffers. The worker is moved out under the lock and joined without it,
// because the worker needs the mutex to finish.
void H264CompressionSession::invalidate() {
  std::thread worker;
  {
    std::lock_guard<std::mutex> l(impl_->mutex);
    if (impl_->invalid) return;
    impl_->invalid = true;
    impl_->stop = true;
    impl_->queue.clear();
    worker = std::move(impl_->worker);
  }
  impl_->wake.notify_all();
  if (worker.joinable()) {
    // From inside the output callback the worker cannot wait for itself; it leaves after the
    // callback returns and the shared state outlives it.
    if (worker.get_id() == std::this_thread::get_id()) worker.detach();
    else worker.join();
  }
}

// Empty until prepare has run.
std::vector<uint8_t> H264CompressionSession::sequenceParameterSet() const {
  std::lock_guard<std::mutex> l(impl_->mutex);
  return impl_->sps;
}

std::vector<uint8_t> H264CompressionSession::pictureParameterSet() const {
  std::lock_guard<std::mutex> l(impl_->mutex);
  return impl_->pps;
}

// Counts frames that produced a sample; frames with no output or a failed encode are not counted.
uint64_t H264CompressionSession::framesEncoded() const {
  std::lock_guard<std::mutex> l(impl_->mutex);
  return impl_->encodedCount;
}

// Counts only kErrQueueFull refusals.
uint64_t H264CompressionSession::framesDropped() const {
  std::lock_guard<std::mutex> l(impl_->mutex);
  return impl_->droppedCount;
}

}  // namespace platform::media
