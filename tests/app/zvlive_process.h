#pragma once
// Runs the zvlive executable as a child process with its output on a pipe: lines can be
// awaited with a deadline, signals sent, and the exit awaited with a bound (then killed).
// Shared by the application's tests and its benchmark.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace zvtest {

class ChildProcess {
 public:
  using Clock = std::chrono::steady_clock;

  ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess() {
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    if (fd_ >= 0) ::close(fd_);
    if (terminal_ >= 0) ::close(terminal_);
  }

  // Before start(): the child's standard output (and error, unless errorFd) is a terminal of its
  // own, raw, whose output holdOutput() stops as Ctrl+S does. False when none can be opened.
  bool useTerminal() {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) return false;
    termios raw{};
    const char* name = ::grantpt(master) == 0 && ::unlockpt(master) == 0 ? ::ptsname(master) : nullptr;
    const int slave = name ? ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
    if (slave < 0 || ::tcgetattr(slave, &raw) != 0) {
      ::close(master);
      if (slave >= 0) ::close(slave);
      return false;
    }
    ::cfmakeraw(&raw);
    ::tcsetattr(slave, TCSANOW, &raw);
    outputFd = slave;
    outputReader = master;
    terminal_ = slave;
    return true;
  }
  // Stops (or lets go on) the output of the child's terminal: its writes wait.
  bool holdOutput(bool held) { return terminal_ >= 0 && ::tcflow(terminal_, held ? TCOOFF : TCOON) == 0; }

  // Before start(): the child's standard output (and error, unless errorFd) goes to `outputFd`
  // instead of a pipe of this object's, and this object reads (and closes) `outputReader`; the
  // caller keeps `outputFd`.
  int outputFd = -1;
  int outputReader = -1;

  // argv[0] is the program path; `env` entries ("NAME=value") are added to this process's
  // environment (replacing same-named ones).
  bool start(const std::vector<std::string>& argv, const std::vector<std::string>& env = {}) {
    int fds[2] = {-1, -1};
    if (outputFd >= 0)
      fds[1] = outputFd;
    else if (::pipe2(fds, O_CLOEXEC) != 0)
      return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errorFd >= 0 ? errorFd : fds[1], 2);
    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e) {
      std::string entry = *e;
      bool replaced = false;
      for (const auto& add : env)
        if (entry.substr(0, entry.find('=') + 1) == add.substr(0, add.find('=') + 1)) replaced = true;
      if (!replaced) envStrings.push_back(entry);
    }
    for (const auto& add : env) envStrings.push_back(add);
    std::vector<char*> cargv, cenv;
    for (const auto& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);
    for (const auto& e : envStrings) cenv.push_back(const_cast<char*>(e.c_str()));
    cenv.push_back(nullptr);
    started_ = Clock::now();
    int rc = posix_spawn(&pid_, argv[0].c_str(), &actions, nullptr, cargv.data(), cenv.data());
    posix_spawn_file_actions_destroy(&actions);
    if (outputFd < 0) {
      ::close(fds[1]);
      fd_ = fds[0];
    } else {
      fd_ = outputReader;
    }
    if (rc != 0) {
      pid_ = -1;
      return false;
    }
    return true;
  }

  // Standard error of the child when set before start() (else it shares the output's pipe).
  int errorFd = -1;

  pid_t pid() const { return pid_; }
  Clock::time_point startedAt() const { return started_; }
  // When waitForExit() saw the exit (within a few milliseconds of it).
  Clock::time_point exitedAt() const { return exitedAt_; }
  const std::string& output() const { return output_; }

  // Waits for a line containing `needle`; the whole line, or nothing at the deadline or when
  // the output ends first.
  std::optional<std::string> waitForLine(const std::string& needle, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
      size_t start = 0;
      for (size_t nl; (nl = output_.find('\n', start)) != std::string::npos; start = nl + 1) {
        if (start < scanned_) continue;
        std::string line = output_.substr(start, nl - start);
        scanned_ = nl + 1;
        if (line.find(needle) != std::string::npos) return line;
      }
      if (!readSome(deadline)) return std::nullopt;
    }
  }

  // Sends a signal.
  bool signal(int sig) { return pid_ > 0 && !exited_ && ::kill(pid_, sig) == 0; }

  // The exit status (as waitpid gives it), reading the rest of the output; nothing at the
  // deadline (the process is then still running). Without `readMeanwhile`, its output is read
  // only once it has exited (a reader that stopped reading).
  std::optional<int> waitForExit(std::chrono::milliseconds timeout, bool readMeanwhile = true) {
    const auto deadline = Clock::now() + timeout;
    while (!exited_) {
      int status = 0;
      pid_t r = ::waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        exited_ = true;
        status_ = status;
        exitedAt_ = Clock::now();
        break;
      }
      if (Clock::now() >= deadline) return std::nullopt;
      if (!readMeanwhile || !readSome(std::min(deadline, Clock::now() + std::chrono::milliseconds(50))))
        ::usleep(readMeanwhile ? 10000 : 2000);
    }
    while (readSome(Clock::now() + std::chrono::milliseconds(200))) {
    }
    return status_;
  }

 private:
  // Reads what is there before the deadline; false at the deadline or at the end of output.
  bool readSome(Clock::time_point deadline) {
    if (fd_ < 0) return false;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left < 0) left = 0;
    pollfd p{fd_, POLLIN, 0};
    int n = ::poll(&p, 1, static_cast<int>(left));
    if (n <= 0) return false;
    char buf[4096];
    ssize_t got = ::read(fd_, buf, sizeof buf);
    if (got <= 0) {
      ::close(fd_);
      fd_ = -1;
      return false;
    }
    output_.append(buf, static_cast<size_t>(got));
    return true;
  }

  pid_t pid_ = -1;
  int fd_ = -1;
  int terminal_ = -1;  // the child's side of its terminal, kept to hold its output
  bool exited_ = false;
  int status_ = 0;
  std::string output_;
  size_t scanned_ = 0;
  Clock::time_point started_;
  Clock::time_point exitedAt_;
};

