// The whole push through the capture manager (synthetic camera and microphone, GPU chain with
// and without the beauty filter, x264, AAC, recorder) to nginx-rtmp on loopback, beside the
// ffmpeg command-line tool pushing a synthetic source of the same size and rate to the same
// nginx with libx264 at the same settings.
//
// Per run: frames per second reached, CPU per frame by thread group (from /proc/self/task), the
// same for the encode-and-mux path alone, camera-to-encoder latency (from the camera's
// once-a-second flash frame, seen after the GPU chain and again out of the H.264 encoder),
// audio-video offset (flash and beep found in what nginx recorded), peak memory and bitrate.
// ZV_ENGINE_BENCH_SECONDS sets the length of each run (default 20).

#include <benchmark/benchmark.h>
#include <dirent.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "engine/capture/kr_capture_manager.h"
#include "engine/graph/split.h"
#include "platform/base/log.h"
#include "platform/base/settings.h"
#include "platform/media/camera_device.h"
#include "platform/media/camera_pattern.h"
#include "tests/support/nginx/nginx_rtmp.h"

namespace {

using Clock = std::chrono::steady_clock;

int runSeconds() {
  const char* s = std::getenv("ZV_ENGINE_BENCH_SECONDS");
  const int v = s ? std::atoi(s) : 20;
  return v > 0 ? v : 20;
}

int cores() { return static_cast<int>(std::thread::hardware_concurrency()); }

// ---------------------------------------------------------------------------------------------
// CPU by thread

struct ThreadTimes {
  std::map<int, std::pair<std::string, double>> byTid;  // tid -> (name, CPU seconds)
};

ThreadTimes readThreadTimes() {
  ThreadTimes t;
  const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
  DIR* dir = opendir("/proc/self/task");
  if (!dir) return t;
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream f(std::string("/proc/self/task/") + e->d_name + "/stat");
    std::string line;
    if (!std::getline(f, line)) continue;
    const auto open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    const std::string name = line.substr(open + 1, close - open - 1);
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    double utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
      if (i == 14) utime = std::atof(field.c_str());
      if (i == 15) stime = std::atof(field.c_str());
    }
    t.byTid[std::atoi(e->d_name)] = {name, (utime + stime) / tick};
  }
  closedir(dir);
  return t;
}

// Groups of the process's threads. The encode-and-mux path: the H.264 worker and output threads,
// the audio mixer (which runs the AAC encoder) and the recorder's threads.
// Threads without a name of their own carry their creator's: the H.264 worker and the
// recorder's threads are started by the graph queue (whose own work is a few graph changes).
std::string groupOf(const std::string& name) {
  if (name.rfind("llvmpipe", 0) == 0) return "gpu:llvmpipe";
  if (name.rfind("com.avgraph.ses", 0) == 0) return "encode:h264+recorder (graph-queue children)";
  if (name.rfind("com.avgraph.aud", 0) == 0) return "encode:audio-mixer+aac";
  if (name.rfind("engine_bench", 0) == 0) return "camera+gl-context+main (bench-started threads)";
  if (name.find("gl.context") != std::string::npos || name.find("glaze") != std::string::npos ||
      name.find("gpu") != std::string::npos)
    return "gpu:context";
  if (name.find("audiomixer") != std::string::npos) return "encode:audio-mixer+aac";
  if (name.find("h264") != std::string::npos || name.find("x264") != std::string::npos ||
      name.find("vt.") != std::string::npos || name.find("compress") != std::string::npos)
    return "encode:h264";
  if (name.find("rec") != std::string::npos || name.find("writer") != std::string::npos ||
      name.find("msg") != std::string::npos)
    return "encode:recorder";
  if (name.find("camera") != std::string::npos || name.find("cam") != std::string::npos) return "source:camera";
  if (name.find("mic") != std::string::npos) return "source:microphone";
  if (name.find("avgraph.session") != std::string::npos) return "graph-queue";
  return "other:" + name;
}

std::map<std::string, double> cpuByGroup(const ThreadTimes& before, const ThreadTimes& after) {
  std::map<std::string, double> g;
  for (auto& [tid, v] : after.byTid) {
    auto it = before.byTid.find(tid);
    const double start = it == before.byTid.end() ? 0.0 : it->second.second;
    const double d = v.second - start;
    if (d > 0) g[groupOf(v.first)] += d;
  }
  return g;
}

double processCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

long statusKb(const char* key) {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
  return 0;
}

void resetPeakMemory() {
  std::ofstream f("/proc/self/clear_refs");
  f << "5";
}

// ---------------------------------------------------------------------------------------------
// What nginx recorded

struct Recorded {
  int videoFrames = 0;
  double seconds = 0;
  int64_t bytes = 0;
  std::vector<double> flashPts;  // seconds, video frames whose centre is white
  std::vector<double> beepPts;   // seconds, onsets of the 1 kHz beep
};

Recorded analyse(const std::string& flv) {
  Recorded r;
  std::ifstream size(flv, std::ios::binary | std::ios::ate);
  r.bytes = size ? static_cast<int64_t>(size.tellg()) : 0;
  auto probe = zvtest::runCommand({"ffprobe", "-v", "error", "-select_streams", "v", "-show_entries",
                                   "packet=pts_time", "-of", "csv=p=0", flv},
                                  60);
  std::vector<double> vpts;
  std::istringstream lines(probe.out);
  for (std::string l; std::getline(lines, l);)
    if (!l.empty()) vpts.push_back(std::atof(l.c_str()));
  r.videoFrames = static_cast<int>(vpts.size());
  if (vpts.size() > 1) r.seconds = vpts.back() - vpts.front();
  // One grey byte per frame: the centre of the picture.
  auto gray = zvtest::runCommand({"ffmpeg", "-nostdin", "-v", "error", "-i", flv, "-map", "0:v", "-vf",
                                  "crop=8:8:(iw-8)/2:(ih-8)/2,scale=1:1", "-fps_mode", "passthrough", "-f",
                                  "rawvideo", "-pix_fmt", "gray", "-"},
                                 120);
  bool lit = false;
  for (size_t i = 0; i < gray.out.size() && i < vpts.size(); ++i) {
    const bool on = static_cast<uint8_t>(gray.out[i]) > 160;
    if (on && !lit) r.flashPts.push_back(vpts[i]);
    lit = on;
  }
  // Mono PCM from the first audio sample on; the beep's power found with a Goertzel filter.
  auto astart = zvtest::runCommand({"ffprobe", "-v", "error", "-select_streams", "a", "-show_entries",
                                    "packet=pts_time", "-of", "csv=p=0", "-read_intervals", "%+#1", flv},
                                   30);
  const double audioStart = std::atof(astart.out.c_str());
  auto pcm = zvtest::runCommand({"ffmpeg", "-nostdin", "-v", "error", "-i", flv, "-map", "0:a", "-ac", "1", "-f",
                                 "s16le", "-"},
                                120);
  const int block = 441;  // 10 ms
  const size_t samples = pcm.out.size() / 2;
  const auto* s = reinterpret_cast<const int16_t*>(pcm.out.data());
  const double k = 2.0 * std::cos(2.0 * M_PI * 1000.0 / 44100.0);
  bool inBeep = false;
  for (size_t b = 0; b + block <= samples; b += block) {
    double s1 = 0, s2 = 0;
    for (int i = 0; i < block; ++i) {
      const double s0 = s[b + i] / 32768.0 + k * s1 - s2;
      s2 = s1;
      s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - k * s1 * s2;
    const bool on = power > 200.0;
    if (on && !inBeep) r.beepPts.push_back(audioStart + static_cast<double>(b) / 44100.0);
    inBeep = on;
  }
  return r;
}

// ---------------------------------------------------------------------------------------------
// The camera's pictures: the same lavfi testsrc the ffmpeg CLI encodes (two seconds, looped), so
// both encoders see pictures of the same complexity, with the camera's centre square on top that
// flashes white once a second.

class TestSourcePictures {
 public:
  // Frames of that size, made once with ffmpeg; empty when ffmpeg failed.
  const std::vector<std::string>& framesFor(int width, int height, int fps) {
    std::lock_guard lock(mutex_);
    if (width_ == width && height_ == height) return frames_;
    width_ = width;
    height_ = height;
    frames_.clear();
    auto r = zvtest::runCommand({"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i",
                                 "testsrc=size=" + std::to_string(width) + "x" + std::to_string(height) +
                                     ":rate=" + std::to_string(fps),
                                 "-frames:v", std::to_string(2 * fps), "-pix_fmt", "nv12", "-f", "rawvideo", "-"},
                                60);
    const size_t frameBytes = static_cast<size_t>(width) * height * 3 / 2;
    for (size_t off = 0; off + frameBytes <= r.out.size(); off += frameBytes) frames_.push_back(r.out.substr(off, frameBytes));
    return frames_;
  }

  void draw(platform::media::PixelBuffer& frame, uint64_t index, int fps) {
    const int w = frame.width(), h = frame.height();
    const auto& frames = framesFor(w, h, fps);
    if (frames.empty() || !frame.isNV12()) {
      platform::media::drawCameraTestPattern(frame, false, index, fps);
      return;
    }
    const std::string& src = frames[index % frames.size()];
    for (int y = 0; y < h; ++y) std::memcpy(frame.planeData(0) + y * frame.bytesPerRow(0), src.data() + size_t(y) * w, w);
    const char* uv = src.data() + size_t(w) * h;
    for (int y = 0; y < h / 2; ++y) std::memcpy(frame.planeData(1) + y * frame.bytesPerRow(1), uv + size_t(y) * w, w);
    const int side = std::max(2, (std::min(w, h) / 8) & ~1);
    const int v = index % static_cast<uint64_t>(fps) == 0 ? 255 : 0;
    platform::media::fillNV12Rect(frame, (w - side) / 2 & ~1, (h - side) / 2 & ~1, side, side, v, v, v,
                                  frame.colorMatrix());
  }

 private:
  std::mutex mutex_;
  int width_ = 0, height_ = 0;
  std::vector<std::string> frames_;
};

// ---------------------------------------------------------------------------------------------
// Latency observers inside the graph

class FlashWatch {
 public:
  void produced(uint64_t index, int fps) {
    if (index % static_cast<uint64_t>(fps) != 0) return;
    std::lock_guard lock(mutex_);
    flashes_.push_back(Clock::now());
  }
  // A picture after the GPU chain: a white centre that was black before is a flash frame.
  void afterGpu(const platform::media::PixelBuffer& picture, double timestampMs) {
    const int cx = picture.width() / 2, cy = picture.height() / 2;
    int value = 0;
    if (picture.isNV12()) {
      value = picture.planeData(0)[cy * picture.bytesPerRow(0) + cx];
    } else {
      const uint8_t* p = picture.planeData(0) + cy * picture.bytesPerRow(0) + cx * 4;
      value = (p[0] + p[1] + p[2]) / 3;
    }
    const bool on = value > 160;
    const auto now = Clock::now();
    std::lock_guard lock(mutex_);
    t0_ = now - std::chrono::microseconds(static_cast<int64_t>(timestampMs * 1000));
    if (on && !lit_ && !flashes_.empty()) {
      const auto produced = flashes_.back();
      gpuMs_.push_back(std::chrono::duration<double, std::milli>(now - produced).count());
      pending_[static_cast<int64_t>(timestampMs)] = produced;
      flashTsMs_.push_back(timestampMs);
      captureToPts_.push_back(timestampMs - std::chrono::duration<double, std::milli>(produced - t0_).count());
    }
    lit_ = on;
  }
  void afterEncoder(double timestampMs) {
    const auto now = Clock::now();
    std::lock_guard lock(mutex_);
    auto it = pending_.find(static_cast<int64_t>(timestampMs));
    if (it == pending_.end()) return;
    encodedMs_.push_back(std::chrono::duration<double, std::milli>(now - it->second).count());
    pending_.erase(it);
  }
  static double median(std::vector<double> v) {
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  }
  double gpuMedian() {
    std::lock_guard lock(mutex_);
    return median(gpuMs_);
  }
  double encodedMedian() {
    std::lock_guard lock(mutex_);
    return median(encodedMs_);
  }
  double encodedMax() {
    std::lock_guard lock(mutex_);
    return encodedMs_.empty() ? NAN : *std::max_element(encodedMs_.begin(), encodedMs_.end());
  }
  size_t samples() {
    std::lock_guard lock(mutex_);
    return encodedMs_.size();
  }
  // How far the stream's times are shifted from the graph's (ms): each flash frame in the stream
  // against the nearest flash frame seen in the graph.
  double streamShiftMs(const std::vector<double>& streamFlashSeconds) {
    std::lock_guard lock(mutex_);
    std::vector<double> shifts;
    for (double p : streamFlashSeconds) {
      double best = NAN;
      for (double t : flashTsMs_)
        if (std::isnan(best) || std::fabs(p * 1000.0 - t) < std::fabs(best)) best = p * 1000.0 - t;
      if (!std::isnan(best)) shifts.push_back(best);
    }
    return median(shifts);
  }
  // Video pts minus capture time (ms): how late the picture is stamped after it was taken.
  double videoStampDelayMs() {
    std::lock_guard lock(mutex_);
    return median(captureToPts_);
  }

 private:
  std::mutex mutex_;
  std::vector<Clock::time_point> flashes_;
  bool lit_ = false;
  Clock::time_point t0_{};
  std::map<int64_t, Clock::time_point> pending_;
  std::vector<double> gpuMs_, encodedMs_, captureToPts_, flashTsMs_;
};

class RawTap : public avgraph::IOutput {
 public:
  explicit RawTap(FlashWatch* watch) : watch_(watch) {}
  void deliverBuffer(const uint8_t* data, size_t size, const avgraph::IMetadata& metadata) override {
    if (auto picture = avgraph::pixelBufferFromDelivery(data, size)) watch_->afterGpu(*picture, metadata.timestamp);
  }

 private:
  FlashWatch* watch_;
};

class EncodedTap : public avgraph::IOutput {
 public:
  explicit EncodedTap(FlashWatch* watch) : watch_(watch) {}
  void deliverBuffer(const uint8_t*, size_t, const avgraph::IMetadata& metadata) override {
    watch_->afterEncoder(metadata.timestamp);
  }

 private:
  FlashWatch* watch_;
};

// ---------------------------------------------------------------------------------------------
// Shared state of one benchmark run

struct Baseline {
  double cpuPerFrameMs = 0;        // whole ffmpeg process
  double encodeMuxPerFrameMs = 0;  // minus the cost of generating its sources
};
std::map<std::string, Baseline> gBaselines;

zvtest::NginxRtmpServer& nginx() {
  static zvtest::NginxRtmpServer server;
  static bool started = [] {
    std::string error;
    if (!server.start(&error)) std::fprintf(stderr, "engine_bench: nginx: %s\n", error.c_str());
    return server.running();
  }();
  (void)started;
  return server;
}

int bitrateFor(int width, int height) { return width * height >= 1280 * 720 ? 1500 * 1024 : 800 * 1024; }

double childCpuSeconds(const std::vector<std::string>& argv, int timeoutSeconds) {
  rusage before{}, after{};
  getrusage(RUSAGE_CHILDREN, &before);
  auto r = zvtest::runCommand(argv, timeoutSeconds);
  getrusage(RUSAGE_CHILDREN, &after);
  if (r.status != 0) std::fprintf(stderr, "engine_bench: %s failed: %s\n", argv[0].c_str(), r.err.c_str());
  auto sec = [](const rusage& u) {
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
  };
  return sec(after) - sec(before);
}

void BM_FfmpegCliPush(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  const int fps = 25, seconds = runSeconds();
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  const std::string bitrate = std::to_string(bitrateFor(width, height));
  for (auto _ : state) {
    const std::string stream = "ffmpeg" + size;
    const std::vector<std::string> sources = {
        "-re", "-f", "lavfi", "-i", "testsrc=size=" + size + ":rate=" + std::to_string(fps), "-f", "lavfi", "-i",
        "sine=frequency=440:sample_rate=44100", "-t", std::to_string(seconds)};
    std::vector<std::string> push = {"ffmpeg", "-nostdin", "-v", "error"};
    push.insert(push.end(), sources.begin(), sources.end());
    const std::vector<std::string> encode = {"-c:v", "libx264", "-preset", "veryfast", "-tune", "zerolatency",
                                             "-g", "50", "-bf", "0", "-profile:v", "high", "-level", "5.2",
                                             "-pix_fmt", "yuv420p", "-threads", "1", "-b:v", bitrate, "-maxrate",
                                             bitrate, "-bufsize", bitrate, "-c:a", "aac", "-b:a", "131072",
                                             "-ac", "2", "-f", "flv", nginx().url(stream)};
    push.insert(push.end(), encode.begin(), encode.end());
    const auto t0 = Clock::now();
    const double cpu = childCpuSeconds(push, seconds + 60);
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    state.SetIterationTime(wall);
    // The same sources into a null output: what generating them costs.
    std::vector<std::string> gen = {"ffmpeg", "-nostdin", "-v", "error"};
    gen.insert(gen.end(), sources.begin() + 1, sources.end());  // as fast as it goes: the CPU is the same
    for (const char* a : {"-c:v", "rawvideo", "-c:a", "pcm_s16le", "-f", "null", "-"}) gen.emplace_back(a);
    const double sourceCpu = childCpuSeconds(gen, seconds + 60);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    auto rec = analyse(nginx().recordDir() + "/" + stream + ".flv");
    const int frames = std::max(1, rec.videoFrames);
    Baseline b{cpu * 1000.0 / frames, (cpu - sourceCpu) * 1000.0 / frames};
    gBaselines[size] = b;
    state.counters["cores"] = cores();
    state.counters["fps"] = rec.seconds > 0 ? (frames - 1) / rec.seconds : 0;
    state.counters["cpu_ms_per_frame"] = b.cpuPerFrameMs;
    state.counters["encode_mux_ms_per_frame"] = b.encodeMuxPerFrameMs;
    state.counters["kbps"] = rec.seconds > 0 ? rec.bytes * 8 / 1000.0 / rec.seconds : 0;
    std::printf("[ffmpeg cli %s] cores %d: %d frames, %.1f s CPU (sources %.1f s): %.2f ms/frame whole, "
                "%.2f ms/frame encode+mux\n",
                size.c_str(), cores(), frames, cpu, sourceCpu, b.cpuPerFrameMs, b.encodeMuxPerFrameMs);
  }
}

void BM_EnginePush(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  const bool beauty = state.range(2) != 0;
  const int seconds = runSeconds();
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  platform::Settings::patchForTests({{"camera", {{"backend", "synthetic"}}},
                                     {"media", {{"microphone", "synthetic"}}},
                                     {"recorder", {{"min_free_bytes", 1}}}});
  platform::media::resetCameraDevicesForTests();
  auto watch = std::make_shared<FlashWatch>();
  const int fps = KRCaptureManager::adjustedFrameRate(width, height, 25);
  auto pictures = std::make_shared<TestSourcePictures>();
  platform::media::setSyntheticCameraPattern(
      platform::media::CameraPosition::Back,
      [watch, pictures, fps](platform::media::PixelBuffer& frame, uint64_t index) {
        pictures->draw(frame, index, fps);
        watch->produced(index, fps);
      });
  for (auto _ : state) {
    const std::string stream = "engine" + size + (beauty ? "b" : "");
    auto manager = KRCaptureManager::initWithVideoSize(width, height, 25, bitrateFor(width, height), 0);
    manager->setFilters(beauty ? 1 : 0);
    manager->setPushURL(nginx().url(stream));
    auto session = manager->session();
    // The first camera frame makes the pictures; let that pass before measuring.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    manager->connect();
    for (int i = 0; i < 200 && !session->hasEncoders(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    auto raw = std::make_shared<RawTap>(watch.get());
    auto encoded = std::make_shared<EncodedTap>(watch.get());
    if (auto split = session->videoSplit()) split->setOutput(raw);
    if (auto split = session->h264Split()) split->setOutput(encoded);
    resetPeakMemory();
    const auto threadsBefore = readThreadTimes();
    const double cpuBefore = processCpuSeconds();
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const auto threadsAfter = readThreadTimes();
    const double cpu = processCpuSeconds() - cpuBefore;
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    const int64_t bytes = manager->getRtmpWriteBytes();
    const long peakKb = statusKb("VmHWM:");
    manager->disconnect();
    manager.reset();
    state.SetIterationTime(wall);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    auto rec = analyse(nginx().recordDir() + "/" + stream + ".flv");
    // Frames of the measured window only: the file also holds the first second or so.
    const double fpsReached = rec.seconds > 0 ? (rec.videoFrames - 1) / rec.seconds : 0;
    const double frames = std::max(1.0, fpsReached * wall);
    auto groups = cpuByGroup(threadsBefore, threadsAfter);
    double encodeMux = 0;
    for (auto& [g, s] : groups)
      if (g.rfind("encode:", 0) == 0) encodeMux += s;
    // A/V offset: each beep against the flash nearest to it in the stream, corrected by how far
    // apart they were taken (the microphone starts with the graph's start time) and by how late
    // video is stamped after capture.
    std::vector<double> offsets;
    const double videoDelayMs = watch->videoStampDelayMs();
    double shiftMs = watch->streamShiftMs(rec.flashPts);
    if (std::isnan(shiftMs)) shiftMs = 0;
    for (double beep : rec.beepPts) {
      const double graphSeconds = beep - shiftMs / 1000.0;
      const double audioDelayMs = (graphSeconds - std::round(graphSeconds)) * 1000.0;
      offsets.push_back(audioDelayMs - videoDelayMs);
    }
    const double avOffset = FlashWatch::median(offsets);
    const auto& base = gBaselines[size];
    const double perFrame = cpu * 1000.0 / frames;
    const double encodePerFrame = encodeMux * 1000.0 / frames;
    state.counters["cores"] = cores();
    state.counters["fps"] = fpsReached;
    state.counters["cpu_ms_per_frame"] = perFrame;
    state.counters["encode_mux_ms_per_frame"] = encodePerFrame;
    state.counters["ratio_whole"] = base.cpuPerFrameMs > 0 ? perFrame / base.cpuPerFrameMs : 0;
    state.counters["ratio_encode_mux"] = base.encodeMuxPerFrameMs > 0 ? encodePerFrame / base.encodeMuxPerFrameMs : 0;
    state.counters["latency_gpu_ms"] = watch->gpuMedian();
    state.counters["latency_encoded_ms"] = watch->encodedMedian();
    state.counters["av_offset_ms"] = avOffset;
    state.counters["peak_mb"] = peakKb / 1024.0;
    state.counters["kbps"] = bytes > 0 ? bytes * 8 / 1000.0 / wall : 0;
    std::printf("[engine %s beauty %s] cores %d: %.1f fps, %.2f ms CPU/frame whole (x%.2f of the ffmpeg CLI), "
                "%.2f ms/frame encode+mux (x%.2f), latency camera->GPU out %.1f ms, camera->encoded %.1f ms "
                "(max %.1f, %zu samples), A/V offset %.1f ms (%zu beeps; stream shift %.0f ms, video stamped %.1f ms "
                "after capture), peak RSS %.0f MB, %.0f kbit/s\n",
                size.c_str(), beauty ? "on" : "off", cores(), fpsReached, perFrame,
                base.cpuPerFrameMs > 0 ? perFrame / base.cpuPerFrameMs : 0.0, encodePerFrame,
                base.encodeMuxPerFrameMs > 0 ? encodePerFrame / base.encodeMuxPerFrameMs : 0.0, watch->gpuMedian(),
                watch->encodedMedian(), watch->encodedMax(), watch->samples(), avOffset, offsets.size(), shiftMs,
                videoDelayMs,
                peakKb / 1024.0, bytes > 0 ? bytes * 8 / 1000.0 / wall : 0.0);
    for (auto& [g, s] : groups)
      std::printf("    %-28s %7.2f ms/frame\n", g.c_str(), s * 1000.0 / frames);
  }
  platform::media::setSyntheticCameraPattern(platform::media::CameraPosition::Back, nullptr);
}

}  // namespace

BENCHMARK(BM_FfmpegCliPush)->Args({640, 480})->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_EnginePush)->Args({640, 480, 0})->Args({640, 480, 1})->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_FfmpegCliPush)->Args({1280, 720})->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_EnginePush)->Args({1280, 720, 0})->Args({1280, 720, 1})->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  if (!std::getenv("ZV_ENGINE_BENCH_LOG")) platform::setLogSink([](platform::LogLevel, std::string_view) {});
  benchmark::Initialize(&argc, argv);
  std::printf("cores: %d, %d s per run\n", cores(), runSeconds());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  nginx().stop();
  return 0;
}
