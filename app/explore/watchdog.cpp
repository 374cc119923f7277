#include "app/explore/watchdog.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <map>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace explore {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Where the main thread stands, taken on itself by a signal (its stack's return addresses).
constexpr int kStackFrames = 48;
void* stackFrames[kStackFrames];
std::atomic<int> stackDepth{-1};
void takeStack(int) { stackDepth.store(::backtrace(stackFrames, kStackFrames)); }
const int kStackSignal = SIGRTMIN + 5;

// Return addresses as functions and lines where the binary's symbols tell them, from the frame
// the signal interrupted on (the handler's own frames left out).
std::string describeStack(void* const* frames, int depth) {
  std::vector<std::string> said;
  char** lines = ::backtrace_symbols(frames, depth);
  if (!lines) return "";
  // Offsets into a binary, by its file: one addr2line for each file reads them all (it loads a
  // large binary's line tables once, not once a frame).
  std::map<std::string, std::vector<std::pair<size_t, std::string>>> offsets;
  for (int i = 0; i < depth; ++i) {
    std::string line = lines[i];
    const size_t open = line.find('('), close = line.find(')', open == std::string::npos ? 0 : open);
    if (open != std::string::npos && close != std::string::npos) {
      const std::string binary = line.substr(0, open), inside = line.substr(open + 1, close - open - 1);
      const size_t plus = inside.find('+');
      if (plus != std::string::npos && plus > 0) {
        // "binary(symbol+0x1f) [0x...]": the symbol, readable.
        const std::string symbol = inside.substr(0, plus);
        int status = 0;
        char* name = abi::__cxa_demangle(symbol.c_str(), nullptr, nullptr, &status);
        line = (status == 0 && name ? std::string(name) : symbol) + " in " + binary;
        std::free(name);
      } else if (plus == 0) {
        // "binary(+0x1f00) [0x...]": an offset into the binary addr2line can read.
        // The program itself by its file (its name as started may not be a path).
        std::string file = binary;
        if (::access(file.c_str(), R_OK) != 0) {
          char self[4096];
          const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
          if (n > 0) file.assign(self, static_cast<size_t>(n));
        }
        offsets[file].push_back({said.size(), inside.substr(1)});
      }
    }
    said.push_back(line);
  }
  std::free(lines);
  for (const auto& [file, at] : offsets) {
    std::string command = "addr2line -C -f -p -e '" + file + "'";
    for (const auto& a : at) command += " " + a.second;
    command += " 2>/dev/null";
    // Quoted for the shell: a name that could end the quotes is not run.
    FILE* p = file.find_first_of("'\"$`\\") == std::string::npos ? ::popen(command.c_str(), "r") : nullptr;
    if (!p) continue;
    // One line for each offset, in their order.
    char buf[512];
    std::string told;
    size_t next = 0;
    while (std::fgets(buf, sizeof buf, p)) {
      told += buf;
      if (told.empty() || told.back() != '\n') continue;
      while (!told.empty() && (told.back() == '\n' || told.back() == ' ')) told.pop_back();
      if (next < at.size() && !told.empty() && told.rfind("??", 0) != 0) said[at[next].first] = told;
      ++next;
      told.clear();
    }
    ::pclose(p);
  }
  size_t from = 0;
  for (size_t i = 0; i < said.size(); ++i)
    if (said[i].find("__restore_rt") != std::string::npos) from = i + 1;
  std::string out;
  for (size_t i = from; i < said.size(); ++i) out += "    " + said[i] + "\n";
  return out;
}

}  // namespace

void Watchdog::start() {
  tid_ = static_cast<pid_t>(::syscall(SYS_gettid));
  main_ = ::pthread_self();
  // The first unwinding loads the unwinder: not in a signal handler.
  void* warm[2];
  ::backtrace(warm, 2);
  struct sigaction sa {};
  sa.sa_handler = takeStack;
  sa.sa_flags = SA_RESTART;
  sigemptyset(&sa.sa_mask);
  ::sigaction(kStackSignal, &sa, nullptr);
  beat();
  timer_ = platform::dispatch::RunLoop::main().scheduleTimer(std::chrono::milliseconds(100), true,
                                                              [this] { beat(); });
  thread_ = std::thread([this] {
    int64_t described = -1;
    while (!quit_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (paused_) continue;
      const int64_t since = last_.load();
      const int64_t gap = measure(since);
      if (gap > kUnansweredSeconds * 1000 && described != since) {
        described = since;
        capturing_ = true;
        capture();
        capturing_ = false;
      }
    }
  });
}

void Watchdog::stop() {
  timer_.invalidate();
  quit_ = true;
  if (thread_.joinable()) thread_.join();
}

