// The picture loader with thousands of pictures waiting on a site that never answers: the main
// thread's CPU from the first ask until every one has its place or its turn, and the longest
// silence of a 16-ms main-thread timer meanwhile (what a screen's animation would miss), less the
// time the thread waited for a processor (the machine's load, not the loader's doing).
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/dispatch/run_loop.h"
#include "platform/ui/remote_image_loader.h"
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
  double cpu = 0, gap = 0;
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
  state.counters["longest_gap_ms"] = gap;
  std::error_code ec;
  fs::remove_all(cache, ec);
}

BENCHMARK(LoadsOnASilentSite)
    ->Args({1000, 1})
    ->Args({4000, 1})
    ->Args({8000, 1})
    ->Args({16000, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
