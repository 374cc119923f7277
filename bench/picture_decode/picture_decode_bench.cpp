// Decoding the costliest pictures the loader accepts (2 MB, 2048 x 2048 pixels) and those made to
// cost more: CPU per decode and per megabyte of the file, whether it decoded, and the memory one
// decode adds, measured in a child process of its own so that no other case's peak counts.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <malloc.h>

#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "platform/ui/image.h"
#include "platform/ui/remote_image_loader.h"
#include "tests/platform/ui/crafted_pictures.h"

namespace {

using craftedpictures::Bytes;

constexpr size_t kFileBound = 2u << 20;

double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The process's peak resident memory (kB), from /proc.
long peakKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

// A 2048 x 2048 progressive JPEG of one grey (its cheapest scan a few bytes, each a pass over
// all the coefficients) with that scan repeated: to `scans` scans, or (0) as many times as fit in
// the file bound.
Bytes repeatedScans(int scans) {
  const Bytes jpeg = craftedpictures::progressiveJpeg(2048, 2048, false);
  if (scans > 0) return craftedpictures::withScans(jpeg, scans);
  const Bytes one = craftedpictures::withScans(jpeg, 11);
  const size_t scanBytes = one.size() - jpeg.size();
  return craftedpictures::withScans(jpeg, 10 + int((kFileBound - jpeg.size()) / scanBytes));
}

// The picture of each case, made once.
const Bytes& picture(const std::string& name) {
  static std::map<std::string, Bytes> made;
  auto it = made.find(name);
  if (it != made.end()) return it->second;
  Bytes bytes;
  if (name == "png_text_chunks") {
    // About a thousand compressed text chunks of 2 MB each, in a 2 MB file of 16 x 16 pixels.
    const size_t chunk = craftedpictures::textChunk(false, 2u << 20).size();
    bytes = craftedpictures::textChunkPng(16, kFileBound / chunk - 1, 2u << 20);
  } else if (name == "png_2048_plain") {
    bytes = platform::ui::Image::filled({2048, 2048}, platform::ui::Color::red(), 1.0)->pngData();
  } else if (name == "jpeg_2048_progressive") {
    bytes = craftedpictures::progressiveJpeg(2048, 2048);
  } else if (name == "jpeg_2048_scans_at_bound") {
    bytes = repeatedScans(platform::ui::RemoteImageLimits{}.maxScans);
  } else if (name == "jpeg_2048_scans_filling_2mb") {
    bytes = repeatedScans(0);
  }
  return made.emplace(name, std::move(bytes)).first->second;
}

// The memory one decode adds, in a child process: what the allocator kept free is handed back
// and the peak set to the memory resident now, so that no memory freed before is reused unseen.
double decodeGrowthMb(const Bytes& bytes, const platform::ui::DecodeLimits& limits) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = peakKb();
    auto image = platform::ui::Image::fromData(bytes, 1.0, limits);
    const long grown = peakKb() - before;
    (void)!write(fds[1], &grown, sizeof grown);
    _exit(0);
  }
  close(fds[1]);
  long grown = -1024;
  if (child < 0 || read(fds[0], &grown, sizeof grown) != sizeof grown) grown = -1024;
  close(fds[0]);
  if (child > 0) waitpid(child, nullptr, 0);
  return double(grown) / 1024.0;
}

void Decode(benchmark::State& state, const std::string& name) {
  const Bytes& bytes = picture(name);
  const platform::ui::DecodeLimits limits = platform::ui::RemoteImageLimits{}.decode();
  double cpu = 0;
  int decoded = 0, rounds = 0;
  for (auto _ : state) {
    const double from = threadCpuMs();
    auto image = platform::ui::Image::fromData(bytes, 1.0, limits);
    cpu += threadCpuMs() - from;
    decoded = image != nullptr;
    ++rounds;
  }
  const double mb = double(bytes.size()) / (1 << 20);
  state.counters["file_mb"] = mb;
  state.counters["decoded"] = decoded;
  state.counters["cpu_ms"] = cpu / rounds;
  state.counters["cpu_ms_per_mb"] = cpu / rounds / mb;
  state.counters["grown_mb"] = decodeGrowthMb(bytes, limits);
}

BENCHMARK_CAPTURE(Decode, png_text_chunks, std::string("png_text_chunks"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Decode, png_2048_plain, std::string("png_2048_plain"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Decode, jpeg_2048_progressive, std::string("jpeg_2048_progressive"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Decode, jpeg_2048_scans_at_bound, std::string("jpeg_2048_scans_at_bound"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Decode, jpeg_2048_scans_filling_2mb, std::string("jpeg_2048_scans_filling_2mb"))
    ->Unit(benchmark::kMillisecond);

}  // namespace