void Watchdog::beat() {
  lastDelay_ = runDelayNs();
  last_ = nowMs();
}

void Watchdog::pause(bool p) {
  beat();
  paused_ = p;
}

double Watchdog::takeWorst() {
  beat();
  return worst_.exchange(0) / 1000.0;
}

std::string Watchdog::takeWhere() {
  waitCaptured();
  std::string state;
  std::vector<void*> frames;
  {
    std::lock_guard lock(whereMutex_);
    state = std::exchange(state_, std::string());
    frames.swap(frames_);
  }
  if (state.empty()) return "";
  return state + "  its stack:\n" +
         (frames.empty() ? "    (not taken)\n" : describeStack(frames.data(), static_cast<int>(frames.size())));
}

void Watchdog::dropWhere() {
  waitCaptured();
  std::lock_guard lock(whereMutex_);
  state_.clear();
  frames_.clear();
}

void Watchdog::waitCaptured() const {
  for (int i = 0; i < 200 && capturing_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

void Watchdog::capture() {
  std::string out = "  main thread:";
  char path[96];
  char state = '?';
  std::snprintf(path, sizeof path, "/proc/self/task/%d/stat", static_cast<int>(tid_));
  if (FILE* f = std::fopen(path, "r")) {
    char buf[512] = {};
    const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    // The state follows the name's closing parenthesis.
    const char* close = std::strrchr(buf, ')');
    if (n && close && close[1] && close[2]) out += std::string(" state ") + (state = close[2]);
  }
  std::string wchan;
  std::snprintf(path, sizeof path, "/proc/self/task/%d/wchan", static_cast<int>(tid_));
  if (FILE* f = std::fopen(path, "r")) {
    char buf[128] = {};
    if (std::fgets(buf, sizeof buf, f)) out += std::string(", waits in ") + (wchan = buf);
    std::fclose(f);
  }
  // Asleep on a futex: a lock or a synchronous call, so another thread holds the main one (its
  // stack names which); the load that keeps that thread from running is no excuse.
  if ((state == 'S' || state == 'D') && wchan.find("futex") != std::string::npos) out += kWaitsOnAnotherThread;
  out += "\n";
  std::vector<void*> frames;
  // A signal cuts a sleep short (it is not restarted): the stack is taken once the sleep ended of
  // itself (30 s at most), and the silence measured meanwhile, so the block is reported at its
  // real length.
  const int64_t since = last_.load();
  for (int i = 0; i < 15000 && !quit_ && last_.load() == since && inShortenedSleep(); ++i) {
    measure(since);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  stackDepth.store(-1);
  if (::pthread_kill(main_, kStackSignal) == 0) {
    for (int i = 0; i < 100 && stackDepth.load() < 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const int depth = stackDepth.load();
    if (depth > 0) frames.assign(stackFrames, stackFrames + depth);
  }
  std::lock_guard lock(whereMutex_);
  state_ = std::move(out);
  frames_ = std::move(frames);
}

int64_t Watchdog::measure(int64_t since) {
  // Time the thread spent waiting for a processor is the machine's load, not the application's
  // doing.
  const int64_t gap = nowMs() - since - (runDelayNs() - lastDelay_.load()) / 1000000;
  int64_t worst = worst_.load();
  while (gap > worst && !worst_.compare_exchange_weak(worst, gap)) {
  }
  return gap;
}

bool Watchdog::inShortenedSleep() const {
  char path[96];
  std::snprintf(path, sizeof path, "/proc/self/task/%d/syscall", static_cast<int>(tid_));
  FILE* f = std::fopen(path, "r");
  if (!f) return false;
  long number = -1;
  const int got = std::fscanf(f, "%ld", &number);
  std::fclose(f);
#if defined(__x86_64__)
  // nanosleep, clock_nanosleep, pause, poll, ppoll, select, pselect6, epoll_wait, epoll_pwait
  // ("running" reads as no number).
  static constexpr long kSleeps[] = {35, 230, 34, 7, 271, 23, 270, 232, 281};
  return got == 1 && std::find(std::begin(kSleeps), std::end(kSleeps), number) != std::end(kSleeps);
#else
  return false;
#endif
}

int64_t Watchdog::nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now().time_since_epoch()).count();
}

int64_t Watchdog::runDelayNs() const {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/task/%d/schedstat", static_cast<int>(tid_));
  FILE* f = std::fopen(path, "r");
  if (!f) return 0;
  long long cpu = 0, delay = 0;
  const int got = std::fscanf(f, "%lld %lld", &cpu, &delay);
  std::fclose(f);
  return got == 2 ? delay : 0;
}
}  // namespace explore
