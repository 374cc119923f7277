// Encoding cost of the media layer against its peers, in one run:
// - H.264: CPU per frame of the compression session (x264 through our session, including the
//   picture copy and the hand-over to its thread) against the ffmpeg CLI with libx264 at the
//   same settings on the same raw frames (the CLI's CPU from getrusage of the child).
// - AAC: frames per second of the AAC graph encoder on one core, as a multiple of real time.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "engine/graph/aac_encode.h"
#include "platform/media/h264_compression_session.h"
#include "platform/media/microphone.h"

using namespace platform::media;

namespace {

struct Size {
  int w, h, bitrate, frames;
};
const Size kSizes[] = {{640, 480, 800000, 250}, {1280, 720, 1500000, 150}};
constexpr int kFps = 25;

double cpuSeconds(int who) {
  rusage ru{};
  getrusage(who, &ru);
  return ru.ru_utime.tv_sec + ru.ru_utime.tv_usec * 1e-6 + ru.ru_stime.tv_sec + ru.ru_stime.tv_usec * 1e-6;
}

// A moving picture with texture, so the encoder has real work.
void drawFrame(PixelBuffer& pic, int n) {
  for (int y = 0; y < pic.height(); ++y) {
    uint8_t* row = pic.planeData(0) + y * pic.bytesPerRow(0);
    for (int x = 0; x < pic.width(); ++x) {
      double v = 128 + 60 * std::sin((x + 3 * n) * 0.05) * std::cos((y - 2 * n) * 0.04) + ((x * 7 + y * 13 + n) & 15);
      bool box = std::abs(x - (n * 5) % pic.width()) < 40 && std::abs(y - pic.height() / 2) < 40;
      row[x] = box ? 235 : static_cast<uint8_t>(std::clamp(v, 16.0, 235.0));
    }
  }
  for (int y = 0; y < pic.planeHeight(1); ++y) {
    uint8_t* row = pic.planeData(1) + y * pic.bytesPerRow(1);
    for (int x = 0; x < pic.planeWidth(1); ++x) {
      row[2 * x] = static_cast<uint8_t>(128 + 40 * std::sin((x + n) * 0.1));
      row[2 * x + 1] = static_cast<uint8_t>(128 + 40 * std::cos((y + n) * 0.1));
    }
  }
}

struct Frames {
  std::vector<PixelBufferRef> pictures;
  std::string rawPath;
};

const Frames& framesFor(const Size& s) {
  static std::map<int, Frames> cache;
  auto it = cache.find(s.w);
  if (it != cache.end()) return it->second;
  Frames f;
  auto dir = std::filesystem::temp_directory_path() / ("zv_media_bench_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  f.rawPath = (dir / ("frames_" + std::to_string(s.w) + "x" + std::to_string(s.h) + ".nv12")).string();
  std::ofstream raw(f.rawPath, std::ios::binary);
  for (int n = 0; n < s.frames; ++n) {
    auto pic = PixelBuffer::create(s.w, s.h, PixelFormat::NV12VideoRange);
    drawFrame(*pic, n);
    for (int p = 0; p < 2; ++p)
      for (int y = 0; y < pic->planeHeight(p); ++y)
        raw.write(reinterpret_cast<const char*>(pic->planeData(p) + y * pic->bytesPerRow(p)), s.w);
    f.pictures.push_back(pic);
  }
  return cache.emplace(s.w, std::move(f)).first->second;
}

std::map<std::string, double> gResults;  // ms of CPU per frame, by "ours/WxH" and "cli/WxH"

std::string key(const char* who, const Size& s) {
  return std::string(who) + "/" + std::to_string(s.w) + "x" + std::to_string(s.h);
}

// One pass of all frames through a new session; CPU seconds of the whole process.
double sessionPass(const Size& s, const Frames& frames, size_t& bytes) {
  {
    std::mutex m;
    std::condition_variable cv;
    int out = 0;
    auto session = H264CompressionSession::create(s.w, s.h, [&](int status, SampleBufferRef sample) {
      std::lock_guard<std::mutex> l(m);
      if (status == 0 && sample) bytes += sample->size();
      ++out;
      cv.notify_all();
    });
    session->applyConfig(H264SessionConfig::live(s.w, s.h, kFps, s.bitrate));
    const double before = cpuSeconds(RUSAGE_SELF);
    session->prepareToEncodeFrames();
    for (int n = 0; n < s.frames; ++n) {
      // Real time: at most a few frames ahead of the encoder, as a camera would be.
      std::unique_lock<std::mutex> l(m);
      cv.wait(l, [&] { return n - out < 4; });
      l.unlock();
      session->encodeFrame(frames.pictures[n], MediaTime::make(n, kFps), MediaTime::make(1, kFps));
    }
    session->completeFrames();
    session->invalidate();
    return cpuSeconds(RUSAGE_SELF) - before;
  }
}

// One run of the ffmpeg CLI on the same frames; the child's CPU seconds, or -1.
double cliPass(const Size& s, const Frames& frames) {
  const std::string kbps = std::to_string(s.bitrate / 1000) + "k";
  const std::string size = std::to_string(s.w) + "x" + std::to_string(s.h);
  {
    pid_t pid = fork();
    if (pid == 0) {
      int devnull = ::open("/dev/null", O_WRONLY);
      dup2(devnull, 1);
      dup2(devnull, 2);
      // The session's x264 settings: veryfast + zero latency, one thread, key frame every 50
      // without scene cuts, High 5.2, CABAC, average bitrate with a one-second cap.
      execlp("ffmpeg", "ffmpeg", "-nostdin", "-hide_banner", "-f", "rawvideo", "-pix_fmt", "nv12", "-s",
             size.c_str(), "-r", "25", "-i", frames.rawPath.c_str(), "-c:v", "libx264", "-preset", "veryfast",
             "-tune", "zerolatency", "-threads", "1", "-profile:v", "high", "-level", "5.2", "-coder", "1",
             "-g", "50", "-keyint_min", "50", "-sc_threshold", "0", "-bf", "0", "-b:v", kbps.c_str(), "-maxrate",
             kbps.c_str(), "-bufsize", kbps.c_str(), "-pix_fmt", "nv12", "-f", "null", "-", (char*)nullptr);
      _exit(127);
    }
    int status = 0;
    rusage ru{};
    wait4(pid, &status, 0, &ru);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return ru.ru_utime.tv_sec + ru.ru_utime.tv_usec * 1e-6 + ru.ru_stime.tv_sec + ru.ru_stime.tv_usec * 1e-6;
  }
}

// Our session and the CLI take turns, so both see the same machine load; each side's best pass
// counts (the machine is shared and noisy).
void BM_H264EncodeVsFfmpegCli(benchmark::State& state) {
  const Size& s = kSizes[state.range(0)];
  const Frames& frames = framesFor(s);
  double bestOurs = 1e9, bestCli = 1e9;
  size_t bytes = 0;
  int passes = 0;
  for (auto _ : state) {
    bestOurs = std::min(bestOurs, sessionPass(s, frames, bytes));
    const double cli = cliPass(s, frames);
    if (cli < 0) {
      state.SkipWithError("ffmpeg failed");
      return;
    }
    bestCli = std::min(bestCli, cli);
    ++passes;
  }
  const double ours = bestOurs * 1000.0 / s.frames, cli = bestCli * 1000.0 / s.frames;
  gResults[key("ours", s)] = ours;
  gResults[key("cli", s)] = cli;
  state.counters["ours_cpu_ms_per_frame"] = ours;
  state.counters["cli_cpu_ms_per_frame"] = cli;
  state.counters["ratio"] = ours / cli;
  state.counters["kbit_per_s"] = bytes * 8.0 / (double(passes) * s.frames / kFps) / 1000.0;
  state.SetLabel(std::to_string(s.w) + "x" + std::to_string(s.h));
}

void BM_AacEncode(benchmark::State& state) {
  avgraph::iOS::AACEncode enc(44100, 2);
  // Ten seconds of the synthetic microphone's sound (tone and beeps), played in a loop.
  SyntheticMicrophone mic(44100, 2, SyntheticMicrophone::Options{});
  const int windows = 430;
  std::vector<int16_t> pcm(size_t(windows) * 2048);
  for (size_t i = 0; i < pcm.size() / 2; ++i) pcm[2 * i] = pcm[2 * i + 1] = mic.sampleAt(int64_t(i));
  avgraph::AudioBufferMetadata md(0.0, 44100, 16, 2, false, {});
  int64_t frames = 0;
  for (auto _ : state) {
    enc.deliverBuffer(reinterpret_cast<const uint8_t*>(pcm.data() + (frames % windows) * 2048), 4096, md);
    ++frames;
  }
  state.counters["frames_per_s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
  state.counters["x_real_time"] =
      benchmark::Counter(double(frames) * 1024 / 44100, benchmark::Counter::kIsRate);
  gResults["aac_frames"] = double(frames);
}

}  // namespace

BENCHMARK(BM_H264EncodeVsFfmpegCli)->DenseRange(0, 1)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AacEncode)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\nH.264 encode CPU per frame, ours / ffmpeg CLI (target <= 1.05):\n");
  for (const Size& s : kSizes) {
    auto o = gResults.find(key("ours", s)), c = gResults.find(key("cli", s));
    if (o == gResults.end() || c == gResults.end() || c->second <= 0) continue;
    std::printf("  %dx%d: %.2f ms / %.2f ms = %.3f\n", s.w, s.h, o->second, c->second, o->second / c->second);
  }
  std::error_code ec;
  std::filesystem::remove_all(std::filesystem::temp_directory_path() / ("zv_media_bench_" + std::to_string(getpid())), ec);
  return 0;
}
