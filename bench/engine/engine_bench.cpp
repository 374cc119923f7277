// The whole push through the capture manager (synthetic camera and microphone, GPU chain with
// and without the beauty filter, x264, AAC, recorder) to nginx-rtmp on loopback, beside three
// ffmpeg command-line peers pushing to the same nginx at the same size, rate (30 fps) and
// encoder settings: one encoding its own test source, one reading the very frames the engine's
// camera gives (pre-rendered once to a file), and one doing picture work comparable to skin
// smoothing on those frames (smartblur).
//
// Each side runs as a process of its own (the engine as this executable in child mode), so CPU
// and peak memory are that process's alone, startup included, and no run inherits another's
// growth. Frames are those nginx received (its recording), never rate x time. Latency is taken
// at the socket: the camera's once-a-second flash frame is found in what the engine sends to
// the RTMP server (send() is watched in the child), beside the same frame out of the GPU chain
// and out of the encoder. The A/V offset sets the stream times of the camera's flashes and the
// microphone's beeps against when each was recorded. Every figure is printed with the cores the
// run had and the load.
//
// ZV_ENGINE_BENCH_SECONDS: length of each push (default 20). ZV_ENGINE_BENCH_CPUS: comma list of
// core counts to pin the 1280x720 runs to with sched_setaffinity (default "all,2,1").
// ZV_ENGINE_BENCH_FILTERS: the engine's filter chain setting (auto, gpu, cpu; default auto).
// The machine is shared: compare figures of one run, and read the load printed beside them.

#include <benchmark/benchmark.h>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/socket.h>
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

#include "bench/load_average.h"
#include "engine/capture/ag_simple_session.h"
#include "engine/capture/kr_capture_manager.h"
#include "engine/gpu/glaze_source.h"
#include "engine/gpu/glaze_video_camera.h"
#include "engine/graph/split.h"
#include "platform/base/log.h"
#include "platform/base/settings.h"
#include "platform/media/camera_device.h"
#include "platform/media/camera_pattern.h"
#include "tests/support/nginx/nginx_rtmp.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kFps = 30;

int runSeconds() {
  const char* s = std::getenv("ZV_ENGINE_BENCH_SECONDS");
  const int v = s ? std::atoi(s) : 20;
  return v > 0 ? v : 20;
}

// What this run may use (a pinned run of the whole benchmark has fewer than the machine).
int machineCores() { return zvbench::cpuCount(); }

using zvbench::loadAverage;

double median(std::vector<double> v) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// ---------------------------------------------------------------------------------------------
// Socket watch (engine child): the flash frame's last bytes, found in what goes to the server

class SocketWatch {
 public:
  void expect(std::string tail, Clock::time_point produced) {
    std::lock_guard lock(mutex_);
    if (pending_.size() < 8) pending_.push_back({std::move(tail), produced});
  }
  void sent(const char* data, size_t size) {
    std::lock_guard lock(mutex_);
    if (pending_.empty()) return;
    const auto now = Clock::now();
    for (auto it = pending_.begin(); it != pending_.end();) {
      if (memmem(data, size, it->tail.data(), it->tail.size())) {
        ms_.push_back(std::chrono::duration<double, std::milli>(now - it->produced).count());
        it = pending_.erase(it);
      } else if (now - it->produced > std::chrono::seconds(5)) {
        it = pending_.erase(it);  // split across two chunks: not seen whole, not counted
      } else {
        ++it;
      }
    }
  }
  std::vector<double> latencies() {
    std::lock_guard lock(mutex_);
    return ms_;
  }

 private:
  struct Pending {
    std::string tail;
    Clock::time_point produced;
  };
  std::mutex mutex_;
  std::vector<Pending> pending_;
  std::vector<double> ms_;
};

SocketWatch& socketWatch() {
  static SocketWatch watch;
  return watch;
}

}  // namespace

// The muxer's TCP writes go through send(); this one passes them on and lets the watch look at
// the bytes that reached the socket.
extern "C" ssize_t send(int fd, const void* buffer, size_t length, int flags) {
  using Send = ssize_t (*)(int, const void*, size_t, int);
  static const Send real = reinterpret_cast<Send>(dlsym(RTLD_NEXT, "send"));
  const ssize_t n = real(fd, buffer, length, flags);
  if (n > 0) socketWatch().sent(static_cast<const char*>(buffer), static_cast<size_t>(n));
  return n;
}

