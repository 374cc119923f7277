// The stream's GPU path on this machine's llvmpipe: camera conversion, crop and scale, optional
// skin smoothing, watermark and read-back into the pixel buffer, per frame; against the ffmpeg
// CLI doing similar work on the CPU (crop, scale, a smoothing filter, overlay) on the same frames.
// Both report frames per second and process CPU milliseconds per frame. The chain ends in NV12,
// what the encoder takes: packed on the GPU (nv12:1), or read back as BGRA and converted with
// libswscale on the same thread (nv12:0), so the two ways are compared whole.
//
// llvmpipe takes its number of rasterizer threads from LP_NUM_THREADS when the process starts,
// so the one-core figures come from a separate run:
//   LP_NUM_THREADS=1 gpu_bench --benchmark_filter=GpuChain --benchmark_repetitions=5
// (the "lp_threads" counter says which one ran; 0 means llvmpipe's default, one per core).
// On a shared machine the per-run figures vary by 10 % or more: compare the "min" rows.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>
#include <string>

#include "engine/gpu/glaze_beauty_filter.h"
#include "engine/gpu/glaze_buffer_output.h"
#include "engine/gpu/glaze_logo_filter.h"
#include "engine/gpu/glaze_transforms_filter.h"
#include "engine/gpu/glaze_video_camera.h"
#include "platform/base/settings.h"
#include "platform/media/camera_pattern.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace {

using platform::gl::Size;
using platform::media::MediaTime;
using platform::media::PixelBuffer;
using platform::media::PixelFormat;

constexpr int kFrames = 8;  // distinct input frames, cycled

// The synthetic camera's picture with some noise, so smoothing has work to do.
std::vector<std::shared_ptr<PixelBuffer>> makeFrames(int w, int h) {
  std::vector<std::shared_ptr<PixelBuffer>> frames;
  std::mt19937 random(1);
  for (int i = 0; i < kFrames; ++i) {
    auto frame = PixelBuffer::create(w, h, PixelFormat::NV12FullRange);
    platform::media::drawCameraTestPattern(*frame, false, uint64_t(i + 1), 30);
    for (int y = 0; y < h; ++y) {
      uint8_t* row = frame->planeData(0) + size_t(y) * frame->bytesPerRow(0);
      for (int x = 0; x < w; ++x) row[x] = uint8_t(std::clamp(int(row[x]) + int(random() % 17) - 8, 0, 255));
    }
    frames.push_back(frame);
  }
  return frames;
}

double processCpuSeconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Delivered {
  int64_t count = 0;
  SwsContext* sws = nullptr;
  std::shared_ptr<PixelBuffer> nv12;
};

void GpuChain(benchmark::State& state) {
  const int w = int(state.range(0)), h = int(state.range(1));
  const bool beautyOn = state.range(2) != 0;
  const bool gpuNV12 = state.range(3) != 0;
  auto frames = makeFrames(w, h);
  auto camera = GlazeVideoCamera::initWithSessionSize({double(w), double(h)}, GlazeVideoCamera::kPositionBack);
  if (!camera) {
    state.SkipWithError("no camera");
    return;
  }
  // Landscape right (no turn) unless ZV_GPU_BENCH_ORIENTATION says otherwise (1: portrait, the
  // interface's default, where the camera's picture is turned, cropped and scaled up).
  const char* orientation = std::getenv("ZV_GPU_BENCH_ORIENTATION");
  camera->setOutputImageOrientation(orientation ? std::atol(orientation) : 3);
  const Size size{double(w), double(h)};
  camera->setOutputSize(size);
  auto transforms = std::make_shared<GlazeTransformsFilter>(size);
  auto pass = std::make_shared<platform::gl::ImageFilter>();
  auto logo = std::make_shared<GlazeLogoFilter>(size);
  auto output = std::make_shared<GlazeBufferOutput>(size, gpuNV12 ? PixelFormat::NV12VideoRange : PixelFormat::BGRA);
  Delivered sink;
  sink.nv12 = PixelBuffer::create(w, h, PixelFormat::NV12VideoRange);
  output->setupCallBack(
      [](void* object, PixelBuffer* picture, MediaTime) {
        auto* d = static_cast<Delivered*>(object);
        ++d->count;
        if (picture->format() != PixelFormat::BGRA) return;
        // What the encoder did with a BGRA picture.
        const int pw = picture->width(), ph = picture->height();
        d->sws = sws_getCachedContext(d->sws, pw, ph, AV_PIX_FMT_BGRA, pw, ph, AV_PIX_FMT_NV12, SWS_POINT, nullptr,
                                      nullptr, nullptr);
        const uint8_t* src[4] = {picture->planeData(0), nullptr, nullptr, nullptr};
        const int srcStride[4] = {int(picture->bytesPerRow(0)), 0, 0, 0};
        uint8_t* dst[4] = {d->nv12->planeData(0), d->nv12->planeData(1), nullptr, nullptr};
        const int dstStride[4] = {int(d->nv12->bytesPerRow(0)), int(d->nv12->bytesPerRow(1)), 0, 0};
        sws_scale(d->sws, src, srcStride, 0, ph, dst, dstStride);
      },
      &sink);
  int64_t& delivered = sink.count;
  camera->addTarget(transforms);
  std::shared_ptr<GlazeBeautyFilter> beauty;
  if (beautyOn) {
    beauty = std::make_shared<GlazeBeautyFilter>();
    beauty->setTexelSize({2.0 / w, 2.0 / h});
    transforms->addTarget(beauty);
    beauty->addTarget(pass);
  } else {
    transforms->addTarget(pass);
  }
  pass->addTarget(logo);
  logo->addTarget(output);

  int64_t n = 0;
  const double cpuStart = processCpuSeconds(RUSAGE_SELF);
  for (auto _ : state) {
    const auto& frame = frames[size_t(n % kFrames)];
    camera->processVideoSampleBuffer(frame, MediaTime::make(++n, 30));
  }
  const double cpu = processCpuSeconds(RUSAGE_SELF) - cpuStart;
  state.counters["fps"] = benchmark::Counter(double(delivered), benchmark::Counter::kIsRate);
  state.counters["cpu_ms_per_frame"] = delivered ? cpu * 1000.0 / double(delivered) : 0;
  const char* threads = std::getenv("LP_NUM_THREADS");
  state.counters["lp_threads"] = threads ? std::atof(threads) : 0;
  if (delivered != n) state.SkipWithError("frames were lost");
  sws_freeContext(sink.sws);
}

