// The whole push through the capture manager (synthetic camera and microphone, filter chain with
// and without the beauty filter, x264, AAC, recorder) to nginx-rtmp on loopback, beside peers
// that encode the very same pictures at the same size, rate (30 fps) and encoder settings, each
// pinned to the same cores as the engine:
//   - x264 alone: the engine's own encoder element fed the engine's pictures (those its chain
//     hands to the encoder, written out once per beauty setting) at 30 fps: the floor;
//   - the ffmpeg CLI reading the camera's frames (NV12 into x264, as the engine hands them) from
//     a pipe fed at 30 a second, stamped by the clock when it reads them (a CLI that falls
//     behind shows a gap, as the engine does), writing the push and an MP4;
//   - the CLI with an edge-preserving blur of the luma (what skin smoothing does);
//   - the CLI held to the engine's video rate (its video packets only, not audio or FLV).
// The engine runs in landscape, the orientation in which the chain hands the camera's picture
// to the encoder unturned, uncropped and unscaled (the bench checks it on the written pictures).
// The content is a camera-like picture: a moving test pattern with temporal noise, made once.
//
// Each side runs as a process of its own (the engine as this executable in child mode), so CPU
// and peak memory are that process's alone, startup included; both read their frames from a pipe
// the bench fills from the frame file. nginx runs on cores of its own, past those the pinned runs
// take, when the machine has them. Frames are those nginx received
// (its recording), with the gaps in their timestamps, but every side's CPU per frame is per frame
// offered (30 a second for the run's length), so a side that drops frames is not made cheaper; the engine's stages say what each dropped
// (camera slips, the chain's queue, the encoder's queue). The sound is counted alike: audio
// packets and the holes among them at nginx and in the MP4 (engine and CLI), and the engine's own
// counters (sound dropped by microphone, mixer, encoder and writer; holes it sent); a hole those
// losses do not account for is a step with nothing lost, and said so. The MP4's sound is set
// against nginx's copy frame by frame (each frame found in both by its bytes): it must place every
// one within a few milliseconds of where nginx's copy has it. Each engine push plants a
// microphone stall by round (100 ms, 200 ms, none): it must show in nginx's recording and in the
// MP4 as a hole of its length, within those milliseconds. Latency is taken for every frame at the socket (send() is watched
// in the child). The A/V offset, of nginx's recording and of the MP4 each, sets the stream times
// of the camera's flashes and the microphone's beeps against
// when each was recorded (the camera's and the microphone's schedules, before drawing); each
// beep is timed by the stamp of the packet it came in, so a hole moves no beep, and each
// second's beep has its own length, so an offset of several seconds cannot fold back. Every
// figure is printed with the cores the run had and the load.
//
// ZV_ENGINE_BENCH_SECONDS: length of each push (default 20). ZV_ENGINE_BENCH_CPUS: comma list of
// core counts to pin the 1280x720 runs to with sched_setaffinity (default "all,2,1").
// ZV_ENGINE_BENCH_FILTERS: the engine's filter chain setting (auto, gpu, cpu; default auto).
// ZV_ENGINE_BENCH_ROUNDS: how many times the CLI, the floor and the engine run, in turn, per core
// count and beauty setting (default 3), the order turned each round; the figures are the medians
// of each engine run's ratios to the floor and the CLI runs of its round.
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
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>
#include <tuple>

#include <nlohmann/json.hpp>

#include "bench/engine/beep_timing.h"
#include "bench/engine/median.h"
#include "bench/engine/picture_anchor.h"
#include "bench/engine/recorded_sound.h"
#include "bench/load_average.h"
#include "engine/capture/ag_simple_session.h"
#include "engine/capture/kr_capture_manager.h"
#include "engine/gpu/glaze_source.h"
#include "engine/gpu/glaze_video_camera.h"
#include "engine/graph/audio_counters.h"
#include "engine/graph/h264_encode.h"
#include "engine/graph/h264_encoder_factory.h"
#include "engine/graph/split.h"
#include "platform/base/log.h"
#include "platform/base/settings.h"
#include "platform/media/camera_device.h"
#include "platform/media/camera_pattern.h"
#include "platform/media/media_libraries.h"
#include "platform/media/microphone.h"
#include "platform/media/pixel_buffer.h"
#include "platform/store/directories.h"
#include "tests/support/nginx/nginx_rtmp.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kFps = 30;
// A viewer sees a stall where two frames are further apart than one and a half intervals.
constexpr double kGapSeconds = 1.5 / kFps;
// Each second's beep lasts (1 + second % kBeepCycle) x kBeepMs.
constexpr int kBeepCycle = 8;
constexpr int kBeepMs = 40;

int runSeconds() {
  const char* s = std::getenv("ZV_ENGINE_BENCH_SECONDS");
  const int v = s ? std::atoi(s) : 20;
  return v > 0 ? v : 20;
}

// The frames each side is offered in a run: the CPU per frame of every side is its CPU over
// these, not over the frames it got through, so a side that drops frames never looks cheaper
// for the work it left undone.
int offeredFrames() { return runSeconds() * kFps; }

// What this run may use (a pinned run of the whole benchmark has fewer than the machine).
int machineCores() { return zvbench::cpuCount(); }

using zvbench::loadAverage;

double quantile(std::vector<double> v, double q) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())))];
}
using zvbench::median;

// ---------------------------------------------------------------------------------------------
// Socket watch (engine child): every encoded picture's last bytes, found in what goes to the
// server. The muxer may send a picture before the watch is told of it, so the last second or so
// of sent bytes is kept and searched first; kept in one piece, a picture split across two sends
// is found too.

class SocketWatch {
 public:
  static constexpr size_t kTail = 16;
  void expect(std::string tail, Clock::time_point captured) {
    std::lock_guard lock(mutex_);
    ++expected_;
    // A picture's bytes cannot have gone out before it was taken: only what was sent since then is
    // searched (a few kilobytes, not the whole half megabyte kept; this runs in the measured push).
    size_t from = sent_.size();
    for (auto it = sends_.rbegin(); it != sends_.rend() && it->second >= captured; ++it) {
      const auto previous = std::next(it);
      from = previous == sends_.rend() ? 0 : previous->first;
    }
    from -= std::min(from, kTail - 1);
    if (const char* at =
            static_cast<const char*>(memmem(sent_.data() + from, sent_.size() - from, tail.data(), tail.size()))) {
      const size_t last = static_cast<size_t>(at - sent_.data()) + kTail - 1;
      for (const auto& [end, when] : sends_)
        if (end > last) {
          ms_.push_back(std::chrono::duration<double, std::milli>(when - captured).count());
          return;
        }
    }
    pending_.push_back({std::move(tail), captured});
  }
  void sent(const char* data, size_t size) {
    std::lock_guard lock(mutex_);
    const auto now = Clock::now();
    const size_t from = sent_.size() - std::min(sent_.size(), kTail - 1);
    sent_.append(data, size);
    sends_.push_back({sent_.size(), now});
    const char* window = sent_.data() + from;
    const size_t length = sent_.size() - from;
    for (auto it = pending_.begin(); it != pending_.end();) {
      if (memmem(window, length, it->tail.data(), it->tail.size())) {
        ms_.push_back(std::chrono::duration<double, std::milli>(now - it->captured).count());
        it = pending_.erase(it);
      } else if (now - it->captured > std::chrono::seconds(5)) {
        it = pending_.erase(it);  // never seen whole (an RTMP chunk header inside it)
      } else {
        ++it;
      }
    }
    if (sent_.size() > kKeep * 2) {
      const size_t cut = sent_.size() - kKeep;
      sent_.erase(0, cut);
      std::vector<std::pair<size_t, Clock::time_point>> kept;
      for (const auto& [end, when] : sends_)
        if (end > cut) kept.push_back({end - cut, when});
      sends_ = std::move(kept);
    }
  }
  std::vector<double> latencies() {
    std::lock_guard lock(mutex_);
    return ms_;
  }
  uint64_t expected() {
    std::lock_guard lock(mutex_);
    return expected_;
  }

