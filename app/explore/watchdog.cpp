#include "app/explore/watchdog.h"

#include <dirent.h>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

// The most a watch on time takes between a beat answered and its next asking (it asks 100 ms after
// the last, looking every 50 ms).
constexpr int64_t kAskedOnTimeMs = 150;
// A main thread asked late that answers within this much of its own time (a wait on a run queue
// aside) was idle; one that does not is silent since its last answer.
constexpr int64_t kLateAnswerGraceMs = 500;

// Where a thread stands, taken on itself by a signal (its stack's return addresses): only the
// thread asked for takes it (a late signal to one asked before leaves the frames alone).
constexpr int kStackFrames = 48;
void* stackFrames[kStackFrames];
std::atomic<int> stackDepth{-1};
std::atomic<pid_t> stackTid{0};
void takeStack(int) {
  const int saved = errno;
  if (static_cast<pid_t>(::syscall(SYS_gettid)) == stackTid.load())
    stackDepth.store(::backtrace(stackFrames, kStackFrames));
  errno = saved;
}
const int kStackSignal = SIGRTMIN + 5;

// The stack of a thread, taken by the signal above: from the frame the signal interrupted on
// (the handler's own frame and the signal's return left out). Empty when it did not answer
// within a bound (it blocks the signal, or the handler waits on a lock).
std::vector<void*> signalledStack(pid_t tid) {
  stackDepth.store(-1);
  stackTid.store(tid);
  std::vector<void*> frames;
  if (::syscall(SYS_tgkill, ::getpid(), tid, kStackSignal) == 0) {
    for (int i = 0; i < 100 && stackDepth.load() < 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const int depth = stackDepth.load();
    if (depth > 2) frames.assign(stackFrames + 2, stackFrames + depth);
  }
  stackTid.store(0);
  return frames;
}

// Return addresses as functions and lines where the binaries' symbols tell them, each stack's
// frames a line. Read from /proc/self/maps and the binaries' files, never through the dynamic
// loader (whose locks a hang may hold): each address is an offset into its file, and one
// addr2line for each file reads all of that file's (it loads a large binary's tables once).
std::vector<std::string> describeStacks(const std::vector<std::vector<void*>>& stacks) {
  struct Mapped {
    uintptr_t lo, hi;
    std::string file;
  };
  std::vector<Mapped> maps;
  std::map<std::string, uintptr_t> base;  // where each file's first page lies
  if (FILE* f = std::fopen("/proc/self/maps", "r")) {
    char line[4096];
    while (std::fgets(line, sizeof line, f)) {
      unsigned long lo = 0, hi = 0, offset = 0;
      int at = 0;
      if (std::sscanf(line, "%lx-%lx %*s %lx %*s %*s %n", &lo, &hi, &offset, &at) != 3 || at <= 0) continue;
      std::string file = line + at;
      while (!file.empty() && (file.back() == '\n' || file.back() == ' ')) file.pop_back();
      if (file.empty() || file[0] != '/') continue;
      maps.push_back({lo, hi, file});
      if (offset == 0 && !base.count(file)) base[file] = lo;
    }
    std::fclose(f);
  }
  // A program linked at a fixed place is read at its addresses; the others from their start.
  std::map<std::string, bool> fixed;
  auto fixedAt = [&](const std::string& file) {
    if (auto it = fixed.find(file); it != fixed.end()) return it->second;
    unsigned char head[18] = {};
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    const bool exec = fd >= 0 && ::pread(fd, head, sizeof head, 0) == static_cast<ssize_t>(sizeof head) &&
                      head[16] == 2 && head[17] == 0;
    if (fd >= 0) ::close(fd);
    return fixed[file] = exec;
  };
  std::vector<std::vector<std::string>> said(stacks.size());
  struct At {
    size_t stack, frame;
    uintptr_t offset;
  };
  std::map<std::string, std::vector<At>> offsets;
  for (size_t s = 0; s < stacks.size(); ++s)
    for (void* frame : stacks[s]) {
      const auto address = reinterpret_cast<uintptr_t>(frame);
      char text[64];
      std::snprintf(text, sizeof text, "0x%lx", static_cast<unsigned long>(address));
      std::string line = text;
      for (const auto& m : maps)
        if (address >= m.lo && address < m.hi && base.count(m.file)) {
          const uintptr_t offset = fixedAt(m.file) ? address : address - base[m.file];
          std::snprintf(text, sizeof text, "+0x%lx", static_cast<unsigned long>(offset));
          line = m.file + "(" + text + ")";
          offsets[m.file].push_back({s, said[s].size(), offset});
          break;
        }
      said[s].push_back(line);
    }
  for (const auto& [file, at] : offsets) {
    std::string command = "addr2line -C -f -p -e '" + file + "'";
    for (const auto& a : at) {
      char text[32];
      std::snprintf(text, sizeof text, " 0x%lx", static_cast<unsigned long>(a.offset));
      command += text;
    }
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
      if (next < at.size() && !told.empty() && told.rfind("??", 0) != 0) {
        // A function without lines is named with its binary.
        if (const size_t unknown = told.find(" at ??:"); unknown != std::string::npos) told.resize(unknown);
        if (told.find(" at ") == std::string::npos) told += " in " + file;
        said[at[next].stack][at[next].frame] = told;
      }
      ++next;
      told.clear();
    }
    ::pclose(p);
  }
  std::vector<std::string> out;
  for (const auto& lines : said) {
    // A stack a signal took starts after the signal's return (a sanitizer's handler may stand
    // between it and the handler that took it).
    size_t from = 0;
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i].find("__restore_rt") != std::string::npos) from = i + 1;
    std::string text;
    for (size_t i = from; i < lines.size(); ++i) text += "    " + lines[i] + "\n";
    out.push_back(text);
  }
  return out;
}


