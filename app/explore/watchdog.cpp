#include "app/explore/watchdog.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <sys/syscall.h>
#include <sys/uio.h>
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


// Where a thread stopped in a system call stands: its stack pointer and instruction pointer
// (none when it runs).
struct Stopped {
  uintptr_t sp = 0, pc = 0;
  bool operator==(const Stopped&) const = default;
};
Stopped stoppedAt(pid_t tid) {
  char path[96];
  std::snprintf(path, sizeof path, "/proc/self/task/%d/syscall", static_cast<int>(tid));
  Stopped at;
  FILE* f = std::fopen(path, "r");
  if (!f) return at;
  char buf[512] = {};
  const bool got = std::fgets(buf, sizeof buf, f) != nullptr;
  std::fclose(f);
  // "number six-arguments sp pc".
  std::vector<uintptr_t> fields;
  for (char* p = buf; got;) {
    char* next = nullptr;
    const unsigned long long value = std::strtoull(p, &next, 0);
    if (next == p) break;
    fields.push_back(static_cast<uintptr_t>(value));
    p = next;
  }
  if (fields.size() == 9) at = {fields[7], fields[8]};
  return at;
}

// Copies another thread's memory without reading it through this thread's own instructions
// (the sanitizer guards a stack's locals against them); false where it is not mapped.
bool copyMemory(uintptr_t from, void* to, size_t size) {
  iovec local{to, size}, remote{reinterpret_cast<void*>(from), size};
  return ::process_vm_readv(::getpid(), &local, 1, &remote, 1, 0) == static_cast<ssize_t>(size);
}

// Whether a word read from a stack is an address just after a call in a program's code: where
// a call returns to.
bool returnsFromCall(uintptr_t address, const std::vector<std::pair<uintptr_t, uintptr_t>>& code) {
#if defined(__x86_64__)
  bool inCode = false;
  for (const auto& [lo, hi] : code) inCode = inCode || (address >= lo + 7 && address < hi);
  unsigned char b[7];
  if (!inCode || !copyMemory(address - 7, b, sizeof b)) return false;
  // The call forms: rel32; through a register, [register], [register+disp8], [register+disp32]
  // or [rip+disp32], with or without an index byte.
  auto viaRm = [](unsigned char opcode, unsigned char modrm) { return opcode == 0xFF && ((modrm >> 3) & 7) == 2; };
  const int mod6 = b[6] >> 6, mod5 = b[5] >> 6, mod2 = b[2] >> 6, mod1 = b[1] >> 6;
  return b[2] == 0xE8 || (viaRm(b[5], b[6]) && (mod6 == 3 || (mod6 == 0 && (b[6] & 7) != 4 && (b[6] & 7) != 5))) ||
         (viaRm(b[4], b[5]) && ((mod5 == 1 && (b[5] & 7) != 4) || (mod5 == 0 && (b[5] & 7) == 4))) ||
         (viaRm(b[3], b[4]) && (b[4] >> 6) == 1 && (b[4] & 7) == 4) ||
         (viaRm(b[1], b[2]) && ((mod2 == 2 && (b[2] & 7) != 4) || (mod2 == 0 && (b[2] & 7) == 5))) ||
         (viaRm(b[0], b[1]) && mod1 == 2 && (b[1] & 7) == 4);
#else
  (void)address;
  (void)code;
  return false;
#endif
}

// The stack of a thread asleep in a system call, read from its memory without stopping the
// sleep: where it stands, the return addresses below its first frame record (the calls of the
// library that sleeps, which keep no frame pointer), then the chain of frame records (saved
// frame pointer, return address) up the stack. Empty when it woke meanwhile.
std::vector<void*> sleepingStack(pid_t tid) {
  const Stopped at = stoppedAt(tid);
  if (!at.sp) return {};
  std::vector<std::pair<uintptr_t, uintptr_t>> code;
  uintptr_t top = 0;
  if (FILE* f = std::fopen("/proc/self/maps", "r")) {
    char line[1024];
    while (std::fgets(line, sizeof line, f)) {
      unsigned long lo = 0, hi = 0;
      char perms[8] = {};
      if (std::sscanf(line, "%lx-%lx %7s", &lo, &hi, perms) != 3) continue;
      if (perms[2] == 'x') code.emplace_back(lo, hi);
      if (at.sp >= lo && at.sp < hi) top = hi;
    }
    std::fclose(f);
  }
  constexpr size_t kMostRead = 1 << 20;
  const size_t words = std::min<size_t>(top > at.sp ? top - at.sp : 0, kMostRead) / sizeof(uintptr_t);
  std::vector<uintptr_t> stack(words);
  if (!words || !copyMemory(at.sp, stack.data(), words * sizeof(uintptr_t)) || !(stoppedAt(tid) == at)) return {};
  const uintptr_t end = at.sp + words * sizeof(uintptr_t);
  auto word = [&](uintptr_t address) { return stack[(address - at.sp) / sizeof(uintptr_t)]; };
  // A frame record: its saved frame pointer lies further up the stack, and the word after it
  // returns from a call.
  auto record = [&](uintptr_t address) {
    if (address < at.sp || address + 2 * sizeof(uintptr_t) > end || address % sizeof(uintptr_t)) return false;
    const uintptr_t up = word(address);
    return up > address && up < end && returnsFromCall(word(address + sizeof(uintptr_t)), code);
  };
  // The first record that starts a chain of three.
  uintptr_t first = 0;
  for (uintptr_t a = at.sp; a + 2 * sizeof(uintptr_t) <= end && !first; a += sizeof(uintptr_t))
    if (record(a) && record(word(a)) && record(word(word(a)))) first = a;
  std::vector<void*> frames{reinterpret_cast<void*>(at.pc)};
  constexpr size_t kBelowFirst = 8;
  for (uintptr_t a = at.sp; a < (first ? first : end) && frames.size() <= kBelowFirst; a += sizeof(uintptr_t))
    if (returnsFromCall(word(a), code)) frames.push_back(reinterpret_cast<void*>(word(a)));
  for (uintptr_t a = first; a && record(a) && frames.size() < kStackFrames; a = word(a))
    frames.push_back(reinterpret_cast<void*>(word(a + sizeof(uintptr_t))));
  return frames;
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
  // A signal cuts a sleep short (it is not restarted): a sleeping thread's stack is read from
  // its memory, which stands still while it sleeps, and the silence is measured until the sleep
  // ends of itself (30 s at most), so the block is reported at its real length and the stack
  // where it stood. A signal takes the stack of a thread that does not sleep (and of one whose
  // memory could not be read).
  std::vector<void*> frames = inShortenedSleep() ? sleepingStack(tid_) : std::vector<void*>();
  const int64_t since = last_.load();
  for (int i = 0; i < 15000 && !quit_ && last_.load() == since && inShortenedSleep(); ++i) {
    measure(since);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  stackDepth.store(-1);
  if (frames.empty() && ::pthread_kill(main_, kStackSignal) == 0) {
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