 private:
  static constexpr size_t kKeep = 512 * 1024;
  struct Pending {
    std::string tail;
    Clock::time_point captured;
  };
  std::mutex mutex_;
  std::vector<Pending> pending_;
  std::vector<double> ms_;
  std::string sent_;                                          // the latest bytes sent
  std::vector<std::pair<size_t, Clock::time_point>> sends_;  // where each send ends in sent_, and when
  uint64_t expected_ = 0;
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
  if (name.rfind("zv.camera", 0) == 0) return "source:camera";
  if (name.rfind("engine_bench", 0) == 0) return "gl-context+main (bench-started threads)";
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

using zvbench::Beep;
constexpr int kSampleRate = 44100;

struct Recorded {
  int videoFrames = 0;
  double seconds = 0;
  int64_t bytes = 0;
  int64_t videoBytes = 0;
  int gaps = 0;          // consecutive frames further apart than kGapSeconds
  double maxGapMs = 0;
  double firstPts = NAN;
  std::vector<double> flashPts;  // seconds, video frames whose centre is white
  std::vector<zvbench::RecordedPicture> pictures;  // every video packet, in order
  std::vector<Beep> beeps;
  zvbench::AudioPackets audio;  // the audio packets and the holes among them
};

Recorded analyse(const std::string& flv) {
  Recorded r;
  std::ifstream size(flv, std::ios::binary | std::ios::ate);
  r.bytes = size ? static_cast<int64_t>(size.tellg()) : 0;
  auto probe = zvtest::runCommand({"ffprobe", "-v", "error", "-select_streams", "v", "-show_entries",
                                   "packet=pts_time,size", "-of", "csv=p=0", flv},
                                  60);
  std::vector<double> vpts;
  std::istringstream lines(probe.out);
  for (std::string l; std::getline(lines, l);) {
    if (l.empty()) continue;
    vpts.push_back(std::atof(l.c_str()));
    const auto comma = l.find(',');
    const long bytes = comma != std::string::npos ? std::atol(l.c_str() + comma + 1) : 0;
    r.videoBytes += bytes;
    r.pictures.push_back({vpts.back(), bytes});
  }
  r.videoFrames = static_cast<int>(vpts.size());
  if (vpts.size() > 1) r.seconds = vpts.back() - vpts.front();
  if (!vpts.empty()) r.firstPts = vpts.front();
  for (size_t i = 1; i < vpts.size(); ++i) {
    const double gap = vpts[i] - vpts[i - 1];
    r.maxGapMs = std::max(r.maxGapMs, gap * 1000.0);
    if (gap > kGapSeconds + 1e-4) ++r.gaps;
  }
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
  // The audio packets and their sound: each beep is timed by the stamp of the packet it came
  // in, so a hole in the packets (sound never sent) moves no beep after it.
  auto sound = zvbench::recordedSound(flv, kSampleRate);
  r.audio = sound.packets;
  r.beeps = std::move(sound.beeps);
  return r;
}

// ---------------------------------------------------------------------------------------------
// The camera's pictures: a moving test pattern with the noise of a camera's sensor (new in every
// frame), rendered once to an NV12 file, with a centre square on top that flashes white on the
// first frame of each second. The engine's camera and the CLI peers read it.

std::string framesFile(const std::string& dir, int width, int height) {
  const std::string path = dir + "/camera_" + std::to_string(width) + "x" + std::to_string(height) + ".nv12";
  if (std::ifstream(path).good()) return path;
  auto r = zvtest::runCommand({"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i",
                               "testsrc2=size=" + std::to_string(width) + "x" + std::to_string(height) +
                                   ":rate=" + std::to_string(kFps) + ",noise=alls=20:allf=t",
                               "-frames:v", std::to_string(2 * kFps), "-pix_fmt", "nv12", "-f", "rawvideo", "-"},
                              120);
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

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The mean difference between horizontally neighbouring luma samples over NV12 frames: noise
// and texture raise it, smoothing lowers it.
double meanLumaStep(const std::string& nv12, int width, int height) {
  const size_t frameBytes = static_cast<size_t>(width) * height * 3 / 2;
  if (!frameBytes || nv12.size() < frameBytes) return NAN;
  double sum = 0;
  size_t n = 0;
  for (size_t f = 0; f + frameBytes <= nv12.size(); f += frameBytes)
    for (int y = 0; y < height; ++y) {
      const auto* row = reinterpret_cast<const uint8_t*>(nv12.data() + f + size_t(y) * width);
      for (int x = 1; x < width; ++x) sum += std::abs(int(row[x]) - int(row[x - 1]));
      n += static_cast<size_t>(width - 1);
    }
  return n ? sum / static_cast<double>(n) : NAN;
}

// The smallest mean luma difference between `picture` and any frame of `frames`: 0 when the
// picture is one of them unchanged.
double closestFrameDifference(const std::string& frames, const char* picture, int width, int height) {
  const size_t frameBytes = static_cast<size_t>(width) * height * 3 / 2, luma = static_cast<size_t>(width) * height;
  double best = NAN;
  for (size_t f = 0; frameBytes && f + frameBytes <= frames.size(); f += frameBytes) {
    double sum = 0;
    for (size_t i = 0; i < luma; ++i)
      sum += std::abs(int(static_cast<uint8_t>(frames[f + i])) - int(static_cast<uint8_t>(picture[i])));
    const double d = sum / static_cast<double>(luma);
    if (std::isnan(best) || d < best) best = d;
  }
  return best;
}

// The frame file streamed: each frame read when the camera draws it, into the camera's own
// buffer through one frame of scratch, so nothing of the file stays resident. "-" reads the
// frames one after another from standard input, as the CLI does: a measured push reads its
// frames from a pipe the bench fills, the CLI's way, not from the file.
class FilePictures {
 public:
  explicit FilePictures(const std::string& path)
      : stream_(path == "-"), fd_(stream_ ? 0 : open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    struct stat st {};
    if (!stream_ && fd_ >= 0 && fstat(fd_, &st) == 0) size_ = static_cast<size_t>(st.st_size);
  }
  ~FilePictures() {
    if (fd_ > 0) close(fd_);
  }
  FilePictures(const FilePictures&) = delete;
  FilePictures& operator=(const FilePictures&) = delete;
  // False when the frame is not the file's size (then the camera's own pattern is drawn).
  bool draw(platform::media::PixelBuffer& frame, uint64_t index) {
    const int w = frame.width(), h = frame.height();
    const size_t frameBytes = static_cast<size_t>(w) * h * 3 / 2;
    const size_t count = frameBytes ? size_ / frameBytes : 0;
    scratch_.resize(frameBytes);
    const bool read = stream_ ? frame.isNV12() && readNext(index, frameBytes)
                              : count && size_ % frameBytes == 0 && frame.isNV12() &&
                                    pread(fd_, scratch_.data(), frameBytes,
                                          static_cast<off_t>(frameBytes * (index % count))) ==
                                        static_cast<ssize_t>(frameBytes);
    if (!read) {
      platform::media::drawCameraTestPattern(frame, false, index, kFps);
      return false;
    }
    const char* src = scratch_.data();
    for (int y = 0; y < h; ++y) std::memcpy(frame.planeData(0) + y * frame.bytesPerRow(0), src + size_t(y) * w, w);
    const char* uv = src + size_t(w) * h;
    for (int y = 0; y < h / 2; ++y) std::memcpy(frame.planeData(1) + y * frame.bytesPerRow(1), uv + size_t(y) * w, w);
    return true;
  }

 private:
  // The stream's frame `index` (the camera's count): frames of indices it skipped are read past.
  bool readNext(uint64_t index, size_t frameBytes) {
    if (failed_ || index < next_) return false;
    for (; next_ <= index; ++next_)
      for (size_t got = 0; got < frameBytes;) {
        const ssize_t n = ::read(fd_, scratch_.data() + got, frameBytes - got);
        if (n <= 0) return !(failed_ = true);
        got += static_cast<size_t>(n);
      }
    return true;
  }

  bool stream_ = false;
  int fd_ = -1;
  size_t size_ = 0;
  uint64_t next_ = 0;  // the stream's next frame
  bool failed_ = false;
  std::vector<char> scratch_;
};

// ---------------------------------------------------------------------------------------------
// Observers inside the graph (engine child)

class FlashWatch {
 public:
  void produced(uint64_t index, int fps) {
    if (index % static_cast<uint64_t>(fps) != 0) return;
    std::lock_guard lock(mutex_);
    flashes_.push_back(Clock::now());
  }
  // A picture after the chain. Every picture's latency from when it was taken (the graph's
  // start plus its stamp); a white centre that was black before is a flash frame.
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
    if (std::isnan(firstPictureMs_)) firstPictureMs_ = timestampMs;
    if (!knownStart_) return;
    gpuMs_.push_back(std::chrono::duration<double, std::milli>(now - capturedAt(timestampMs)).count());
    if (on && !lit_ && !flashes_.empty()) {
      const auto produced = flashes_.back();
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
  // Every picture out of the encoder: its last bytes are what the socket watch looks for.
  void afterEncoder(double timestampMs, const uint8_t* data, size_t size) {
    const auto now = Clock::now();
    std::lock_guard lock(mutex_);
    if (size < 64) return;  // the parameter sets come alone, before the first picture
    pictures_.push_back({timestampMs, static_cast<long>(size)});
    if (!knownStart_) return;
    const auto captured = capturedAt(timestampMs);
    encodedMs_.push_back(std::chrono::duration<double, std::milli>(now - captured).count());
    socketWatch().expect(
        std::string(reinterpret_cast<const char*>(data) + size - SocketWatch::kTail, SocketWatch::kTail), captured);
  }
  std::vector<double> flashTimestampsMs() {
    std::lock_guard lock(mutex_);
    return flashTsMs_;
  }
  std::vector<double> gpuMs() {
    std::lock_guard lock(mutex_);
    return gpuMs_;
  }
  std::vector<double> encodedMs() {
    std::lock_guard lock(mutex_);
    return encodedMs_;
  }
  // Every picture out of the encoder, by its stamp and size: what a recording's pictures are
  // matched to.
  nlohmann::json encodedPictures() {
    std::lock_guard lock(mutex_);
    nlohmann::json list = nlohmann::json::array();
    for (const auto& p : pictures_) list.push_back({p.stampMs, p.bytes});
    return list;
  }
  // The stamp of the first picture the chain handed on, as seen here.
  double firstPictureMs() {
    std::lock_guard lock(mutex_);
    return firstPictureMs_;
  }
  // Video pts minus capture time (ms): how late the picture is stamped after it was taken.
  double videoStampDelayMs() {
    std::lock_guard lock(mutex_);
    return median(captureToPts_);
  }

 private:
  Clock::time_point capturedAt(double timestampMs) const {
    return t0_ + std::chrono::microseconds(static_cast<int64_t>(timestampMs * 1000));
  }
  std::mutex mutex_;
  std::vector<Clock::time_point> flashes_;
  bool lit_ = false;
  Clock::time_point t0_{};
  bool knownStart_ = false;
  double firstPictureMs_ = NAN;
  std::vector<double> gpuMs_, encodedMs_, captureToPts_, flashTsMs_;
  std::vector<zvbench::EncodedPicture> pictures_;
};

// The chain's output: watched, and (when asked) the first pictures written to a file, NV12.
class RawTap : public avgraph::IOutput {
 public:
  RawTap(FlashWatch* watch, const std::string& dumpPath, int dumpFrames)
      : watch_(watch), dumpLeft_(dumpPath.empty() ? 0 : dumpFrames) {
    if (dumpLeft_) dump_.open(dumpPath, std::ios::binary | std::ios::trunc);
  }
  void deliverBuffer(const uint8_t* data, size_t size, const avgraph::IMetadata& metadata) override {
    auto picture = avgraph::pixelBufferFromDelivery(data, size);
    if (!picture) return;
    watch_->afterGpu(*picture, metadata.timestamp);
    if (dumpLeft_ > 0 && picture->isNV12() && picture->lock(platform::media::LockMode::ReadOnly)) {
      const int w = picture->width(), h = picture->height();
      for (int y = 0; y < h; ++y)
        dump_.write(reinterpret_cast<const char*>(picture->planeData(0) + size_t(y) * picture->bytesPerRow(0)), w);
      for (int y = 0; y < h / 2; ++y)
        dump_.write(reinterpret_cast<const char*>(picture->planeData(1) + size_t(y) * picture->bytesPerRow(1)), w);
      picture->unlock(platform::media::LockMode::ReadOnly);
      if (--dumpLeft_ == 0) dump_.close();
    }
  }

 private:
  FlashWatch* watch_;
  int dumpLeft_;
  std::ofstream dump_;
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
// The engine's push, in a process of its own. With a dump path it writes its chain's first two
// seconds of pictures there (a run apart from the measured ones: writing costs).

int engineChild(int width, int height, bool beauty, int seconds, const std::string& url, const std::string& frames,
                const std::string& dumpPath, int stallMs) {
  signal(SIGPIPE, SIG_IGN);
  platform::setLogSink([](platform::LogLevel, std::string_view) {});
  const char* filters = std::getenv("ZV_ENGINE_BENCH_FILTERS");
  // A stall (when asked for) halfway through the push: the microphone loses stallMs of sound.
  platform::Settings::patchForTests(
      {{"camera", {{"backend", "synthetic"}}},
       {"engine", {{"filters", filters ? filters : "auto"}}},
       {"media",
        {{"microphone", "synthetic"},
         {"synthetic_microphone",
          {{"beep_ms", kBeepMs},
           {"beep_cycle", kBeepCycle},
           {"stall_at_ms", stallMs > 0 ? seconds * 1000 / 2 : -1},
           {"stall_ms", std::max(stallMs, 0)}}}}},
       {"recorder", {{"min_free_bytes", 1}}}});
  platform::media::resetCameraDevicesForTests();
  // Landscape with the stream's own shape: the camera's picture reaches the encoder as taken.
  GlazeVideoCamera::setInterfaceSources([] { return 3L; },
                                        [width, height] { return platform::gl::Size{double(width), double(height)}; });
  auto watch = std::make_shared<FlashWatch>();
  auto pictures = std::make_shared<FilePictures>(frames);
  auto foreign = std::make_shared<std::atomic<uint64_t>>(0);
  platform::media::setSyntheticCameraPattern(
      platform::media::CameraPosition::Back,
      [watch, pictures, foreign](platform::media::PixelBuffer& frame, uint64_t index) {
        watch->produced(index, kFps);  // taken now, before it is drawn
        if (!pictures->draw(frame, index)) ++*foreign;
      });
  // When the microphone's schedule starts: its first beep's recording.
  static std::atomic<int64_t> micStartNs{0};
  platform::media::SyntheticMicrophone::setScheduleObserver([](std::chrono::nanoseconds start) {
    int64_t none = 0;
    micStartNs.compare_exchange_strong(none, start.count());
  });
  // The application opens the media libraries before a broadcast starts (its live screen loads
  // them on a worker, its start checks them): so does the push here, before its camera runs.
  if (std::string error; !platform::media::checkMediaLibraries(&error)) {
    std::fprintf(stderr, "engine_bench: %s\n", error.c_str());
    return 1;
  }
  auto manager = KRCaptureManager::initWithVideoSize(width, height, kFps, bitrateFor(width, height), 0);
  manager->setFilters(beauty ? 1 : 0);
  manager->setPushURL(url);
  // A measured push records on the device too, as the application does: its MP4's sound is
  // counted beside the server's.
  const bool record = dumpPath.empty() && std::getenv("ZVLIVE_HOME");
  if (record) manager->setFileURL("file://" + platform::AppDirectories::documents() + "/");
  auto session = manager->session();
  manager->connect();
  // The chain's tap goes on as soon as the push has its picture split, before the push hands on
  // any picture, so that the first picture it sees is the stream's first: the A/V offset counts
  // from it (a tap that came later would set the stream's clock seconds off). When a picture went
  // out before it, the offset is not measured at all.
  auto raw = std::make_shared<RawTap>(watch.get(), dumpPath, 2 * kFps);
  bool tapLate = true;
  for (int i = 0; i < 10000; ++i) {
    if (auto split = session->videoSplit()) {
      split->setOutput(raw);
      auto source = session->glazeSource();
      tapLate = source && source->picturesDelivered() > 0;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The source's start time may be set a little after the encoders are there: without it the
  // latencies and the A/V offset have no origin, so both are waited for (10 s at most).
  auto startTime = [&] {
    auto source = session->glazeSource();
    return source ? source->startTime() : Clock::time_point();
  };
  for (int i = 0; i < 400 && !(session->hasEncoders() && startTime() != Clock::time_point()); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  Clock::time_point graphStart{};
  if (startTime() != Clock::time_point()) watch->setStart(graphStart = startTime());
  auto encoded = std::make_shared<EncodedTap>(watch.get());
  if (auto split = session->h264Split()) split->setOutput(encoded);
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  // Every thread of the push is still there: its CPU since the process began, by group.
  const auto threads = readThreadTimes();
  uint64_t received = 0, dropped = 0, produced = 0, slipped = 0, encoderDropped = 0;
  int encoderBitrate = 0;
  const uint64_t previewDrawn = session->previewView() ? session->previewView()->glView()->framesDrawn() : 0;
  if (auto source = session->glazeSource())
    if (auto& camera = source->camera()) {
      received = camera->framesReceived();
      dropped = camera->framesDropped();
      produced = camera->captureSession().framesProduced();
      slipped = camera->captureSession().framesSlipped();
    }
  if (auto encoder = session->h264Encoder()) {
    if (auto h264 = std::dynamic_pointer_cast<avgraph::Apple::H264Encode>(encoder))
      encoderDropped = h264->framesDropped();
    if (auto e = std::dynamic_pointer_cast<avgraph::IEncoder>(encoder)) encoderBitrate = e->bitrate();
  }
  manager->disconnect();
  // The sound's counters once the push has ended: what each stage lost, and the holes sent.
  nlohmann::json audio;
  if (const auto counters = session->audioCounters()) {
    audio = {{"mic_dropped", counters->microphoneDropped.load()}, {"mixer_dropped", counters->mixerDropped.load()},
             {"encoder_dropped", counters->encoderDropped.load()}, {"writer_dropped", counters->writerDropped.load()},
             {"sent", counters->framesSent.load()},           {"gaps", counters->gaps.load()},
             {"gap_frames", counters->gapFrames.load()},      {"longest_gap_ms", counters->longestGapMs.load()}};
  }
  session.reset();
  manager.reset();
  nlohmann::json out;
  out["audio"] = audio;
  if (record && AGSimpleSession::waitForTeardowns(std::chrono::seconds(30)))
    for (const auto& entry : std::filesystem::directory_iterator(platform::AppDirectories::documents()))
      if (entry.path().extension() == ".mp4") out["mp4"] = entry.path().string();
  for (auto& [g, cpu] : cpuByGroup(ThreadTimes{}, threads)) out["groups"][g] = cpu;
  auto spread = [&](const char* key, const std::vector<double>& ms) {
    out[std::string(key) + "_median"] = median(ms);
    out[std::string(key) + "_p95"] = quantile(ms, 0.95);
    out[std::string(key) + "_max"] = ms.empty() ? NAN : *std::max_element(ms.begin(), ms.end());
    out[std::string(key) + "_samples"] = ms.size();
  };
  spread("latency_gpu_ms", watch->gpuMs());
  spread("latency_encoded_ms", watch->encodedMs());
  spread("latency_socket_ms", socketWatch().latencies());
  out["latency_socket_expected"] = socketWatch().expected();
  out["flash_ts_ms"] = watch->flashTimestampsMs();
  out["encoded_pictures"] = watch->encodedPictures();
  if (!tapLate) out["first_picture_ms"] = watch->firstPictureMs();
  out["tap_late"] = tapLate;
  out["video_stamp_delay_ms"] = watch->videoStampDelayMs();
  if (graphStart != Clock::time_point() && micStartNs.load() != 0)
    out["mic_start_ms"] =
        (micStartNs.load() - std::chrono::duration_cast<std::chrono::nanoseconds>(graphStart.time_since_epoch()).count()) /
        1e6;
  out["camera_produced"] = produced;
  out["camera_slipped"] = slipped;
  out["camera_received"] = received;
  out["camera_foreign_size"] = foreign->load();
  out["chain_dropped"] = dropped;
  out["encoder_dropped"] = encoderDropped;
  out["encoder_bitrate"] = encoderBitrate;
  out["preview_drawn"] = previewDrawn;
  std::printf("%s\n", out.dump().c_str());
  return 0;
}

// ---------------------------------------------------------------------------------------------
// x264 alone: the engine's own encoder element (the one the push builds, at its settings) fed
// pictures from a file at 30 frames a second, its output counted and let go.

class CountingOutput : public avgraph::IOutput {
 public:
  void deliverBuffer(const uint8_t*, size_t size, const avgraph::IMetadata&) override {
    if (size >= 64) ++pictures;
  }
  std::atomic<uint64_t> pictures{0};
};

int floorChild(int width, int height, int seconds, int bitrate, const std::string& frames) {
  platform::setLogSink([](platform::LogLevel, std::string_view) {});
  auto encoder = avgraph::makeH264Encoder(width, height, kFps, bitrate);
  auto out = std::make_shared<CountingOutput>();
  encoder->setOutput(out);
  FilePictures pictures(frames);
  platform::media::PixelBufferPool pool(width, height, platform::media::PixelFormat::NV12VideoRange, 3);
  const int total = seconds * kFps;
  const auto start = Clock::now();
  int foreign = 0;
  for (int i = 0; i < total; ++i) {
    std::this_thread::sleep_until(start + std::chrono::microseconds(int64_t(i) * 1000000 / kFps));
    auto picture = pool.acquire();
    if (!picture) continue;
    if (!pictures.draw(*picture, static_cast<uint64_t>(i))) ++foreign;
    encoder->deliverBuffer(avgraph::pixelBufferDelivery(picture.get()), avgraph::kPixelBufferDeliverySize,
                           avgraph::VideoBufferMetadata(i * 1000.0 / kFps, 0, glm::mat4(1.0f), {}));
  }
  for (int i = 0; i < 500 && out->pictures.load() < uint64_t(total); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  uint64_t dropped = 0;
  if (auto h264 = std::dynamic_pointer_cast<avgraph::Apple::H264Encode>(encoder)) dropped = h264->framesDropped();
  encoder.reset();
  std::printf("%s\n", nlohmann::json{{"encoded", out->pictures.load()}, {"dropped", dropped}, {"foreign", foreign}}
                          .dump()
                          .c_str());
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


// cpus 0: every core; otherwise the first `cpus` cores this process may use, and llvmpipe told
// to start that many threads. feed: when given, writes the child's standard input on a thread of
// this process (its cost is not the child's); the input ends when it returns.
ProcessResult runProcess(const std::vector<std::string>& argv, int cpus, int timeoutSeconds,
                         const std::function<void(int fd)>& feed = {}, const std::string& home = {}) {
  ProcessResult r;
  char outPath[] = "/tmp/zv_engine_bench_out_XXXXXX", errPath[] = "/tmp/zv_engine_bench_err_XXXXXX";
  const int outFd = mkstemp(outPath), errFd = mkstemp(errPath);
  if (outFd < 0 || errFd < 0) return r;
  int input[2] = {-1, -1};
  if (feed && pipe2(input, O_CLOEXEC) != 0) return r;
  // A megabyte of pipe: a frame goes to the reader in a write or two, whichever side reads it.
  if (feed) fcntl(input[1], F_SETPIPE_SZ, 1 << 20);
  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    if (input[0] >= 0) dup2(input[0], 0);
    if (!home.empty()) setenv("ZVLIVE_HOME", home.c_str(), 1);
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
  std::thread feeder;
  if (input[0] >= 0) {
    close(input[0]);
    feeder = std::thread([&feed, fd = input[1]] {
      feed(fd);
      close(fd);
    });
  }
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
  if (feeder.joinable()) feeder.join();  // the child has gone: its writes fail at once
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

std::vector<int> pinnedCores();

// The cores past those the most pinned run takes (the first ones this process may use): nginx's
// own, so that it neither takes a measured run's time nor is starved by it. None when the pinned
// runs take every core.
std::vector<int> nginxCores() {
  int most = 0;
  for (int c : pinnedCores()) most = std::max(most, c);
  cpu_set_t allowed;
  std::vector<int> cores;
  if (most == 0 || sched_getaffinity(0, sizeof allowed, &allowed) != 0) return cores;
  for (int c = 0, seen = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &allowed) && ++seen > most) cores.push_back(c);
  return cores;
}

zvtest::NginxRtmpServer& nginx() {
  static zvtest::NginxRtmpServer server;
  static bool started = [] {
    server.setCores(nginxCores());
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

std::string sizeName(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }

struct Row {
  std::string name;
  std::string size;
  int cores = 0;
  std::string load;
  int frames = 0;      // at nginx (the floor: encoded)
  int gaps = -1;
  double maxGapMs = NAN;
  double fps = 0;
  double cpuMs = 0;           // whole process, per frame offered (offeredFrames)
  double encodeMuxMs = NAN;   // CLI: minus its sources' cost; engine: its encode threads
  double peakMb = 0;
  double kbps = 0, videoKbps = 0;
  double latencyGpu = NAN, latencyEncoded = NAN, latencySocket = NAN, latencySocketP95 = NAN,
         latencySocketMax = NAN;
  long latencySamples = 0, latencyExpected = 0;
  double avOffset = NAN, avSpread = NAN;
  long cameraProduced = -1, cameraSlipped = -1, chainDropped = -1, encoderDropped = -1, previewDrawn = -1;
  zvbench::AudioPackets audio;     // at nginx
  zvbench::AudioPackets mp4Audio;  // in the MP4 written beside the push
  zvbench::PlacementAgainst mp4Placement;  // the MP4's sound frames against nginx's, frame by frame
  // The engine's own sound counters (ms of sound each stage lost; the holes it sent), or -1.
  double micDroppedMs = -1, mixerDroppedMs = -1, encoderDroppedAudioMs = -1, writerDroppedMs = -1;
  long sentHoles = -1, sentFrames = -1;
  int stallMs = 0;  // the microphone's stall planted in the push (0: none)
  double mp4AvOffset = NAN, mp4AvSpread = NAN;  // the MP4's beeps against its pictures
  double cliMs = NAN;  // engine: the CLI run paired with it (same frames; smoothing for beauty on)
  double xCli() const { return cliMs > 0 ? cpuMs / cliMs : NAN; }
  bool hole() const { return audio.gaps > 0 || sentHoles > 0; }
  int encoderBitrate = 0;
  bool engine = false;
  bool beauty = false;
  int round = 1;        // which of the alternating floor and engine runs
  double floorMs = NAN;  // engine: the floor run paired with it
  double xFloor() const { return floorMs > 0 ? cpuMs / floorMs : NAN; }
};
std::vector<Row> gRows;

const Row* find(const std::string& size, int cores, const std::string& name) {
  for (const auto& r : gRows)
    if (r.size == size && r.cores == cores && r.name == name) return &r;
  return nullptr;
}

int coresFor(int cpus) { return cpus > 0 ? cpus : machineCores(); }

const char* const kPeerNames[] = {"cli same frames", "cli same frames+smoothing", "cli same frames@engine video rate"};
// An edge-preserving blur of the luma only, as skin smoothing does: flat areas blurred, edges kept.
const char* const kSmoothing = "smartblur=lr=2.5:ls=0.8:lt=8:cr=0.1:cs=0:ct=0";
const char* floorName(bool beauty) { return beauty ? "x264 alone, beauty-on pictures" : "x264 alone, beauty-off pictures"; }
const char* engineName(bool beauty) { return beauty ? "engine beauty on" : "engine beauty off"; }

// The pictures the engine's chain hands its encoder, two seconds of them, per beauty setting:
// written once by a short push of their own (all cores, not measured).
std::string enginePictures(int width, int height, bool beauty) {
  static std::map<std::string, std::string> made;
  const std::string key = sizeName(width, height) + (beauty ? "b" : "");
  if (auto it = made.find(key); it != made.end()) return it->second;
  const std::string path = workDir().path() + "/engine_" + key + ".nv12";
  const auto run = runProcess({selfPath(), "--engine-child", std::to_string(width), std::to_string(height),
                               beauty ? "1" : "0", "4", nginx().url("pictures" + key),
                               framesFile(workDir().path(), width, height), path, "0"},
                              0, 120);
  const size_t frameBytes = static_cast<size_t>(width) * height * 3 / 2;
  struct stat st {};
  const bool whole = run.status == 0 && stat(path.c_str(), &st) == 0 && st.st_size > 0 &&
                     static_cast<size_t>(st.st_size) % frameBytes == 0;
  if (!whole) std::fprintf(stderr, "engine_bench: the engine's pictures (%s) were not written\n", key.c_str());
  return made[key] = whole ? path : std::string();
}

void skip(benchmark::State& state, const char* why) {
  state.SkipWithError(why);
  for (auto _ : state) {
  }
}

// A push's row from what nginx recorded and what the process used: per frame offered.
Row pushRow(const std::string& name, const std::string& size, int cpus, const std::string& load, const Recorded& rec,
            const ProcessResult& run) {
  Row row;
  row.name = name;
  row.size = size;
  row.cores = coresFor(cpus);
  row.load = load;
  row.frames = rec.videoFrames;
  row.gaps = rec.gaps;
  row.maxGapMs = rec.maxGapMs;
  row.audio = rec.audio;
  row.fps = rec.seconds > 0 ? (rec.videoFrames - 1) / rec.seconds : 0;
  row.cpuMs = run.cpuSeconds * 1000.0 / offeredFrames();
  row.peakMb = run.peakKb / 1024.0;
  row.kbps = rec.seconds > 0 ? rec.bytes * 8 / 1000.0 / rec.seconds : 0;
  row.videoKbps = rec.seconds > 0 ? rec.videoBytes * 8 / 1000.0 / rec.seconds : 0;
  return row;
}

// The camera's frames into a pipe at 30 a second from the frame file, as a camera hands them
// over: a frame the reader has not taken by the time the next one is due is skipped whole (a gap
// in the reader's stamps), never sent late. Unpaced, every frame goes as fast as it is read.
void feedFrames(int fd, const std::string& path, int width, int height, int frames, bool paced, int* skipped) {
  FilePictures file(path);
  platform::media::PixelBufferPool pool(width, height, platform::media::PixelFormat::NV12VideoRange, 1);
  std::vector<char> frame(static_cast<size_t>(width) * height * 3 / 2);
  const auto interval = std::chrono::microseconds(1000000 / kFps);
  const auto start = Clock::now();
  for (int i = 0; i < frames; ++i) {
    const auto due = start + std::chrono::microseconds(int64_t(i) * 1000000 / kFps);
    if (paced) {
      std::this_thread::sleep_until(due);
      if (Clock::now() > due + interval) {
        ++*skipped;
        continue;
      }
    }
    auto picture = pool.acquire();
    if (!picture) return;
    file.draw(*picture, static_cast<uint64_t>(i));
    for (int y = 0; y < height; ++y)
      std::memcpy(frame.data() + size_t(y) * width, picture->planeData(0) + y * picture->bytesPerRow(0), width);
    for (int y = 0; y < height / 2; ++y)
      std::memcpy(frame.data() + size_t(width) * height + size_t(y) * width,
                  picture->planeData(1) + y * picture->bytesPerRow(1), width);
    for (size_t sent = 0; sent < frame.size();) {
      const ssize_t n = write(fd, frame.data() + sent, frame.size() - sent);
      if (n <= 0) return;  // the reader has gone
      sent += static_cast<size_t>(n);
    }
  }
}

// The audio packets of a recording (MP4 or FLV) and the holes among them.
zvbench::AudioPackets audioPacketsOf(const std::string& path) {
  return zvbench::audioPackets(zvbench::audioStamps(path), kSampleRate);
}

// How far the MP4 may place a sound frame from where nginx's copy of the same push has it, and the
// holes of the two copies and a planted stall's hole its length: a few milliseconds (the stamps'
// rounding), not a frame, which would let a hole or a drift of the file's own pass.
constexpr double kPlacementMs = 5;

// The MP4's sound against nginx's copy of the same push, frame by frame.
zvbench::PlacementAgainst mp4Placement(const std::string& flv, const std::string& mp4) {
  return zvbench::placementAgainst(zvbench::hashedAudioPackets(flv), zvbench::hashedAudioPackets(mp4));
}

std::string placementText(const zvbench::PlacementAgainst& p) {
  char text[200];
  if (p.matched == 0) return "the MP4's sound frames not found in nginx's copy";
  std::snprintf(text, sizeof text, "the MP4 places %d sound frames found in nginx's copy at most %.1f ms from it%s",
                p.matched, p.worstMs, p.worstMs <= kPlacementMs ? "" : " <- ELSEWHERE");
  std::string out = text;
  if (p.worstMs > kPlacementMs) {
    std::snprintf(text, sizeof text, " (at %.3f s of nginx's copy)", p.worstAtSeconds);
    out += text;
  }
  return out;
}

std::string audioText(const zvbench::AudioPackets& a) {
  char text[160];
  std::snprintf(text, sizeof text, "%d audio packets, %d holes (%.0f ms of sound missing, longest step %.0f ms)%s",
                a.packets, a.gaps, a.missingMs, a.longestGapMs, a.gaps > 0 ? " <- HOLE" : "");
  return text;
}

// One push of the ffmpeg CLI (kind: an index of kPeerNames) at `bitrate`; false (and why on
// stderr) when it failed. Its pictures come through its standard input from a camera-like feeder
// at 30 a second and are stamped by the clock when it reads them, so a CLI that falls behind
// shows the gap as the engine would; it writes the FLV push and an MP4 from the same encode.
bool runCli(int width, int height, int kind, int cpus, int round, const std::string& bitrate, Row* out) {
  const int seconds = runSeconds();
  const std::string size = sizeName(width, height);
  const std::string frames = framesFile(workDir().path(), width, height);
  if (frames.empty()) return false;
  const std::string stream =
      "cli" + std::to_string(kind) + "_" + size + "_" + std::to_string(cpus) + "_" + std::to_string(round);
  const std::string mp4 = workDir().path() + "/" + stream + ".mp4";
  const std::vector<std::string> sources = {"-use_wallclock_as_timestamps", "1", "-f", "rawvideo", "-pix_fmt", "nv12",
                                            "-s", size, "-framerate", std::to_string(kFps), "-i", "pipe:0"};
  const std::vector<std::string> audio = {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100"};
  std::vector<std::string> filters;
  if (kind == 1) filters = {"-vf", kSmoothing};
  std::vector<std::string> push = {"ffmpeg", "-nostdin", "-v", "error"};
  push.insert(push.end(), sources.begin(), sources.end());
  push.push_back("-re");
  push.insert(push.end(), audio.begin(), audio.end());
  push.insert(push.end(), {"-t", std::to_string(seconds), "-map", "0:v", "-map", "1:a", "-fps_mode", "passthrough"});
  push.insert(push.end(), filters.begin(), filters.end());
  // The engine's encoder settings; NV12 into x264 as the engine hands it.
  const std::vector<std::string> encode = {
      "-c:v", "libx264", "-preset", "veryfast", "-tune", "zerolatency", "-g", "50", "-keyint_min", "50",
      "-sc_threshold", "0", "-bf", "0", "-profile:v", "high", "-level", "5.2", "-pix_fmt", "nv12", "-threads",
      "1", "-b:v", bitrate, "-maxrate", bitrate, "-bufsize", bitrate, "-c:a", "aac", "-b:a", "131072", "-ac", "2",
      "-f", "tee", "[f=flv:onfail=abort]" + nginx().url(stream) + "|[f=mp4]" + mp4};
  push.insert(push.end(), encode.begin(), encode.end());
  const std::string load = loadAverage();
  int skipped = 0;
  const auto run = runProcess(push, cpus, seconds + 60, [&](int fd) {
    feedFrames(fd, frames, width, height, seconds * kFps, true, &skipped);
  });
  if (run.status != 0) {
    std::fprintf(stderr, "engine_bench: ffmpeg failed (%d): %s\n", run.status, run.err.c_str());
    return false;
  }
  // The same sources (and filter) into a null output, as fast as it goes: what they cost alone.
  std::vector<std::string> gen = {"ffmpeg", "-nostdin", "-v", "error"};
  gen.insert(gen.end(), sources.begin(), sources.end());
  gen.insert(gen.end(), audio.begin(), audio.end());
  gen.insert(gen.end(), {"-t", std::to_string(seconds)});
  gen.insert(gen.end(), filters.begin(), filters.end());
  for (const char* a : {"-pix_fmt", "nv12", "-c:v", "rawvideo", "-c:a", "pcm_s16le", "-f", "null", "-"})
    gen.emplace_back(a);
  int unused = 0;
  const auto sourcesRun = runProcess(gen, cpus, seconds + 60, [&](int fd) {
    feedFrames(fd, frames, width, height, seconds * kFps, false, &unused);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  auto rec = analyse(nginx().recordDir() + "/" + stream + ".flv");
  Row row = pushRow(kPeerNames[kind], size, cpus, load, rec, run);
  row.round = round;
  row.beauty = kind == 1;
  row.mp4Audio = audioPacketsOf(mp4);
  row.mp4Placement = mp4Placement(nginx().recordDir() + "/" + stream + ".flv", mp4);
  std::remove(mp4.c_str());
  row.encodeMuxMs = (run.cpuSeconds - sourcesRun.cpuSeconds) * 1000.0 / offeredFrames();
  gRows.push_back(row);
  std::printf("[%s %s #%d] cores %d, load %s: %d frames at nginx (%d not taken by it in time), %d gaps over %.0f ms "
              "(max %.0f ms), %.1f fps, %.2f ms CPU/frame offered whole, %.2f encode+mux (sources%s %.1f s CPU), peak RSS "
              "%.0f MB, %.0f kbit/s (video %.0f, asked %s)\n    sound at nginx: %s; in the MP4: %s; %s\n",
              row.name.c_str(), size.c_str(), round, row.cores, load.c_str(), row.frames, skipped, row.gaps,
              kGapSeconds * 1000, row.maxGapMs, row.fps, row.cpuMs, row.encodeMuxMs, kind == 1 ? " and smoothing" : "",
              sourcesRun.cpuSeconds, row.peakMb, row.kbps, row.videoKbps, bitrate.c_str(), audioText(row.audio).c_str(),
              audioText(row.mp4Audio).c_str(), placementText(row.mp4Placement).c_str());
  *out = row;
  return true;
}

// The CLI alone (the one at the engine's video rate, and the small size): one run.
void BM_FfmpegCliPush(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  const int kind = static_cast<int>(state.range(2));
  const int cpus = static_cast<int>(state.range(3));
  const std::string size = sizeName(width, height);
  std::string bitrate = std::to_string(bitrateFor(width, height));
  if (kind == 2) {
    const Row* engine = find(size, coresFor(cpus), engineName(false));
    if (!engine || engine->videoKbps <= 0) return skip(state, "no engine push to take the video rate from");
    bitrate = std::to_string(static_cast<int>(engine->videoKbps * 1000.0));
  }
  for (auto _ : state) {
    Row row;
    const auto start = Clock::now();
    if (!runCli(width, height, kind, cpus, 1, bitrate, &row)) {
      state.SkipWithError("ffmpeg failed");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    state.counters["cores"] = row.cores;
    state.counters["fps"] = row.fps;
    state.counters["cpu_ms_per_frame"] = row.cpuMs;
    state.counters["peak_mb"] = row.peakMb;
  }
}

// One run of x264 alone on the engine's pictures of one beauty setting; false (and why on stderr)
// when it failed.
bool runFloor(int width, int height, bool beauty, int cpus, int round, Row* out) {
  const int seconds = runSeconds();
  const std::string size = sizeName(width, height);
  const std::string pictures = enginePictures(width, height, beauty);
  if (pictures.empty()) return false;
  const std::string load = loadAverage();
  const auto run = runProcess({selfPath(), "--x264-child", std::to_string(width), std::to_string(height),
                               std::to_string(seconds), std::to_string(bitrateFor(width, height)), pictures},
                              cpus, seconds + 60);
  nlohmann::json child = nlohmann::json::parse(run.out, nullptr, false);
  if (run.status != 0 || child.is_discarded()) {
    std::fprintf(stderr, "engine_bench: x264 child failed (%d): %s\n", run.status, run.err.c_str());
    return false;
  }
  Row row;
  row.name = floorName(beauty);
  row.beauty = beauty;
  row.round = round;
  row.size = size;
  row.cores = coresFor(cpus);
  row.load = load;
  row.frames = child["encoded"].get<int>();
  row.fps = static_cast<double>(row.frames) / seconds;
  row.cpuMs = run.cpuSeconds * 1000.0 / offeredFrames();
  row.encoderDropped = child["dropped"].get<long>();
  row.peakMb = run.peakKb / 1024.0;
  gRows.push_back(row);
  std::printf("[%s %s #%d] cores %d, load %s: %d of %d pictures encoded (%ld dropped by its queue), %.2f ms "
              "CPU/frame offered, whole process, peak RSS %.0f MB\n",
              row.name.c_str(), size.c_str(), round, row.cores, load.c_str(), row.frames, seconds * kFps,
              row.encoderDropped, row.cpuMs, row.peakMb);
  *out = row;
  return true;
}

double ratio(double a, const Row* base) { return base && base->cpuMs > 0 ? a / base->cpuMs : NAN; }

double spread(const std::vector<double>& v) {
  return v.empty() ? NAN : *std::max_element(v.begin(), v.end()) - *std::min_element(v.begin(), v.end());
}

// The microphone's stall planted in an engine push, by round: 100 ms, 200 ms, none, and again.
// The device has one stall a run; a push without one shows whether a loaded run loses sound.
int stallFor(int round) {
  static const int kStalls[] = {100, 200, 0};
  return kStalls[(std::max(round, 1) - 1) % 3];
}

// What the engine's sound lost by its stages' own counters and the packets counted, against the
// holes each file's stamps show, within kPlacementMs: a hole the losses do not account for is a
// step with nothing lost. The MP4 places each sound frame where nginx's copy has it, within
// kPlacementMs. A planted stall must show in both files as a hole of its length (within
// kPlacementMs), and the sound stay with the pictures in both (A/V offset within one AAC frame).
std::string soundVerdict(const Row& r) {
  if (r.micDroppedMs < 0) return "sound: the engine's counters are missing";
  const double frameMs = 1024 * 1000.0 / kSampleRate;
  // Lost before the writers (both files lack it), by the push's writer, and on the way to nginx.
  const double stagesMs = r.micDroppedMs + r.mixerDroppedMs + r.encoderDroppedAudioMs;
  const double notReceivedMs =
      r.sentFrames >= 0 ? std::max(0.0, double(r.sentFrames - r.audio.packets)) * frameMs : 0.0;
  const double pushLostMs = stagesMs + r.writerDroppedMs + notReceivedMs;
  const double nginxStepMs = r.audio.missingMs - pushLostMs, fileStepMs = r.mp4Audio.missingMs - stagesMs;
  char text[900];
  int n = std::snprintf(text, sizeof text,
                        "sound lost by the counters %.0f ms (stages %.0f, push writer %.0f, not received %.0f); "
                        "holes at nginx %.0f ms, in the MP4 %.0f ms; %s",
                        pushLostMs, stagesMs, r.writerDroppedMs, notReceivedMs, r.audio.missingMs,
                        r.mp4Audio.missingMs,
                        std::fabs(nginxStepMs) <= kPlacementMs && std::fabs(fileStepMs) <= kPlacementMs
                            ? "every hole a loss"
                            : "STEPS WITHOUT LOSS");
  if (n > 0 && size_t(n) < sizeof text)
    n += std::snprintf(text + n, sizeof text - size_t(n), "\n    %s", placementText(r.mp4Placement).c_str());
  if (r.stallMs > 0 && n > 0 && size_t(n) < sizeof text) {
    const bool holes = std::fabs(r.audio.missingMs - r.stallMs) <= kPlacementMs &&
                       std::fabs(r.mp4Audio.missingMs - r.stallMs) <= kPlacementMs &&
                       r.mp4Placement.worstMs <= kPlacementMs;
    const bool together = std::fabs(r.avOffset) <= frameMs && std::fabs(r.mp4AvOffset) <= frameMs;
    std::snprintf(text + n, sizeof text - size_t(n),
                  "\n    microphone stall %d ms (dropped %.0f): %s; A/V offset nginx %.1f ms (spread %.1f), MP4 %.1f ms "
                  "(spread %.1f): %s",
                  r.stallMs, r.micDroppedMs, holes ? "a hole of its length in both files" : "NOT a hole of its length",
                  r.avOffset, r.avSpread, r.mp4AvOffset, r.mp4AvSpread,
                  together ? "within one audio frame" : "NOT within one audio frame");
  } else if (n > 0 && size_t(n) < sizeof text) {
    std::snprintf(text + n, sizeof text - size_t(n), "; A/V offset nginx %.1f ms (spread %.1f), MP4 %.1f ms (spread %.1f)",
                  r.avOffset, r.avSpread, r.mp4AvOffset, r.mp4AvSpread);
  }
  return text;
}

// The A/V offset in ms (positive: sound late), one per beep. The stream's clock is put on the
// graph's by the flashes, after a first guess (so no flash is matched a second off) from the
// stream's pictures matched to the encoder's by their sizes. The stream's first picture is no
// guess for a file that began later than the chain's first picture (a recording opened a second
// into the push): its flashes were then matched a second off, and the offset read a second out.
// Only when no pictures match (the encoder's list is missing) does the first picture serve. Each
// beep's length says which second's beep it is, so the second it was recorded in is known, not
// guessed as the nearest. `byFirstPicture` takes the first picture's guess in any case (to show
// what that anchor would have read).
std::vector<double> avOffsets(const Recorded& rec, const nlohmann::json& child, bool byFirstPicture = false) {
  std::vector<double> offsets;
  auto number = [&](const char* key) { return child[key].is_number() ? child[key].get<double>() : NAN; };
  const double firstPicture = number("first_picture_ms"), micStartMs = number("mic_start_ms");
  const double videoDelayMs = number("video_stamp_delay_ms");
  std::vector<zvbench::EncodedPicture> encoded;
  if (child["encoded_pictures"].is_array())
    for (const auto& p : child["encoded_pictures"])
      if (p.is_array() && p.size() == 2 && p[0].is_number() && p[1].is_number())
        encoded.push_back({p[0].get<double>(), p[1].get<long>()});
  const double matched = byFirstPicture ? NAN : zvbench::matchedClockShiftMs(rec.pictures, encoded);
  const double guess = std::isfinite(matched) ? matched : rec.firstPts * 1000.0 - firstPicture;
  if (std::isnan(guess) || std::isnan(micStartMs)) return offsets;
  std::vector<double> shifts;
  const auto graphFlashes = child["flash_ts_ms"].get<std::vector<double>>();
  for (double p : rec.flashPts) {
    double best = NAN;
    for (double t : graphFlashes)
      if (std::isnan(best) || std::fabs(p * 1000.0 - guess - t) < std::fabs(best - guess)) best = p * 1000.0 - t;
    if (!std::isnan(best) && std::fabs(best - guess) < 500) shifts.push_back(best);
  }
  const double shiftMs = shifts.empty() ? guess : median(shifts);
  offsets = zvbench::beepOffsets(rec.beeps, micStartMs, shiftMs, kBeepMs, kBeepCycle);
  for (double& o : offsets) o -= videoDelayMs;
  return offsets;
}

// Copies a push's recordings (nginx's and the MP4) and the child's report into a folder beside
// this executable (the run's own folder goes at its end); the line that says where.
std::string keepRecordings(const std::string& stream, const std::string& flv, const std::string& mp4,
                    const std::string& childReport) {
  namespace fs = std::filesystem;
  const fs::path kept = fs::path(selfPath()).parent_path() / "engine_bench_kept";
  std::error_code ec;
  fs::create_directories(kept, ec);
  std::string where;
  for (const auto& [from, name] : {std::pair{flv, stream + ".flv"}, std::pair{mp4, stream + ".mp4"}}) {
    if (from.empty()) continue;
    std::error_code copied;
    fs::copy_file(from, kept / name, fs::copy_options::overwrite_existing, copied);
    if (!copied) where += " " + (kept / name).string();
  }
  std::ofstream(kept / (stream + ".json")) << childReport;
  return "A/V offset beyond one audio frame: kept" + (where.empty() ? " nothing (the copies failed)" : where) +
         " and the child's report " + (kept / (stream + ".json")).string();
}

// One push of the engine, with the microphone's stall of its round; false (and why on stderr)
// when it failed. Its ratios are set once the floor and the CLI runs of its round are in.
bool runEngine(int width, int height, bool beauty, int cpus, int round, Row* out) {
  const int seconds = runSeconds();
  const std::string size = sizeName(width, height);
  const std::string frames = framesFile(workDir().path(), width, height);
  if (frames.empty()) return false;
  {
    const std::string stream =
        "engine" + size + (beauty ? "b" : "") + "_" + std::to_string(cpus) + "_" + std::to_string(round);
    const std::string load = loadAverage();
    const std::string home = workDir().path() + "/home_" + stream;
    const int stall = stallFor(round);
    // Its frames come through its standard input, as the CLI's do, in order and as fast as it
    // takes them (its camera keeps the pace); the frames a camera slips are read past.
    const auto run = runProcess({selfPath(), "--engine-child", std::to_string(width), std::to_string(height),
                                 beauty ? "1" : "0", std::to_string(seconds), nginx().url(stream), "-", "",
                                 std::to_string(stall)},
                                cpus, seconds + 90,
                                [&](int fd) {
                                  int unused = 0;
                                  feedFrames(fd, frames, width, height, (seconds + 90) * kFps, false, &unused);
                                },
                                home);
    nlohmann::json child = nlohmann::json::parse(run.out, nullptr, false);
    if (run.status != 0 || child.is_discarded()) {
      std::fprintf(stderr, "engine_bench: engine child failed (%d): %s\n", run.status, run.err.c_str());
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    auto rec = analyse(nginx().recordDir() + "/" + stream + ".flv");
    auto number = [&](const char* key) { return child[key].is_number() ? child[key].get<double>() : NAN; };
    std::string name = engineName(beauty);
    if (const char* filters = std::getenv("ZV_ENGINE_BENCH_FILTERS")) name += std::string(" [") + filters + "]";
    Row row = pushRow(name, size, cpus, load, rec, run);
    row.engine = true;
    row.beauty = beauty;
    row.round = round;
    const int n = offeredFrames();
    double encode = 0;
    for (auto& [g, cpu] : child["groups"].items())
      if (g.rfind("encode:", 0) == 0) encode += cpu.get<double>();
    row.encodeMuxMs = encode * 1000.0 / n;
    row.latencyGpu = number("latency_gpu_ms_median");
    row.latencyEncoded = number("latency_encoded_ms_median");
    row.latencySocket = number("latency_socket_ms_median");
    row.latencySocketP95 = number("latency_socket_ms_p95");
    row.latencySocketMax = number("latency_socket_ms_max");
    row.latencySamples = static_cast<long>(number("latency_socket_ms_samples"));
    row.latencyExpected = static_cast<long>(number("latency_socket_expected"));
    row.cameraProduced = static_cast<long>(number("camera_produced"));
    row.cameraSlipped = static_cast<long>(number("camera_slipped"));
    row.chainDropped = static_cast<long>(number("chain_dropped"));
    row.encoderDropped = static_cast<long>(number("encoder_dropped"));
    row.previewDrawn = static_cast<long>(number("preview_drawn"));
    row.encoderBitrate = static_cast<int>(number("encoder_bitrate"));
    // The MP4 is read as nginx's recording is: its sound's holes, and its beeps set against its
    // pictures' flashes.
    Recorded file;
    const std::string mp4 = child["mp4"].is_string() ? child["mp4"].get<std::string>() : std::string();
    if (!mp4.empty()) {
      file = analyse(mp4);
      row.mp4Audio = file.audio;
      row.mp4Placement = mp4Placement(nginx().recordDir() + "/" + stream + ".flv", mp4);
    }
    const auto offsets = avOffsets(rec, child);
    row.avSpread = spread(offsets);
    row.avOffset = median(offsets);
    const auto fileOffsets = avOffsets(file, child);
    row.mp4AvSpread = spread(fileOffsets);
    row.mp4AvOffset = median(fileOffsets);
    // A push whose sound is off its pictures by more than an audio frame in either copy keeps
    // both copies and what the child measured, for a look at the files themselves.
    const double frameMs = 1024 * 1000.0 / kSampleRate;
    std::string kept;
    if (std::fabs(row.avOffset) > frameMs || std::fabs(row.mp4AvOffset) > frameMs)
      kept = keepRecordings(stream, nginx().recordDir() + "/" + stream + ".flv", mp4, run.out);
    std::filesystem::remove_all(home);
    row.stallMs = stall;
    const auto& audio = child["audio"];
    auto audioMs = [&](const char* key) {
      return audio.is_object() && audio[key].is_number() ? audio[key].get<double>() * 1000.0 / kSampleRate : -1.0;
    };
    row.micDroppedMs = audioMs("mic_dropped");
    row.mixerDroppedMs = audioMs("mixer_dropped");
    row.encoderDroppedAudioMs = audioMs("encoder_dropped");
    row.writerDroppedMs = audioMs("writer_dropped");
    row.sentHoles = audio.is_object() && audio["gaps"].is_number() ? audio["gaps"].get<long>() : -1;
    row.sentFrames = audio.is_object() && audio["sent"].is_number() ? audio["sent"].get<long>() : -1;
    gRows.push_back(row);
    std::printf("[%s %s #%d] cores %d, load %s: %d frames at nginx of %d s x %d, %d gaps over %.0f ms (max %.0f ms), %.1f "
                "fps; dropped: camera slipped %ld (of %ld taken), chain %ld, encoder queue %ld; %.2f ms CPU/frame offered whole, "
                "%.2f encode+mux, peak RSS %.0f MB; latency camera->chain out %.1f ms, ->encoded "
                "%.1f ms, ->socket median %.1f p95 %.1f max %.1f ms (%ld of %ld pictures seen); A/V offset %.1f ms (%zu "
                "beeps, spread %.1f); %.0f kbit/s (video %.0f, encoder asked %d); preview frames drawn %ld (no view "
                "shows it)\n",
                row.name.c_str(), size.c_str(), round, row.cores, load.c_str(), row.frames, seconds, kFps, row.gaps,
                kGapSeconds * 1000, row.maxGapMs, row.fps, row.cameraSlipped, row.cameraProduced, row.chainDropped,
                row.encoderDropped, row.cpuMs, row.encodeMuxMs, row.peakMb, row.latencyGpu,
                row.latencyEncoded, row.latencySocket, row.latencySocketP95, row.latencySocketMax, row.latencySamples,
                row.latencyExpected, row.avOffset, offsets.size(), row.avSpread, row.kbps, row.videoKbps,
                row.encoderBitrate, row.previewDrawn);
    std::printf("    sound at nginx: %s; in the MP4: %s; the engine's counters: %ld holes sent (%ld AAC frames, "
                "longest %ld ms), dropped (ms of sound) microphone %.0f, mixer %.0f, encoder %.0f, writer %.0f%s\n",
                audioText(row.audio).c_str(), row.mp4Audio.packets ? audioText(row.mp4Audio).c_str() : "none",
                row.sentHoles, audio.is_object() ? audio.value("gap_frames", -1L) : -1L,
                audio.is_object() ? audio.value("longest_gap_ms", -1L) : -1L, row.micDroppedMs, row.mixerDroppedMs,
                row.encoderDroppedAudioMs, row.writerDroppedMs,
                row.hole() ? "  <- a run with a hole in its sound: its A/V offset is timed by the stamps received"
                           : "");
    std::printf("    %s\n", soundVerdict(row).c_str());
    if (!kept.empty()) std::printf("    %s\n", kept.c_str());
    // Where the first picture's anchor reads another offset than the matched pictures, the
    // recording did not begin with the chain's first picture.
    for (const auto& [copy, recording, measured] :
         {std::tuple{"nginx", &rec, row.avOffset}, std::tuple{"MP4", &file, row.mp4AvOffset}}) {
      const double byFirst = median(avOffsets(*recording, child, true));
      if (std::isfinite(byFirst) && std::isfinite(measured) && std::fabs(byFirst - measured) > frameMs)
        std::printf("    %s: anchored by its first picture its A/V offset would read %.1f ms, not %.1f ms\n", copy,
                    byFirst, measured);
    }
    if (const long foreign = static_cast<long>(number("camera_foreign_size")); foreign > 0)
      std::printf("    the camera took %ld frames of another size than the content: those are its own pattern\n",
                  foreign);
    if (child.value("tap_late", false) && offsets.empty())
      std::printf("    A/V offset not measured: pictures went out before the bench's tap was on the chain\n");
    for (auto& [g, cpu] : child["groups"].items())
      std::printf("    %-44s %7.2f ms/frame\n", g.c_str(), cpu.get<double>() * 1000.0 / n);
    *out = row;
  }
  return true;
}

int rounds() {
  const char* s = std::getenv("ZV_ENGINE_BENCH_ROUNDS");
  const int v = s ? std::atoi(s) : 3;
  return v > 0 ? v : 3;
}

// The ratios of the engine's runs of one size, core count and beauty setting to the floor run
// (or, with `cli`, the CLI run) paired with each.
std::vector<double> pairRatios(const std::string& size, int cores, bool beauty, bool cli = false) {
  std::vector<double> ratios;
  for (const auto& r : gRows) {
    const double x = cli ? r.xCli() : r.xFloor();
    if (r.engine && r.size == size && r.cores == cores && r.beauty == beauty && !std::isnan(x)) ratios.push_back(x);
  }
  return ratios;
}

// The CLI, the floor and the engine in turn, `rounds` times, the order turned each round: both
// peers move between runs of the same pictures on a shared machine, so each engine run is set
// against the floor and the CLI runs of its round (the same frames; with the smoothing filter for
// beauty on), and the medians of those ratios are the figures. args: width, height, beauty, cpus, whether to run the peers at all.
void BM_EnginePush(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  const bool beauty = state.range(2) != 0;
  const int cpus = static_cast<int>(state.range(3));
  const bool paired = state.range(4) != 0;
  const std::string size = sizeName(width, height);
  if (framesFile(workDir().path(), width, height).empty()) return skip(state, "the camera's pictures could not be made");
  if (paired && enginePictures(width, height, beauty).empty()) return skip(state, "no pictures of the engine's to encode");
  for (auto _ : state) {
    const auto start = Clock::now();
    const int n = paired ? rounds() : 1;
    for (int i = 1; i <= n; ++i) {
      Row floor, engine, cli;
      bool haveCli = false, haveFloor = false, haveEngine = false, failed = false;
      // The order turns each round (CLI, floor, engine; floor, engine, CLI; engine, CLI, floor):
      // none of the three always runs first, or just after another, on a machine whose load moves.
      for (int k = 0; k < 3 && !failed; ++k) {
        switch ((i - 1 + k) % 3) {
          case 0:
            haveCli = paired && runCli(width, height, beauty ? 1 : 0, cpus, i,
                                       std::to_string(bitrateFor(width, height)), &cli);
            break;
          case 1:
            haveFloor = paired && runFloor(width, height, beauty, cpus, i, &floor);
            if (paired && !haveFloor) {
              state.SkipWithError("x264 child failed");
              failed = true;
            }
            break;
          default:
            haveEngine = runEngine(width, height, beauty, cpus, i, &engine);
            if (!haveEngine) {
              state.SkipWithError("engine child failed");
              failed = true;
            }
        }
      }
      if (failed) break;
      // Each engine run against the floor and the CLI runs of its own round.
      for (auto& r : gRows)
        if (r.engine && r.size == size && r.cores == engine.cores && r.beauty == beauty && r.round == i) {
          r.floorMs = haveFloor ? floor.cpuMs : NAN;
          r.cliMs = haveCli ? cli.cpuMs : NAN;
          engine = r;
        }
      if (haveFloor)
        std::printf("  round %d of %d (%s, %d cores, beauty %s): cli %.2f ms (load %s), floor %.2f ms (load %s), engine "
                    "%.2f ms (load %s): %.2fx the floor, %.2fx the cli\n",
                    i, n, size.c_str(), engine.cores, beauty ? "on" : "off", cli.cpuMs, cli.load.c_str(), floor.cpuMs,
                    floor.load.c_str(), engine.cpuMs, engine.load.c_str(), engine.xFloor(), engine.xCli());
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    const auto ratios = pairRatios(size, coresFor(cpus), beauty);
    if (!ratios.empty()) {
      std::printf("  median of %zu pairs: %.2fx the floor (load now %s)\n", ratios.size(), median(ratios),
                  loadAverage().c_str());
      state.counters["x_floor_median"] = median(ratios);
    }
    const auto cliRatios = pairRatios(size, coresFor(cpus), beauty, true);
    if (!cliRatios.empty()) {
      std::printf("  median of %zu pairs: %.2fx the cli (%s)\n", cliRatios.size(), median(cliRatios),
                  beauty ? "smoothing" : "same frames");
      state.counters["x_cli_median"] = median(cliRatios);
    }
    state.counters["cores"] = coresFor(cpus);
  }
}


// How much the beauty filter smooths, on the pictures themselves: the camera's, the engine's
// chain output with the filter off and on, and the CLI's smoothing filter; and whether the chain
// hands the camera's picture on unchanged.
void printPictureFacts(int width, int height) {
  const std::string camera = readAll(framesFile(workDir().path(), width, height));
  const std::string off = readAll(enginePictures(width, height, false));
  const std::string on = readAll(enginePictures(width, height, true));
  auto smoothed = zvtest::runCommand({"ffmpeg", "-nostdin", "-v", "error", "-f", "rawvideo", "-pix_fmt", "nv12", "-s",
                                      sizeName(width, height), "-i", framesFile(workDir().path(), width, height),
                                      "-vf", kSmoothing, "-pix_fmt", "nv12", "-f", "rawvideo", "-"},
                                     120);
  std::printf("\nMean luma step (mean |Y(x+1) - Y(x)|) at %s: camera %.3f, engine beauty off %.3f, engine beauty on "
              "%.3f, cli smoothing %.3f\n",
              sizeName(width, height).c_str(), meanLumaStep(camera, width, height), meanLumaStep(off, width, height),
              meanLumaStep(on, width, height), meanLumaStep(smoothed.out, width, height));
  const size_t frameBytes = static_cast<size_t>(width) * height * 3 / 2;
  if (off.size() >= frameBytes * 6)
    std::printf("The engine's beauty-off pictures against the camera's: mean |dY| %.3f to the nearest frame (0: handed "
                "on unchanged)\n",
                closestFrameDifference(camera, off.data() + frameBytes * 5, width, height));
}

void printTable() {
  std::printf("\nSide by side (CPU per frame offered, every side alike; each engine run against x264 "
              "alone on the engine's pictures of the same beauty setting run in its round; xcli against the CLI "
              "run of its round, on the same frames for beauty off and smoothing for beauty on; xrate against the "
              "CLI at the engine's video rate; audio: packets and holes at nginx and in the MP4, and the engine's "
              "sound dropped by microphone/mixer/encoder/writer in ms):\n");
  std::printf("%-34s %3s %-8s %5s %-17s %6s %5s %6s %7s %6s %6s %6s %6s %7s %7s %7s %7s %15s %7s %11s %11s %15s\n",
              "run", "#", "size", "cores", "load", "frames", "gaps", "maxgap", "cpu ms", "xfloor", "xcli", "xrate",
              "enc ms", "peakMB", "videokb", "sock ms", "sockmax", "drop cam/ch/enc", "A/V ms", "aud/holes", "mp4/holes",
              "aud drop ms");
  for (const auto& r : gRows) {
    const Row* rate = find(r.size, r.cores, kPeerNames[2]);
    char drops[48] = "-", audioDrops[64] = "-", nginxAudio[32] = "-", mp4Audio[32] = "-";
    if (r.engine) {
      std::snprintf(drops, sizeof drops, "%ld/%ld/%ld", r.cameraSlipped, r.chainDropped, r.encoderDropped);
      std::snprintf(audioDrops, sizeof audioDrops, "%.0f/%.0f/%.0f/%.0f", r.micDroppedMs, r.mixerDroppedMs,
                    r.encoderDroppedAudioMs, r.writerDroppedMs);
    }
    if (r.audio.packets) std::snprintf(nginxAudio, sizeof nginxAudio, "%d/%d", r.audio.packets, r.audio.gaps);
    if (r.mp4Audio.packets) std::snprintf(mp4Audio, sizeof mp4Audio, "%d/%d", r.mp4Audio.packets, r.mp4Audio.gaps);
    std::printf(
        "%-34s %3d %-8s %5d %-17s %6d %5d %6.0f %7.2f %6.2f %6.2f %6.2f %6.2f %7.0f %7.0f %7.1f %7.1f %15s %7.1f %11s "
        "%11s %15s%s\n",
        r.name.c_str(), r.round, r.size.c_str(), r.cores, r.load.c_str(), r.frames, r.gaps, r.maxGapMs, r.cpuMs,
        r.engine ? r.xFloor() : NAN, r.engine ? r.xCli() : NAN, r.engine ? ratio(r.cpuMs, rate) : NAN, r.encodeMuxMs,
        r.peakMb, r.videoKbps, r.latencySocket, r.latencySocketMax, drops, r.avOffset, nginxAudio, mp4Audio, audioDrops,
        r.hole() ? " HOLE" : "");
  }
  // The targets, each with its load: a figure taken on a loaded machine is no verdict.
  std::printf("\nTargets (engine <= 1.3x x264 alone beauty off, <= 1.5x beauty on, the median of the pairs; 720p beauty "
              "on at 2 cores: >= 599 of 600 frames at nginx, no gap over 50 ms, every run); where the load is above the "
              "machine's cores, an indication, not a verdict:\n");
  std::vector<std::pair<int, bool>> groups;
  for (const auto& r : gRows)
    if (r.engine && r.size == "1280x720" &&
        std::find(groups.begin(), groups.end(), std::make_pair(r.cores, r.beauty)) == groups.end())
      groups.emplace_back(r.cores, r.beauty);
  for (const auto& [cores, beauty] : groups) {
    const auto ratios = pairRatios("1280x720", cores, beauty);
    const auto cliRatios = pairRatios("1280x720", cores, beauty, true);
    const double x = median(ratios);
    const double bound = beauty ? 1.5 : 1.3;
    std::printf("  %-20s %d cores: median %.2fx the floor of %zu pairs (target <= %.1fx: %s); pairs:", engineName(beauty),
                cores, x, ratios.size(), bound, std::isnan(x) ? "no floor" : x <= bound ? "within" : "over");
    bool allWithin = true;
    std::string runs;
    for (const auto& r : gRows) {
      if (!r.engine || r.size != "1280x720" || r.cores != cores || r.beauty != beauty) continue;
      std::printf(" %.2fx (floor %.2f ms, load %s)", r.xFloor(), r.floorMs, r.load.c_str());
      const bool within = r.frames >= runSeconds() * kFps - 1 && r.maxGapMs <= 50.0 + 1e-6;
      allWithin = allWithin && within;
      char text[96];
      std::snprintf(text, sizeof text, " %d frames, max gap %.0f ms;", r.frames, r.maxGapMs);
      runs += text;
    }
    if (beauty && cores == 2) std::printf("\n    at nginx:%s (%s)", runs.c_str(), allWithin ? "within" : "short");
    std::printf("\n    against the CLI (%s): median %.2fx of %zu pairs\n", beauty ? "smoothing" : "same frames",
                median(cliRatios), cliRatios.size());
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
  if (argc == 10 && std::string(argv[1]) == "--engine-child")
    return engineChild(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]) != 0, std::atoi(argv[5]), argv[6],
                       argv[7], argv[8], std::atoi(argv[9]));
  if (argc == 7 && std::string(argv[1]) == "--x264-child")
    return floorChild(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]), argv[6]);
  signal(SIGPIPE, SIG_IGN);
  auto add = [](const char* name, void (*fn)(benchmark::State&), std::vector<int64_t> args) {
    benchmark::RegisterBenchmark(name, fn)->Args(args)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
  };
  // Per core count, everything pinned alike: the CLI, the floor and the engine in turn, then the
  // CLI held to the engine's video rate.
  for (int cpus : pinnedCores()) {
    for (int beauty : {0, 1}) add("BM_EnginePush", BM_EnginePush, {1280, 720, beauty, cpus, 1});
    add("BM_FfmpegCliPush", BM_FfmpegCliPush, {1280, 720, 2, cpus});
  }
  add("BM_FfmpegCliPush", BM_FfmpegCliPush, {640, 480, 0, 0});
  for (int beauty : {0, 1}) add("BM_EnginePush", BM_EnginePush, {640, 480, beauty, 0, 0});
  benchmark::Initialize(&argc, argv);
  std::printf("cores: %d, load %s, %d s per push, %d rounds of the CLI, the floor and the engine\n", machineCores(),
              loadAverage().c_str(), runSeconds(), rounds());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  printPictureFacts(1280, 720);
  printTable();
  nginx().stop();
  return 0;
}