// The synthetic microphone names its capture thread as the thread's first act, right after its
// schedule (a beep at the start of every second of samples) begins: when that name is set is
// when the first beep was recorded, to within the thread's start-up.
std::atomic<int64_t> gMicStartNs{0};

extern "C" int pthread_setname_np(pthread_t thread, const char* name) {
  using SetName = int (*)(pthread_t, const char*);
  static const SetName real = reinterpret_cast<SetName>(dlsym(RTLD_NEXT, "pthread_setname_np"));
  if (std::strcmp(name, "zv.mic.synthetic") == 0) {
    int64_t none = 0;
    gMicStartNs.compare_exchange_strong(
        none, std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count());
  }
  return real(thread, name);
}

namespace {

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
  if (name.find("gl.context") != std::string::npos || name.find("gpu") != std::string::npos)
    return "filters:gl-context";
  if (name.find("glaze") != std::string::npos) return "filters:cpu-chain";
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
  // Mono PCM from the first audio sample on.
  auto astart = zvtest::runCommand({"ffprobe", "-v", "error", "-select_streams", "a", "-show_entries",
                                    "packet=pts_time", "-of", "csv=p=0", "-read_intervals", "%+#1", flv},
                                   30);
  const double audioStart = std::atof(astart.out.c_str());
  auto pcm = zvtest::runCommand({"ffmpeg", "-nostdin", "-v", "error", "-i", flv, "-map", "0:a", "-ac", "1", "-f",
                                 "s16le", "-"},
                                120);
  // The beep's onset: the first sample well above the quiet tone (a tenth of full scale; the
  // beep adds half of it) after a quiet stretch, to the sample.
  const size_t samples = pcm.out.size() / 2;
  const auto* s = reinterpret_cast<const int16_t*>(pcm.out.data());
  const int loud = static_cast<int>(0.3 * 32768), quietRun = 44100 / 5;
  int quiet = quietRun;
  for (size_t i = 0; i < samples; ++i) {
    if (std::abs(int(s[i])) < loud) {
      ++quiet;
      continue;
    }
    if (quiet >= quietRun) r.beepPts.push_back(audioStart + static_cast<double>(i) / 44100.0);
    quiet = 0;
  }
  return r;
}


// ---------------------------------------------------------------------------------------------
// The camera's pictures: the lavfi testsrc the first ffmpeg peer encodes (two seconds, looped),
// rendered once to an NV12 file with the camera's centre square on top that flashes white on
// the first frame of each second. The engine's camera and the second and third peers read it.

std::string framesFile(const std::string& dir, int width, int height) {
  const std::string path = dir + "/frames_" + std::to_string(width) + "x" + std::to_string(height) + ".nv12";
  if (std::ifstream(path).good()) return path;
  auto r = zvtest::runCommand({"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i",
                               "testsrc=size=" + std::to_string(width) + "x" + std::to_string(height) +
                                   ":rate=" + std::to_string(kFps),
                               "-frames:v", std::to_string(2 * kFps), "-pix_fmt", "nv12", "-f", "rawvideo", "-"},
                              60);
  const size_t frameBytes = static_cast<size_t>(width) * height * 3 / 2;
  if (r.status != 0 || r.out.size() < frameBytes * 2 * kFps) return {};
  const int side = std::max(2, (std::min(width, height) / 8) & ~1);
  const int x0 = (width - side) / 2 & ~1, y0 = (height - side) / 2 & ~1;
  for (int f = 0; f < 2 * kFps; ++f) {
    char* frame = r.out.data() + frameBytes * static_cast<size_t>(f);
    const uint8_t luma = f % kFps == 0 ? 235 : 16;
    for (int y = y0; y < y0 + side; ++y) std::memset(frame + size_t(y) * width + x0, luma, side);
    char* uv = frame + size_t(width) * height;
    for (int y = y0 / 2; y < (y0 + side) / 2; ++y) std::memset(uv + size_t(y) * width + x0, 128, side);
  }
  std::ofstream(path, std::ios::binary).write(r.out.data(), static_cast<std::streamsize>(frameBytes * 2 * kFps));
  return path;
}

