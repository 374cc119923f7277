// The application against the API simulator, as a process: the time from the process start
// to its first screen shown (first launch of a version, with the intro, and a later launch,
// with the login screen), the CPU time the process used until then, and its resident memory then, and the resident memory of the running
// application once idle; and the time and peak memory of `zvlive --help`. The cores and load
// are printed beside each figure.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <thread>
#include <vector>

#include "bench/engine/median.h"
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

// The CPU time (ms) the process `pid` has used so far, every thread of it (the scheduler's
// nanoseconds, not the clock ticks of /proc/pid/stat); negative when it cannot be read.
double cpuMilliseconds(pid_t pid) {
  const fs::path tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code ec;
  double ns = 0;
  bool any = false;
  for (const auto& task : fs::directory_iterator(tasks, ec)) {
    std::ifstream schedstat(task.path() / "schedstat");
    double running = 0;
    if (schedstat >> running) {
      ns += running;
      any = true;
    }
  }
  return any ? ns / 1e6 : -1;
}

// Of an even count of launches, the mean of the middle two; -1 for none.
double median(std::vector<double> v) { return v.empty() ? -1 : zvbench::median(std::move(v)); }

// Starts zvlive over the application folder `home` and waits for its first screen; the time
// it took, or a negative value on failure, and its resident memory then in *kilobytes: as the
// process read it when it announced the screen (what it starts next, the intro's movie, would
// otherwise be counted or not by how soon this process reads it), or -1; and in *cpuMs the CPU
// time it had used when its announcement was read (a little after: it goes on meanwhile).
double startToFirstScreen(zvtest::ChildProcess& child, const fs::path& home, long* kilobytes = nullptr,
                          double* cpuMs = nullptr) {
  auto& env = environment();
  if (!child.start({ZVLIVE_EXE, "--settings", env.settings}, {"ZVLIVE_HOME=" + home.string()})) return -1;
  const auto line = child.waitForLine("first screen shown", 30s);
  if (!line) return -1;
  if (cpuMs) *cpuMs = cpuMilliseconds(child.pid());
  const double seconds = std::chrono::duration<double>(zvtest::ChildProcess::Clock::now() - child.startedAt()).count();
  if (kilobytes) {
    const size_t at = line->find("(resident ");
    *kilobytes = at == std::string::npos ? -1 : std::atol(line->c_str() + at + 10);
  }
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
  std::vector<double> wallMs, cpuMs;
  for (auto _ : state) {
    if (!laterLaunch) fs::remove_all(home);
    zvtest::ChildProcess child;
    long kilobytes = 0;
    double cpu = -1;
    double seconds = startToFirstScreen(child, home, &kilobytes, &cpu);
    if (seconds < 0 || kilobytes <= 0) {
      state.SkipWithError("zvlive did not show its first screen, or not its resident memory");
      break;
    }
    state.SetIterationTime(seconds);
    wallMs.push_back(seconds * 1000);
    if (cpu >= 0) cpuMs.push_back(cpu);
    most = std::max(most, kilobytes);
    stop(child);
  }
  state.counters["FirstScreenRSS_MB"] = static_cast<double>(most) / 1024.0;
  state.counters["FirstScreenCPU_ms_median"] = median(cpuMs);
  std::printf("first screen (%s): median %.0f ms wall, %.0f ms CPU of the process, over %zu launches; %s\n",
              laterLaunch ? "login" : "intro", median(wallMs), median(cpuMs), wallMs.size(), coresAndLoad().c_str());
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

// The process's peak resident memory so far (VmHWM), -1 when it cannot be read.
long peakKilobytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  long value = 0;
  while (status >> key && key != "VmHWM:") status.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  return status >> value ? value : -1;
}

// The most `zvlive --help` is resident, read when it is about to exit (a traced exit stops
// with the memory still there); -1 on failure. The kernel's own peak for a child would count
// the memory of the process it was forked from.
long helpPeakKilobytes() {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) ::dup2(null, 1);
    ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    ::execl(ZVLIVE_EXE, ZVLIVE_EXE, "--help", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  long kilobytes = -1;
  // Stopped after the exec: from now on, stop once more at the exit.
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) return -1;
  ::ptrace(PTRACE_SETOPTIONS, pid, nullptr, reinterpret_cast<void*>(PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL));
  ::ptrace(PTRACE_CONT, pid, nullptr, nullptr);
  while (::waitpid(pid, &status, 0) == pid && WIFSTOPPED(status)) {
    if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) kilobytes = peakKilobytes(pid);
    // Signals other than the tracer's own go on to the program.
    const int signal = WSTOPSIG(status) == SIGTRAP ? 0 : WSTOPSIG(status);
    ::ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(static_cast<intptr_t>(signal)));
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? kilobytes : -1;
}

// `zvlive --help`: from the spawn to the exit, and the most it was resident.
void BM_Help(benchmark::State& state) {
  for (auto _ : state) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>(ZVLIVE_EXE), const_cast<char*>("--help"), nullptr};
    const auto began = std::chrono::steady_clock::now();
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, ZVLIVE_EXE, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (rc != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("zvlive --help failed");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
  }
  state.counters["MaxRSS_MB"] = static_cast<double>(helpPeakKilobytes()) / 1024.0;
  state.SetLabel(coresAndLoad());
}
BENCHMARK(BM_Help)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace
