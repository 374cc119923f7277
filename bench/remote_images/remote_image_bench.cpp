// The picture loader with thousands of pictures waiting on a site that never answers: the main
// thread's CPU from the first ask until every one has its place or its turn, that of the asking
// loop alone, and the longest silence of a 16-ms main-thread timer once the asks are made (what a
// screen's animation would miss of the loader's own work; the loop that asks is the caller's),
// less the time the thread waited for a processor (the machine's load, not the loader's doing).
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/dispatch/run_loop.h"
#include "platform/ui/remote_image_loader.h"
#include "tests/platform/ui/crafted_pictures.h"
#include "tests/support/net/silent_peer.h"

namespace {

double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Milliseconds the calling thread has waited on a run queue.
double runDelayMs() {
  std::ifstream stat("/proc/thread-self/schedstat");
  double running = 0, waiting = 0;
  stat >> running >> waiting;
  return waiting / 1e6;
}

// state.range(0) pictures asked; state.range(1): 1 shown (with a completion), 0 prefetched.
void LoadsOnASilentSite(benchmark::State& state) {
  namespace fs = std::filesystem;
  using Clock = std::chrono::steady_clock;
  const size_t count = static_cast<size_t>(state.range(0));
  const bool shown = state.range(1) != 0;
  testsupport::SilentPeer silent;
  if (!silent.listening()) {
    state.SkipWithError("no silent peer");
    return;
  }
  const fs::path cache = fs::temp_directory_path() / ("zv-remote-image-bench-" + std::to_string(::getpid()));
  auto& loop = platform::dispatch::RunLoop::main();
  double cpu = 0, asking = 0, gap = 0;
  size_t round = 0;
  for (auto _ : state) {
    platform::ui::RemoteImageLoader loader(cache.string(), platform::ui::RemoteImageLimits{});
    auto last = Clock::now();
    double lastDelay = runDelayMs();
    double longest = 0;
    auto tick = [&] {
      const auto now = Clock::now();
      const double delay = runDelayMs();
      longest = std::max(longest, std::chrono::duration<double, std::milli>(now - last).count() - (delay - lastDelay));
      last = now;
      lastDelay = delay;
    };
    auto timer = loop.scheduleTimer(std::chrono::milliseconds(16), true, tick);
    const double from = threadCpuMs();
    // Each round asks new addresses: nothing comes from memory.
    for (size_t i = 0; i < count; ++i) {
      const std::string url = silent.url("avatar/" + std::to_string(round) + "/" + std::to_string(i) + ".png");
      if (shown) loader.load(url, {}, [](platform::ui::ImagePtr, platform::ui::RemoteImageSource, const std::string&) {});
      else loader.prefetch(url);
    }
    asking += threadCpuMs() - from;
    // The silences are counted from here: the asking loop held the thread, not the loader.
    last = Clock::now();
    lastDelay = runDelayMs();
    const bool settled = loop.runUntil(
        [&] { return loader.downloadsRunning() + loader.downloadsWaiting() + loader.downloadsDropped() == count; },
        std::chrono::seconds(600));
    tick();
    cpu += threadCpuMs() - from;
    gap = std::max(gap, longest);
    timer.invalidate();
    if (!settled) state.SkipWithError("the loads did not settle");
    ++round;
  }
  state.counters["main_cpu_ms"] = benchmark::Counter(cpu / static_cast<double>(round));
  state.counters["asking_cpu_ms"] = benchmark::Counter(asking / static_cast<double>(round));
  state.counters["longest_gap_ms"] = gap;
  std::error_code ec;
  fs::remove_all(cache, ec);
}

BENCHMARK(LoadsOnASilentSite)
    ->Args({1000, 1})
    ->Args({4000, 1})
    ->Args({8000, 1})
    ->Args({16000, 1})
    ->Args({32000, 1})
    ->Args({64000, 1})
    ->Args({64000, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// A 64 x 64 picture of the disk cache asked right after two cached pictures that cost much to
// decode (2 MB progressive JPEGs of thousands of repeated scans, or PNGs of a thousand 2 MB text
// chunks): the time from its ask until it arrives.
void SmallPictureBehindTwoCostlyCachedOnes(benchmark::State& state) {
  namespace fs = std::filesystem;
  using Clock = std::chrono::steady_clock;
  const fs::path cache = fs::temp_directory_path() / ("zv-remote-image-bench-costly-" + std::to_string(::getpid()));
  craftedpictures::Bytes costly;
  if (state.range(0) == 0) {
    const auto jpeg = craftedpictures::progressiveJpeg(2048, 2048, false);
    const size_t scan = craftedpictures::withScans(jpeg, 11).size() - jpeg.size();
    costly = craftedpictures::withScans(jpeg, 10 + int(((2u << 20) - jpeg.size()) / scan));
  } else {
    costly = craftedpictures::textChunkPng(16, (2u << 20) / craftedpictures::textChunk(false, 2u << 20).size() - 1, 2u << 20);
  }
  const auto small = platform::ui::Image::filled({64, 64}, platform::ui::Color::red(), 1.0)->pngData();
  auto& loop = platform::dispatch::RunLoop::main();
  double longest = 0, total = 0;
  size_t round = 0;
  // One round: the time until the small picture arrives (negative when it never does).
  auto once = [&]() -> double {
    platform::ui::RemoteImageLoader loader(cache.string(), platform::ui::RemoteImageLimits{});
    std::string urls[3];
    for (int i = 0; i < 3; ++i) {
      // Never fetched: the cache has them (a failed read goes to this closed port).
      urls[i] = "http://127.0.0.1:9/avatar/" + std::to_string(round) + "/" + std::to_string(i) + ".jpg";
      const auto& bytes = i < 2 ? costly : small;
      fs::create_directories(cache);
      std::ofstream(loader.diskPath(urls[i]), std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    ++round;
    bool arrived = false;
    loader.load(urls[0], {}, {});
    loader.load(urls[1], {}, {});
    const auto asked = Clock::now();
    Clock::time_point at;
    loader.load(urls[2], {}, [&](platform::ui::ImagePtr image, platform::ui::RemoteImageSource, const std::string&) {
      at = Clock::now();
      arrived = image != nullptr;
    });
    loop.runUntil([&] { return arrived; }, std::chrono::seconds(120));
    // Whatever the costly ones still do ends before the next round.
    loop.runUntil([&] { return !loader.isInFlight(urls[0]) && !loader.isInFlight(urls[1]); }, std::chrono::seconds(120));
    return arrived ? std::chrono::duration<double, std::milli>(at - asked).count() : -1;
  };
  // The first round opens the network library for the costly ones' downloads: not the loader's.
  once();
  for (auto _ : state) {
    const double ms = once();
    if (ms < 0) state.SkipWithError("the small picture did not arrive");
    longest = std::max(longest, ms);
    total += ms;
  }
  round -= 1;
  state.counters["arrival_ms"] = total / double(round);
  state.counters["longest_arrival_ms"] = longest;
  std::error_code ec;
  fs::remove_all(cache, ec);
}

// 0: repeated-scan JPEGs; 1: text-chunk PNGs.
BENCHMARK(SmallPictureBehindTwoCostlyCachedOnes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