// The ffmpeg CLI on the same frames: NV12 in, crop and scale, smoothing (when on), overlay of the
// same watermark at the same place, BGRA out.
void FfmpegPeer(benchmark::State& state) {
  const int w = int(state.range(0)), h = int(state.range(1));
  const bool beautyOn = state.range(2) != 0;
  const int repeat = w >= 1920 ? 8 : 16;
  auto frames = makeFrames(w, h);
  auto dir = std::filesystem::temp_directory_path() / ("zv_gpu_bench_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const auto input = dir / "frames.nv12";
  {
    std::ofstream out(input, std::ios::binary);
    for (int r = 0; r < repeat; ++r)
      for (auto& f : frames) {
        for (int y = 0; y < h; ++y)
          out.write(reinterpret_cast<const char*>(f->planeData(0) + size_t(y) * f->bytesPerRow(0)), w);
        for (int y = 0; y < h / 2; ++y)
          out.write(reinterpret_cast<const char*>(f->planeData(1) + size_t(y) * f->bytesPerRow(1)), w);
      }
  }
  const int total = repeat * kFrames;
  const std::string watermark = platform::Settings::resourcesDir() + "/images/l_watermark.png";
  // Watermark box of a landscape stream: 87.5 % to 97.5 % across, 92.5 % to 97.5 % down.
  const int wmW = w / 10, wmH = h / 40 * 2, wmX = w * 875 / 1000, wmY = h * 925 / 1000;
  std::string graph = "[0:v]crop=" + std::to_string(w) + ":" + std::to_string(h) + ",scale=" + std::to_string(w) +
                      ":" + std::to_string(h) + ",format=rgba";
  if (beautyOn) graph += ",bilateral=sigmaS=2:sigmaR=0.15";
  graph += "[v];[1:v]scale=" + std::to_string(wmW) + ":" + std::to_string(wmH) + "[m];[v][m]overlay=" +
           std::to_string(wmX) + ":" + std::to_string(wmY) + ",format=bgra";
  const std::string command = "ffmpeg -v error -nostdin -y -f rawvideo -pix_fmt nv12 -s " + std::to_string(w) + "x" +
                              std::to_string(h) + " -r 30 -i " + input.string() + " -loop 1 -i " + watermark +
                              " -filter_complex \"" + graph + "\" -frames:v " + std::to_string(total) +
                              " -f rawvideo -pix_fmt bgra /dev/null";
  double wall = 0, cpu = 0;
  int runs = 0;
  for (auto _ : state) {
    const double cpuStart = processCpuSeconds(RUSAGE_CHILDREN);
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("ffmpeg failed");
      break;
    }
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cpu += processCpuSeconds(RUSAGE_CHILDREN) - cpuStart;
    ++runs;
  }
  std::filesystem::remove_all(dir);
  if (runs) {
    state.counters["fps"] = double(total) * runs / wall;
    state.counters["cpu_ms_per_frame"] = cpu * 1000.0 / (double(total) * runs);
  }
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (auto [w, h] : {std::pair{640, 480}, std::pair{1280, 720}, std::pair{1920, 1080}})
    for (int beauty : {0, 1}) b->Args({w, h, beauty});
  b->ArgNames({"w", "h", "beauty"});
}

void ChainSizes(benchmark::internal::Benchmark* b) {
  for (auto [w, h] : {std::pair{640, 480}, std::pair{1280, 720}, std::pair{1920, 1080}})
    for (int beauty : {0, 1})
      for (int nv12 : {0, 1}) b->Args({w, h, beauty, nv12});
  b->ArgNames({"w", "h", "beauty", "nv12"});
}

double minimum(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

BENCHMARK(GpuChain)
    ->Apply(ChainSizes)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->ComputeStatistics("min", minimum);
BENCHMARK(FfmpegPeer)->Apply(Sizes)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