// A thread's state and what it waits in, as the kernel tells them; *state its letter.
std::string threadState(pid_t tid, char* state) {
  std::string out;
  char path[96];
  *state = '?';
  std::snprintf(path, sizeof path, "/proc/self/task/%d/stat", static_cast<int>(tid));
  if (FILE* f = std::fopen(path, "r")) {
    char buf[512] = {};
    const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    // The state follows the name's closing parenthesis.
    const char* close = std::strrchr(buf, ')');
    if (n && close && close[1] && close[2]) out += std::string(" state ") + (*state = close[2]);
  }
  std::snprintf(path, sizeof path, "/proc/self/task/%d/wchan", static_cast<int>(tid));
  if (FILE* f = std::fopen(path, "r")) {
    char buf[128] = {};
    if (std::fgets(buf, sizeof buf, f) && buf[0] && std::strcmp(buf, "0") != 0) out += std::string(", waits in ") + buf;
    std::fclose(f);
  }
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

// Whether a thread asleep on a futex waits for a lock it holds itself: the word beside a lock's
// own (where the C library's mutex keeps its owner's thread) names that thread.
bool waitsOnItsOwnLock(pid_t tid) {
#if defined(__x86_64__)
  char path[96];
  std::snprintf(path, sizeof path, "/proc/self/task/%d/syscall", static_cast<int>(tid));
  FILE* f = std::fopen(path, "r");
  if (!f) return false;
  long number = -1;
  unsigned long address = 0;
  const int got = std::fscanf(f, "%ld %lx", &number, &address);
  std::fclose(f);
  constexpr long kFutex = 202;
  int owner = 0;
  return got == 2 && number == kFutex && address && copyMemory(address + 2 * sizeof(int), &owner, sizeof owner) &&
         owner == tid;
#else
  (void)tid;
  return false;
#endif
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

std::string describeFrames(void* const* frames, int depth) {
  return describeStacks({std::vector<void*>(frames, frames + depth)}).front();
}

void Watchdog::start(double hungSeconds, OnHung onHung) {
  hungSeconds_ = hungSeconds;
  onHung_ = std::move(onHung);
  tid_ = static_cast<pid_t>(::syscall(SYS_gettid));
  // The first unwinding loads the unwinder: not in a signal handler.
  void* warm[2];
  ::backtrace(warm, 2);
  struct sigaction sa {};
  sa.sa_handler = takeStack;
  sa.sa_flags = SA_RESTART;
  sigemptyset(&sa.sa_mask);
  ::sigaction(kStackSignal, &sa, nullptr);
  beat();
  alive_ = std::make_shared<int>(0);
  thread_ = std::thread([this, alive = std::weak_ptr<int>(alive_)] {
    int64_t described = -1;
    auto posted = SteadyClock::now();
    while (!quit_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      // The beat is asked for on real time through the main queue, which every wait of the main
      // thread serves: a timer of the run loop's clock would not fire while a manual clock
      // stands still in a real-time wait, and that wait would read as silence.
      if (!beatAsked_.load() && SteadyClock::now() - posted >= std::chrono::milliseconds(100)) {
        // A watch that did not run for a while (a loaded machine's) asked nothing meanwhile: the
        // main thread, which answered all it was asked, owes from the asking, less the time a watch
        // on time takes between an answer and its next asking - unless it does not answer at once,
        // when it may have been silent all along (a block begun before the asking).
        if (const ThreadLook look = lookAtMain(); look.atMs - last_.load() > kAskedOnTimeMs) {
          std::lock_guard lock(meterMutex_);
          meter_.owesFromLateAsking({look.atMs - kAskedOnTimeMs, look.state, look.cpuNs, look.queuedNs},
                                    kLateAnswerGraceMs);
          last_ = look.atMs - kAskedOnTimeMs;
        }
        beatAsked_ = true;
        posted = SteadyClock::now();
        platform::dispatch::mainQueue().async([this, alive] {
          // Run on the main thread, which also stops and ends the watch: alive for this call.
          if (alive.expired()) return;
          beatAsked_ = false;
          beat();
        });
      }
      const int64_t since = last_.load();
      // A main thread that stopped for good is told at once, paused or not (the pauses are
      // short waits of the explorer's own): no action ends to report it.
      if (const int64_t silent = silence(since); onHung_ && silent > hungSeconds_ * 1000) {
        onHung_(static_cast<double>(silent) / 1000.0, describeThreads());
        return;
      }
      if (paused_) continue;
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
  quit_ = true;
  if (thread_.joinable()) thread_.join();
  alive_.reset();
}

void Watchdog::beat() { owesFromNow(); }

void Watchdog::owesFromNow() {
  const ThreadLook look = lookAtMain();
  std::lock_guard lock(meterMutex_);
  meter_.owesFrom(look);
  last_ = look.atMs;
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
  std::lock_guard lock(whereMutex_);
  if (state_.empty()) return "";
  return std::exchange(state_, std::string()) + "  its stack:\n" + std::exchange(told_, std::string());
}

void Watchdog::dropWhere() {
  waitCaptured();
  std::lock_guard lock(whereMutex_);
  state_.clear();
  told_.clear();
}

void Watchdog::waitCaptured() const {
  for (int i = 0; i < 12000 && capturing_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

void Watchdog::capture() {
  char state = '?';
  std::string out = "  main thread:" + threadState(tid_, &state);
  out += waitsOn(tid_, state, out);
  if (out.back() != '\n') out += "\n";
  // A signal cuts a sleep short (it is not restarted): a sleeping thread's stack is read from
  // its memory, which stands still while it sleeps, and the silence is measured until the sleep
  // ends of itself (30 s at most, and no longer than the bound of a main thread stopped for
  // good), so the block is reported at its real length and the stack where it stood. A signal
  // takes the stack of a thread that does not sleep (and of one whose memory could not be read).
  std::vector<void*> frames = inShortenedSleep() ? sleepingStack(tid_) : std::vector<void*>();
  const int64_t since = last_.load();
  for (int i = 0; i < 15000 && !quit_ && last_.load() == since && inShortenedSleep() &&
                  (!onHung_ || silence(since) < hungSeconds_ * 1000);
       ++i) {
    measure(since);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (frames.empty()) frames = signalledStack(tid_);
  // Told here, off the main thread (it reads the binaries' tables, seconds in a large one), on a
  // helper while this watch goes on measuring: a silence that ends meanwhile is told at its length.
  std::string told = "    (not taken)\n";
  if (!frames.empty()) {
    std::atomic<bool> done{false};
    std::thread telling([&] {
      told = describeFrames(frames.data(), static_cast<int>(frames.size()));
      done = true;
    });
    while (!done) {
      if (last_.load() == since) measure(since);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    telling.join();
  }
  std::lock_guard lock(whereMutex_);
  state_ = std::move(out);
  told_ = std::move(told);
}

std::string Watchdog::describeThreads() {
  // The main thread first, then the others by their number.
  std::vector<pid_t> tids{tid_};
  const auto self = static_cast<pid_t>(::syscall(SYS_gettid));
  if (DIR* dir = ::opendir("/proc/self/task")) {
    std::vector<pid_t> others;
    while (dirent* e = ::readdir(dir)) {
      const auto tid = static_cast<pid_t>(std::atoi(e->d_name));
      if (tid > 0 && tid != tid_ && tid != self) others.push_back(tid);
    }
    ::closedir(dir);
    std::sort(others.begin(), others.end());
    tids.insert(tids.end(), others.begin(), others.end());
  }
  std::vector<std::string> heads;
  std::vector<std::vector<void*>> stacks;
  for (const pid_t tid : tids) {
    char state = '?';
    char path[96], name[64] = {};
    std::snprintf(path, sizeof path, "/proc/self/task/%d/comm", static_cast<int>(tid));
    if (FILE* f = std::fopen(path, "r")) {
      if (std::fgets(name, sizeof name, f)) name[std::strcspn(name, "\n")] = 0;
      std::fclose(f);
    }
    std::string head = (tid == tid_ ? std::string("  main thread") : "  thread " + std::to_string(tid)) +
                       (name[0] ? std::string(" \"") + name + "\"" : "") + ":" + threadState(tid, &state);
    if (tid == tid_) head += waitsOn(tid, state, head);
    if (head.back() != '\n') head += "\n";
    // By a signal (the run ends: a sleep it cuts short does no harm); one that does not answer
    // (it blocks the signal, its handler waits on a lock) is read from its memory where it
    // sleeps.
    std::vector<void*> frames = signalledStack(tid);
    if (frames.empty() && stoppedAt(tid).sp) frames = sleepingStack(tid);
    heads.push_back(head);
    stacks.push_back(std::move(frames));
  }
  // Told on a thread of its own, within a bound: what tells the functions (a helper program)
  // might itself wait on what the hang holds; past the bound the addresses stand alone.
  struct Telling {
    std::atomic<bool> done{false};
    std::vector<std::string> told;
  };
  auto telling = std::make_shared<Telling>();
  std::thread([telling, stacks] {
    telling->told = describeStacks(stacks);
    telling->done = true;
  }).detach();
  for (int i = 0; i < 3000 && !telling->done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::string out;
  for (size_t i = 0; i < heads.size(); ++i) {
    out += heads[i] + "  its stack:\n";
    if (stacks[i].empty()) {
      out += "    (not taken)\n";
    } else if (telling->done) {
      out += telling->told[i];
    } else {
      for (void* frame : stacks[i]) {
        char text[32];
        std::snprintf(text, sizeof text, "    %p\n", frame);
        out += text;
      }
    }
  }
  return out;
}

std::string Watchdog::waitsOn(pid_t tid, char state, const std::string& told) {
  // Asleep on a futex: a lock or a synchronous call. A lock it holds itself is its own deadlock;
  // else another thread holds the main one (its stack names which), and the load that keeps that
  // thread from running is no excuse.
  if ((state != 'S' && state != 'D') || told.find("futex") == std::string::npos) return "";
  return waitsOnItsOwnLock(tid) ? kWaitsOnItsOwnLock : kWaitsOnAnotherThread;
}

void SilenceMeter::owesFrom(const ThreadLook& look) {
  since_ = last_ = look;
  graceMs_ = -1;
  queuedMs_ = 0;
}

void SilenceMeter::owesFromLateAsking(const ThreadLook& asked, int64_t graceMs) {
  answered_ = since_;
  since_ = asked;
  graceMs_ = graceMs;
}

int64_t SilenceMeter::since(const ThreadLook& from, const ThreadLook& look) const {
  const int64_t accounted = (look.queuedNs - from.queuedNs) / 1000000;
  return std::max<int64_t>(0, look.atMs - from.atMs - accounted - queuedMs_);
}

int64_t SilenceMeter::silenceAt(const ThreadLook& look) {
  if (look.cpuNs != last_.cpuNs || look.queuedNs != last_.queuedNs) {
    // It ran: the kernel's account now holds its wait.
    queuedMs_ = 0;
  } else if (look.state == 'R' && last_.state == 'R') {
    queuedMs_ += std::max<int64_t>(0, look.atMs - last_.atMs);
  }
  last_ = look;
  const int64_t owed = since(since_, look);
  return graceMs_ >= 0 && owed > graceMs_ ? since(answered_, look) : owed;
}

int64_t Watchdog::silence(int64_t since) {
  const ThreadLook look = lookAtMain();
  std::lock_guard lock(meterMutex_);
  // Answered since: the silence asked about has ended.
  if (last_.load() != since) return 0;
  return meter_.silenceAt(look);
}

int64_t Watchdog::measure(int64_t since) {
  const int64_t gap = silence(since);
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

ThreadLook Watchdog::lookAtMain() const {
  ThreadLook look;
  threadState(tid_, &look.state);
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/task/%d/schedstat", static_cast<int>(tid_));
  if (FILE* f = std::fopen(path, "r")) {
    long long cpu = 0, queued = 0;
    if (std::fscanf(f, "%lld %lld", &cpu, &queued) == 2) {
      look.cpuNs = cpu;
      look.queuedNs = queued;
    }
    std::fclose(f);
  }
  look.atMs = nowMs();
  return look;
}
}  // namespace explore