// The sanitizers' options for a child: this process's, with leak detection off (the GL driver's
// leaks cannot be suppressed) and a halt on the first error, so a report is written whole before
// the process ends.
inline std::vector<std::string> sanitizerEnv() {
  const char* asan = std::getenv("ASAN_OPTIONS");
  const char* ubsan = std::getenv("UBSAN_OPTIONS");
  return {std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":detect_leaks=0:halt_on_error=1",
          std::string("UBSAN_OPTIONS=") + (ubsan ? ubsan : "") + ":halt_on_error=1:print_stacktrace=1"};
}

// The first line of a sanitizer's report anywhere in the output (also after the exit line), or
// nothing.
inline std::optional<std::string> sanitizerReport(const std::string& output) {
  for (const char* mark : {"ERROR: AddressSanitizer", "AddressSanitizer:DEADLYSIGNAL", "ERROR: LeakSanitizer",
                           "runtime error:", "SUMMARY: UndefinedBehaviorSanitizer", "WARNING: ThreadSanitizer"}) {
    const size_t at = output.find(mark);
    if (at == std::string::npos) continue;
    const size_t start = output.rfind('\n', at);
    const size_t from = start == std::string::npos ? 0 : start + 1;
    return output.substr(from, output.find('\n', at) - from);
  }
  return std::nullopt;
}

// VmRSS of a process in kB (0 when unknown).
inline long residentKilobytes(pid_t pid) {
  std::string path = "/proc/" + std::to_string(pid) + "/status";
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return 0;
  char line[256];
  long kb = 0;
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, "VmRSS:", 6) == 0) kb = std::strtol(line + 6, nullptr, 10);
  std::fclose(f);
  return kb;
}

// A pipe whose write end is full from the start and blocking, as an inherited standard error
// that nobody reads is: {read end, write end}, or {-1, -1} when it cannot be made.
inline std::pair<int, int> fullPipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return {-1, -1};
  ::fcntl(fds[1], F_SETPIPE_SZ, 4096);
  char junk[4096] = {};
  while (::write(fds[1], junk, sizeof junk) > 0) {
  }
  ::fcntl(fds[1], F_SETFL, 0);
  return {fds[0], fds[1]};
}

}  // namespace zvtest