// The frame file streamed as the CLI reads it: each frame read when the camera draws it, into
// the camera's own buffer through one frame of scratch, so nothing of the file stays resident.
class FilePictures {
 public:
  explicit FilePictures(const std::string& path) : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    struct stat st {};
    if (fd_ >= 0 && fstat(fd_, &st) == 0) size_ = static_cast<size_t>(st.st_size);
  }
  ~FilePictures() {
    if (fd_ >= 0) close(fd_);
  }
  FilePictures(const FilePictures&) = delete;
  FilePictures& operator=(const FilePictures&) = delete;
  void draw(platform::media::PixelBuffer& frame, uint64_t index) {
    const int w = frame.width(), h = frame.height();
    const size_t frameBytes = static_cast<size_t>(w) * h * 3 / 2;
    const size_t count = frameBytes ? size_ / frameBytes : 0;
    scratch_.resize(frameBytes);
    if (!count || !frame.isNV12() ||
        pread(fd_, scratch_.data(), frameBytes, static_cast<off_t>(frameBytes * (index % count))) !=
            static_cast<ssize_t>(frameBytes)) {
      platform::media::drawCameraTestPattern(frame, false, index, kFps);
      return;
    }
    const char* src = scratch_.data();
    for (int y = 0; y < h; ++y) std::memcpy(frame.planeData(0) + y * frame.bytesPerRow(0), src + size_t(y) * w, w);
    const char* uv = src + size_t(w) * h;
    for (int y = 0; y < h / 2; ++y) std::memcpy(frame.planeData(1) + y * frame.bytesPerRow(1), uv + size_t(y) * w, w);
  }

 private:
  int fd_ = -1;
  size_t size_ = 0;
  std::vector<char> scratch_;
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
    // The graph's start when the source tells it; else as if the picture were stamped now.
    if (!knownStart_) t0_ = now - std::chrono::microseconds(static_cast<int64_t>(timestampMs * 1000));
    if (on && !lit_ && !flashes_.empty()) {
      const auto produced = flashes_.back();
      gpuMs_.push_back(std::chrono::duration<double, std::milli>(now - produced).count());
      pending_[static_cast<int64_t>(timestampMs)] = produced;
      flashTsMs_.push_back(timestampMs);
      captureToPts_.push_back(timestampMs - std::chrono::duration<double, std::milli>(produced - t0_).count());
    }
    lit_ = on;
  }
  void setStart(Clock::time_point start) {
    std::lock_guard lock(mutex_);
    t0_ = start;
    knownStart_ = true;
  }
  // The flash frame out of the encoder: its last bytes are what the socket watch looks for.
  void afterEncoder(double timestampMs, const uint8_t* data, size_t size) {
    const auto now = Clock::now();
    std::lock_guard lock(mutex_);
    auto it = pending_.find(static_cast<int64_t>(timestampMs));
    if (it == pending_.end()) return;
    encodedMs_.push_back(std::chrono::duration<double, std::milli>(now - it->second).count());
    if (size >= 64) socketWatch().expect(std::string(reinterpret_cast<const char*>(data) + size - 24, 24), it->second);
    pending_.erase(it);
  }
  std::vector<double> flashTimestampsMs() {
    std::lock_guard lock(mutex_);
    return flashTsMs_;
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
  bool knownStart_ = false;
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
  void deliverBuffer(const uint8_t* data, size_t size, const avgraph::IMetadata& metadata) override {
    watch_->afterEncoder(metadata.timestamp, data, size);
  }

 private:
  FlashWatch* watch_;
};


int bitrateFor(int width, int height) { return width * height >= 1280 * 720 ? 1500 * 1024 : 800 * 1024; }

// ---------------------------------------------------------------------------------------------
// The engine's push, in a process of its own

