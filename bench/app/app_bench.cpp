// The application against the API simulator, as a process: the time from the process start
// to its first screen shown (first launch of a version, with the intro, and a later launch,
// with the login screen) and its resident memory then, and the resident memory of the running
// application once idle. The cores and load are printed beside each figure.

#include <benchmark/benchmark.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include "bench/load_average.h"
#include "platform/base/settings.h"
#include "sim/api/api_simulator.h"
#include "tests/app/zvlive_process.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Environment {
  Environment() {
    dir = fs::temp_directory_path() / ("zv_app_bench_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    zvsim::ApiSimulatorOptions options = zvsim::ApiSimulatorOptions::fromSettings();
    options.port = 0;
    sim = std::make_unique<zvsim::ApiSimulator>(options);
    if (!sim->start()) std::abort();
    settings = (dir / "settings.json").string();
    std::ofstream(settings) << platform::Json{{"api", {{"base_url", sim->baseURL()}}}}.dump();
  }
  ~Environment() {
    sim->stop();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  fs::path dir;
  std::string settings;
  std::unique_ptr<zvsim::ApiSimulator> sim;
};

Environment& environment() {
  static Environment env;
  return env;
}

// Starts zvlive over the application folder `home` and waits for its first screen; the time
// it took, or a negative value on failure, and its resident memory then in *kilobytes.
double startToFirstScreen(zvtest::ChildProcess& child, const fs::path& home, long* kilobytes = nullptr) {
  auto& env = environment();
  if (!child.start({ZVLIVE_EXE, "--settings", env.settings}, {"ZVLIVE_HOME=" + home.string()})) return -1;
  if (!child.waitForLine("first screen shown", 30s)) return -1;
  const double seconds = std::chrono::duration<double>(zvtest::ChildProcess::Clock::now() - child.startedAt()).count();
  if (kilobytes) *kilobytes = zvtest::residentKilobytes(child.pid());
  return seconds;
}

std::string coresAndLoad() {
  return std::to_string(zvbench::cpuCount()) + " cores, load " + zvbench::loadAverage();
}

void stop(zvtest::ChildProcess& child) {
  child.signal(SIGTERM);
  child.waitForExit(30s);
}

void BM_StartToFirstScreen(benchmark::State& state) {
  const bool laterLaunch = state.range(0) == 1;
  const fs::path home = environment().dir / (laterLaunch ? "home-later" : "home-first");
  if (laterLaunch) {  // one launch beforehand marks this version as seen
    zvtest::ChildProcess first;
    startToFirstScreen(first, home);
    stop(first);
  }
  long most = 0;
  for (auto _ : state) {
    if (!laterLaunch) fs::remove_all(home);
    zvtest::ChildProcess child;
    long kilobytes = 0;
    double seconds = startToFirstScreen(child, home, &kilobytes);
    if (seconds < 0) {
      state.SkipWithError("zvlive did not show its first screen");
      break;
    }
    state.SetIterationTime(seconds);
    most = std::max(most, kilobytes);
    stop(child);
  }
  state.counters["FirstScreenRSS_MB"] = static_cast<double>(most) / 1024.0;
  state.SetLabel(std::string(laterLaunch ? "later launch (login screen)" : "first launch (intro screen)") + ", " +
                 coresAndLoad());
}
BENCHMARK(BM_StartToFirstScreen)->Arg(0)->Arg(1)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_IdleResidentMemory(benchmark::State& state) {
  const fs::path home = environment().dir / "home-idle";
  long kilobytes = 0;
  for (auto _ : state) {
    zvtest::ChildProcess child;
    if (startToFirstScreen(child, home) < 0) {
      state.SkipWithError("zvlive did not show its first screen");
      break;
    }
    std::this_thread::sleep_for(3s);  // launch requests answered, run loop idle
    kilobytes = std::max(kilobytes, zvtest::residentKilobytes(child.pid()));
    stop(child);
  }
  state.counters["VmRSS_MB"] = static_cast<double>(kilobytes) / 1024.0;
  state.SetLabel(coresAndLoad());
}
BENCHMARK(BM_IdleResidentMemory)->Iterations(3)->Unit(benchmark::kSecond);

}  // namespace