int engineChild(int width, int height, bool beauty, int seconds, const std::string& url, const std::string& frames) {
  signal(SIGPIPE, SIG_IGN);
  platform::setLogSink([](platform::LogLevel, std::string_view) {});
  const char* filters = std::getenv("ZV_ENGINE_BENCH_FILTERS");
  platform::Settings::patchForTests({{"camera", {{"backend", "synthetic"}}},
                                     {"engine", {{"filters", filters ? filters : "auto"}}},
                                     {"media", {{"microphone", "synthetic"}}},
                                     {"recorder", {{"min_free_bytes", 1}}}});
  platform::media::resetCameraDevicesForTests();
  auto watch = std::make_shared<FlashWatch>();
  auto pictures = std::make_shared<FilePictures>(frames);
  platform::media::setSyntheticCameraPattern(
      platform::media::CameraPosition::Back, [watch, pictures](platform::media::PixelBuffer& frame, uint64_t index) {
        pictures->draw(frame, index);
        watch->produced(index, kFps);
      });
  auto manager = KRCaptureManager::initWithVideoSize(width, height, kFps, bitrateFor(width, height), 0);
  manager->setFilters(beauty ? 1 : 0);
  manager->setPushURL(url);
  auto session = manager->session();
  manager->connect();
  for (int i = 0; i < 400 && !session->hasEncoders(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  Clock::time_point graphStart{};
  if (auto source = session->glazeSource())
    if (source->startTime() != Clock::time_point()) watch->setStart(graphStart = source->startTime());
  auto raw = std::make_shared<RawTap>(watch.get());
  auto encoded = std::make_shared<EncodedTap>(watch.get());
  if (auto split = session->videoSplit()) split->setOutput(raw);
  if (auto split = session->h264Split()) split->setOutput(encoded);
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  // Every thread of the push is still there: its CPU since the process began, by group.
  const auto threads = readThreadTimes();
  uint64_t received = 0, dropped = 0, produced = 0;
  const uint64_t previewDrawn = session->previewView() ? session->previewView()->glView()->framesDrawn() : 0;
  if (auto source = session->glazeSource())
    if (auto& camera = source->camera()) {
      received = camera->framesReceived();
      dropped = camera->framesDropped();
      produced = camera->captureSession().framesProduced();
    }
  manager->disconnect();
  manager.reset();
  nlohmann::json out;
  for (auto& [g, cpu] : cpuByGroup(ThreadTimes{}, threads)) out["groups"][g] = cpu;
  out["latency_gpu_ms"] = watch->gpuMedian();
  out["latency_encoded_ms"] = watch->encodedMedian();
  const auto socket = socketWatch().latencies();
  out["latency_socket_ms"] = median(socket);
  out["latency_socket_max_ms"] = socket.empty() ? NAN : *std::max_element(socket.begin(), socket.end());
  out["latency_socket_samples"] = socket.size();
  out["flash_ts_ms"] = watch->flashTimestampsMs();
  out["video_stamp_delay_ms"] = watch->videoStampDelayMs();
  if (graphStart != Clock::time_point() && gMicStartNs.load() != 0)
    out["mic_start_ms"] =
        (gMicStartNs.load() - std::chrono::duration_cast<std::chrono::nanoseconds>(graphStart.time_since_epoch()).count()) /
        1e6;
  out["camera_produced"] = produced;
  out["camera_received"] = received;
  out["camera_dropped"] = dropped;
  out["preview_drawn"] = previewDrawn;
  std::printf("%s\n", out.dump().c_str());
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Processes: CPU and peak memory of one child alone (wait4), optionally pinned to some cores

struct ProcessResult {
  int status = -1;
  double cpuSeconds = 0;
  double wallSeconds = 0;
  long peakKb = 0;
  std::string out, err;
};

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// cpus 0: every core; otherwise the first `cpus` cores this process may use, and llvmpipe told
// to start that many threads.
ProcessResult runProcess(const std::vector<std::string>& argv, int cpus, int timeoutSeconds) {
  ProcessResult r;
  char outPath[] = "/tmp/zv_engine_bench_out_XXXXXX", errPath[] = "/tmp/zv_engine_bench_err_XXXXXX";
  const int outFd = mkstemp(outPath), errFd = mkstemp(errPath);
  if (outFd < 0 || errFd < 0) return r;
  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    if (cpus > 0) {
      cpu_set_t allowed, chosen;
      CPU_ZERO(&chosen);
      sched_getaffinity(0, sizeof allowed, &allowed);
      for (int c = 0, taken = 0; c < CPU_SETSIZE && taken < cpus; ++c)
        if (CPU_ISSET(c, &allowed)) {
          CPU_SET(c, &chosen);
          ++taken;
        }
      sched_setaffinity(0, sizeof chosen, &chosen);
      setenv("LP_NUM_THREADS", std::to_string(cpus).c_str(), 1);
    }
    dup2(outFd, 1);
    dup2(errFd, 2);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(outFd);
  close(errFd);
  rusage usage{};
  int status = 0;
  const auto deadline = start + std::chrono::seconds(timeoutSeconds);
  while (pid > 0) {
    const pid_t done = wait4(pid, &status, WNOHANG, &usage);
    if (done == pid) break;
    if (done < 0) break;
    if (Clock::now() > deadline) {
      kill(pid, SIGKILL);
      wait4(pid, &status, 0, &usage);
      status = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  r.wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
  r.status = status == -1 ? -1 : (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  r.cpuSeconds = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  r.peakKb = usage.ru_maxrss;
  r.out = readAll(outPath);
  r.err = readAll(errPath);
  unlink(outPath);
  unlink(errPath);
  return r;
}

// ---------------------------------------------------------------------------------------------
// Shared state of the benchmark runs

zvtest::TempDir& workDir() {
  static zvtest::TempDir dir;
  return dir;
}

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

std::string selfPath() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

struct Row {
  std::string name;
  std::string size;
  int cores = 0;
  std::string load;
  int frames = 0;
  double fps = 0;
  double cpuMs = 0;           // whole process, per frame nginx received
  double encodeMuxMs = 0;     // CLI: minus its sources' cost; engine: its encode threads
  double peakMb = 0;
  double kbps = 0;
  double latencyGpu = NAN, latencyEncoded = NAN, latencySocket = NAN, latencySocketMax = NAN;
  int latencySamples = 0;
  double avOffset = NAN, avSpread = NAN;
  long cameraProduced = -1, cameraDropped = -1, previewDrawn = -1;
  bool engine = false;
};
std::vector<Row> gRows;

const Row* peer(const std::string& size, const std::string& name) {
  for (const auto& r : gRows)
    if (!r.engine && r.size == size && r.name == name) return &r;
  return nullptr;
}

const char* const kPeerNames[] = {"cli testsrc", "cli same frames", "cli same frames+smartblur",
                                  "cli same frames@engine rate"};

// The engine's push at that size with beauty off and every core: what the last peer's encoder is
// held to, so that both encoders are compared at the same output.
const Row* engineReference(const std::string& size) {
  for (const auto& r : gRows)
    if (r.engine && r.size == size && r.name.rfind("engine beauty off", 0) == 0) return &r;
  return nullptr;
}

void BM_FfmpegCliPush(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  const int kind = static_cast<int>(state.range(2));
  const int seconds = runSeconds();
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  std::string bitrate = std::to_string(bitrateFor(width, height));
  if (kind == 3) {
    const Row* engine = engineReference(size);
    if (!engine || engine->kbps <= 0) {
      state.SkipWithError("no engine push to take the rate from");
      for (auto _ : state) {
      }
      return;
    }
    bitrate = std::to_string(static_cast<int>(engine->kbps * 1000.0));
  }
  const std::string frames = framesFile(workDir().path(), width, height);
  for (auto _ : state) {
    const std::string stream = "cli" + std::to_string(kind) + "_" + size;
    std::vector<std::string> sources;
    if (kind == 0)
      sources = {"-f", "lavfi", "-i", "testsrc=size=" + size + ":rate=" + std::to_string(kFps)};
    else
      sources = {"-stream_loop", "-1", "-f", "rawvideo", "-pix_fmt", "nv12", "-s", size, "-r", std::to_string(kFps),
                 "-i", frames};
    const std::vector<std::string> audio = {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100"};
    std::vector<std::string> filters;
    if (kind == 2) filters = {"-vf", "smartblur=lr=1.5:ls=-0.5:lt=-3.5"};
    std::vector<std::string> push = {"ffmpeg", "-nostdin", "-v", "error", "-re"};
    push.insert(push.end(), sources.begin(), sources.end());
    push.push_back("-re");
    push.insert(push.end(), audio.begin(), audio.end());
    push.insert(push.end(), {"-t", std::to_string(seconds)});
    push.insert(push.end(), filters.begin(), filters.end());
    const std::vector<std::string> encode = {
        "-c:v", "libx264", "-preset", "veryfast", "-tune", "zerolatency", "-g", "50", "-keyint_min", "50",
        "-sc_threshold", "0", "-bf", "0", "-profile:v", "high", "-level", "5.2", "-pix_fmt", "yuv420p", "-threads",
        "1", "-b:v", bitrate, "-maxrate", bitrate, "-bufsize", bitrate, "-c:a", "aac", "-b:a", "131072", "-ac", "2",
        "-f", "flv", nginx().url(stream)};
    push.insert(push.end(), encode.begin(), encode.end());
    const std::string load = loadAverage();
    const auto run = runProcess(push, 0, seconds + 60);
    if (run.status != 0) std::fprintf(stderr, "engine_bench: ffmpeg failed: %s\n", run.err.c_str());
    state.SetIterationTime(run.wallSeconds);
    // The same sources (and filter) into a null output, as fast as it goes: what they cost alone.
    std::vector<std::string> gen = {"ffmpeg", "-nostdin", "-v", "error"};
    gen.insert(gen.end(), sources.begin(), sources.end());
    gen.insert(gen.end(), audio.begin(), audio.end());
    gen.insert(gen.end(), {"-t", std::to_string(seconds)});
    gen.insert(gen.end(), filters.begin(), filters.end());
    for (const char* a : {"-c:v", "rawvideo", "-c:a", "pcm_s16le", "-f", "null", "-"}) gen.emplace_back(a);
    const auto sourcesRun = runProcess(gen, 0, seconds + 60);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    auto rec = analyse(nginx().recordDir() + "/" + stream + ".flv");
    Row row;
    row.name = kPeerNames[kind];
    row.size = size;
    row.cores = machineCores();
    row.load = load;
    row.frames = rec.videoFrames;
    const int n = std::max(1, rec.videoFrames);
    row.fps = rec.seconds > 0 ? (rec.videoFrames - 1) / rec.seconds : 0;
    row.cpuMs = run.cpuSeconds * 1000.0 / n;
    row.encodeMuxMs = (run.cpuSeconds - sourcesRun.cpuSeconds) * 1000.0 / n;
    row.peakMb = run.peakKb / 1024.0;
    row.kbps = rec.seconds > 0 ? rec.bytes * 8 / 1000.0 / rec.seconds : 0;
    gRows.push_back(row);
    state.counters["fps"] = row.fps;
    state.counters["cpu_ms_per_frame"] = row.cpuMs;
    state.counters["encode_mux_ms_per_frame"] = row.encodeMuxMs;
    state.counters["peak_mb"] = row.peakMb;
    std::printf("[%s %s] cores %d, load %s: %d frames received, %.1f fps, %.2f ms CPU/frame whole, %.2f encode+mux "
                "(sources %.1f s CPU), peak RSS %.0f MB, %.0f kbit/s\n",
                row.name.c_str(), size.c_str(), row.cores, load.c_str(), row.frames, row.fps, row.cpuMs,
                row.encodeMuxMs, sourcesRun.cpuSeconds, row.peakMb, row.kbps);
  }
}

double ratio(double a, const Row* base, double Row::*field) {
  return base && base->*field > 0 ? a / (base->*field) : NAN;
}

void BM_EnginePush(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  const bool beauty = state.range(2) != 0;
  const int cpus = static_cast<int>(state.range(3));
  const int seconds = runSeconds();
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  const std::string frames = framesFile(workDir().path(), width, height);
  for (auto _ : state) {
    const std::string stream = "engine" + size + (beauty ? "b" : "") + "_" + std::to_string(cpus);
    const std::string load = loadAverage();
    const auto run = runProcess({selfPath(), "--engine-child", std::to_string(width), std::to_string(height),
                                 beauty ? "1" : "0", std::to_string(seconds), nginx().url(stream), frames},
                                cpus, seconds + 90);
    state.SetIterationTime(run.wallSeconds);
    nlohmann::json child = nlohmann::json::parse(run.out, nullptr, false);
    if (run.status != 0 || child.is_discarded()) {
      std::fprintf(stderr, "engine_bench: engine child failed (%d): %s\n", run.status, run.err.c_str());
      state.SkipWithError("engine child failed");
      continue;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    auto rec = analyse(nginx().recordDir() + "/" + stream + ".flv");
    Row row;
    row.engine = true;
    row.name = std::string("engine beauty ") + (beauty ? "on" : "off");
    if (const char* filters = std::getenv("ZV_ENGINE_BENCH_FILTERS")) row.name += std::string(" [") + filters + "]";
    row.size = size;
    row.cores = cpus > 0 ? cpus : machineCores();
    row.load = load;
    row.frames = rec.videoFrames;
    const int n = std::max(1, rec.videoFrames);
    row.fps = rec.seconds > 0 ? (rec.videoFrames - 1) / rec.seconds : 0;
    row.cpuMs = run.cpuSeconds * 1000.0 / n;
    double encode = 0;
    for (auto& [g, cpu] : child["groups"].items())
      if (g.rfind("encode:", 0) == 0) encode += cpu.get<double>();
    row.encodeMuxMs = encode * 1000.0 / n;
    row.peakMb = run.peakKb / 1024.0;
    row.kbps = rec.seconds > 0 ? rec.bytes * 8 / 1000.0 / rec.seconds : 0;
    auto number = [&](const char* key) { return child[key].is_number() ? child[key].get<double>() : NAN; };
    row.latencyGpu = number("latency_gpu_ms");
    row.latencyEncoded = number("latency_encoded_ms");
    row.latencySocket = number("latency_socket_ms");
    row.latencySocketMax = number("latency_socket_max_ms");
    row.latencySamples = static_cast<int>(number("latency_socket_samples"));
    row.cameraProduced = static_cast<long>(number("camera_produced"));
    row.cameraDropped = static_cast<long>(number("camera_dropped"));
    row.previewDrawn = static_cast<long>(number("preview_drawn"));
    // A/V offset: the stream's times of each beep and each flash against the times they were
    // recorded. The stream's clock is put on the graph's by the flashes (stream time less the
    // picture's stamp); a beep was recorded a whole number of seconds after the microphone's
    // start; and a picture was stamped this much after it was taken. Positive: sound late.
    std::vector<double> shifts;
    const auto graphFlashes = child["flash_ts_ms"].get<std::vector<double>>();
    for (double p : rec.flashPts) {
      double best = NAN;
      for (double t : graphFlashes)
        if (std::isnan(best) || std::fabs(p * 1000.0 - t) < std::fabs(best)) best = p * 1000.0 - t;
      if (!std::isnan(best)) shifts.push_back(best);
    }
    double shiftMs = median(shifts);
    if (std::isnan(shiftMs)) shiftMs = 0;
    const double videoDelayMs = number("video_stamp_delay_ms");
    const double micStartMs = number("mic_start_ms");
    std::vector<double> offsets;
    for (double beep : rec.beepPts) {
      const double graphMs = beep * 1000.0 - shiftMs;
      const double recordedMs = micStartMs + 1000.0 * std::round((graphMs - micStartMs) / 1000.0);
      offsets.push_back(graphMs - recordedMs - videoDelayMs);
    }
    if (!offsets.empty())
      row.avSpread = *std::max_element(offsets.begin(), offsets.end()) - *std::min_element(offsets.begin(), offsets.end());
    row.avOffset = median(offsets);
    gRows.push_back(row);
    const Row* cli = peer(size, kPeerNames[1]);
    state.counters["cores"] = row.cores;
    state.counters["fps"] = row.fps;
    state.counters["cpu_ms_per_frame"] = row.cpuMs;
    state.counters["ratio_whole"] = ratio(row.cpuMs, cli, &Row::cpuMs);
    state.counters["peak_mb"] = row.peakMb;
    std::printf("[%s %s] cores %d, load %s: %d frames received, %.1f fps, %.2f ms CPU/frame whole, %.2f encode+mux, "
                "peak RSS %.0f MB, latency camera->GPU out %.1f ms, ->encoded %.1f ms, ->socket %.1f ms (max %.1f, %d "
                "samples), A/V offset %.1f ms (%zu beeps, spread %.1f), camera frames %ld, dropped by the chain %ld, preview frames drawn %ld (no view "
                "shows it), %.0f kbit/s\n",
                row.name.c_str(), size.c_str(), row.cores, load.c_str(), row.frames, row.fps, row.cpuMs,
                row.encodeMuxMs, row.peakMb, row.latencyGpu, row.latencyEncoded, row.latencySocket,
                row.latencySocketMax, row.latencySamples, row.avOffset, offsets.size(), row.avSpread, row.cameraProduced, row.cameraDropped,
                row.previewDrawn, row.kbps);
    for (auto& [g, cpu] : child["groups"].items())
      std::printf("    %-44s %7.2f ms/frame\n", g.c_str(), cpu.get<double>() * 1000.0 / n);
  }
}

void printTable() {
  std::printf("\nSide by side (CPU per frame nginx received; ratios against the CLI reading the same frames, "
              "and, for beauty on, the CLI with smartblur):\n");
  std::printf("%-28s %-9s %5s %-15s %6s %6s %8s %7s %8s %7s %7s %7s %7s %8s %7s %6s %7s\n", "run", "size", "cores",
              "load", "frames", "fps", "cpu ms", "x same", "x blur", "enc ms", "x enc", "peakMB", "x peak", "sock ms",
              "dropped", "kbit/s", "A/V ms");
  for (const auto& r : gRows) {
    const Row* same = peer(r.size, kPeerNames[1]);
    const Row* blur = peer(r.size, kPeerNames[2]);
    std::printf("%-28s %-9s %5d %-15s %6d %6.1f %8.2f %7.2f %8.2f %7.2f %7.2f %7.0f %7.2f %8.1f %7ld %6.0f %7.1f\n",
                r.name.c_str(), r.size.c_str(), r.cores, r.load.c_str(), r.frames, r.fps, r.cpuMs,
                ratio(r.cpuMs, same, &Row::cpuMs), ratio(r.cpuMs, blur, &Row::cpuMs), r.encodeMuxMs,
                ratio(r.encodeMuxMs, same, &Row::encodeMuxMs), r.peakMb, ratio(r.peakMb, same, &Row::peakMb),
                r.latencySocket, r.cameraDropped, r.kbps, r.avOffset);
  }
}

std::vector<int> pinnedCores() {
  const char* s = std::getenv("ZV_ENGINE_BENCH_CPUS");
  std::stringstream list(s ? s : "all,2,1");
  std::vector<int> cores;
  for (std::string item; std::getline(list, item, ',');) cores.push_back(item == "all" ? 0 : std::atoi(item.c_str()));
  return cores;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 8 && std::string(argv[1]) == "--engine-child")
    return engineChild(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]) != 0, std::atoi(argv[5]), argv[6],
                       argv[7]);
  signal(SIGPIPE, SIG_IGN);
  for (int kind = 0; kind < 3; ++kind)
    benchmark::RegisterBenchmark("BM_FfmpegCliPush", BM_FfmpegCliPush)
        ->Args({1280, 720, kind})->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
  for (int cpus : pinnedCores())
    for (int beauty : {0, 1})
      benchmark::RegisterBenchmark("BM_EnginePush", BM_EnginePush)
          ->Args({1280, 720, beauty, cpus})->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
  benchmark::RegisterBenchmark("BM_FfmpegCliPush", BM_FfmpegCliPush)
      ->Args({1280, 720, 3})->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
  benchmark::RegisterBenchmark("BM_FfmpegCliPush", BM_FfmpegCliPush)
      ->Args({640, 480, 1})->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
  for (int beauty : {0, 1})
    benchmark::RegisterBenchmark("BM_EnginePush", BM_EnginePush)
        ->Args({640, 480, beauty, 0})->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
  benchmark::Initialize(&argc, argv);
  std::printf("cores: %d, load %s, %d s per push\n", machineCores(), loadAverage().c_str(), runSeconds());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  printTable();
  nginx().stop();
  return 0;
}
