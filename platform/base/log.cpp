#include "platform/base/log.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/base/run_clock.h"

namespace platform {
namespace {

// Where lines go. Never destroyed: a thread that ends late (an engine's end) may still log
// while the process's statics are being destroyed, and must find the sink in place.
struct Destination {
  std::mutex mutex;
  LogSink sink;
};
Destination& destination() {
  static auto* d = new Destination;
  return *d;
}

// How standard output or error is written so that a write never blocks for long.
struct Target {
  int fd = -1;
  bool socket = false;       // send() can be told not to wait
  bool nonBlocking = false;  // a description of its own, opened not to block
  bool plain = false;        // a file: a write does not wait for a reader
};
// Per descriptor (1 and 2): 0 not prepared, 1 being prepared, 2 ready.
std::atomic<int> gTargetState[3];
Target gTargets[3];

// A pipe or a terminal gets a description of its own, opened through /proc: the O_NONBLOCK set
// there does not reach whoever shares the inherited one (the shell, the parent). A file keeps
// the inherited one and its shared offset, so lines and the standard streams' writes interleave
// as before.
// A non-blocking description of its own for a pipe or a terminal `fd` (-1 for anything else, or
// when it cannot be opened).
int openNonBlocking(int fd, const struct stat& st) {
  if (!S_ISFIFO(st.st_mode) && !S_ISCHR(st.st_mode)) return -1;
  char path[32];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  return ::open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
}

Target prepareTarget(int fd) {
  Target target;
  target.fd = fd;
  struct stat st;
  if (::fstat(fd, &st) != 0 || S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)) {
    target.plain = true;
    return target;
  }
  if (S_ISSOCK(st.st_mode)) {
    target.socket = true;
    return target;
  }
  const int own = openNonBlocking(fd, st);
  if (own >= 0) {
    target.fd = own;
    target.nonBlocking = true;
  }
  return target;
}

// Takes no lock: the first caller prepares, one racing it waits the few system calls that takes.
Target targetFor(int fd) {
  if (fd != 1 && fd != 2) {
    // Another descriptor is written as it is when it does not block.
    Target target{fd};
    const int flags = ::fcntl(fd, F_GETFL);
    target.nonBlocking = flags >= 0 && (flags & O_NONBLOCK);
    return target;
  }
  int state = gTargetState[fd].load(std::memory_order_acquire);
  if (state == 0 && gTargetState[fd].compare_exchange_strong(state, 1)) {
    gTargets[fd] = prepareTarget(fd);
    gTargetState[fd].store(2, std::memory_order_release);
    return gTargets[fd];
  }
  while (gTargetState[fd].load(std::memory_order_acquire) != 2) std::this_thread::yield();
  return gTargets[fd];
}

// The bytes of `text` written before the bound ran out or the descriptor failed. The bound counts
// only the time this thread could run: a process stopped while its reader was full goes on
// waiting its whole bound once continued.
size_t writeBounded(int fd, std::string_view text, std::chrono::milliseconds bound) {
  const Target target = targetFor(fd);
  RunDeadline deadline(bound);
  size_t done = 0;
  while (done < text.size()) {
    const char* at = text.data() + done;
    const size_t left = text.size() - done;
    ssize_t n = -1;
    if (target.socket) {
      n = ::send(target.fd, at, left, MSG_DONTWAIT | MSG_NOSIGNAL);
    } else if (target.nonBlocking || target.plain) {
      n = ::write(target.fd, at, left);
    } else {
      // Another descriptor (or one that could not be reopened): a write only once there is room,
      // which a racing writer may still take.
      pollfd room{target.fd, POLLOUT, 0};
      if (::poll(&room, 1, 0) == 1 && (room.revents & POLLOUT)) n = ::write(target.fd, at, left);
      else errno = EAGAIN;
    }
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) break;
    const int64_t wait = deadline.nextWaitMs();
    if (wait <= 0) break;
    pollfd room{target.fd, POLLOUT, 0};
    if (::poll(&room, 1, static_cast<int>(wait)) < 0 && errno != EINTR) break;
  }
  return done;
}

// Under the destination's mutex: lines dropped and not yet reported, whether the last write stopped
// inside a line, whether a thread is waiting for room, and when a line last found none.
uint64_t gUnreported = 0;
bool gCut = false;
bool gWaiting = false;
std::chrono::steady_clock::time_point gLastNoRoom;
std::atomic<uint64_t> gDropped{0};

// How long a line waits for a reader that has stopped reading, once per outage; an outage lasts
// while lines keep finding no room less than kCalm apart (a slow reader keeps it going).
constexpr std::chrono::milliseconds kLineBound{200};
constexpr std::chrono::seconds kCalm{1};

// Under the lock: the count of dropped lines, when there is one, before `line`.
std::string withDropCount(std::string_view line) {
  std::string text;
  if (gUnreported > 0) {
    if (gCut) text += '\n';
    text += "[log] standard error took no lines for a while: " + std::to_string(gUnreported) +
            " line(s) dropped\n";
  }
  text.append(line);
  text += '\n';
  return text;
}

// Under the lock: `text` could not be written whole, `written` bytes of it were.
void dropLine(std::string_view text, size_t written) {
  ++gUnreported;
  gDropped.fetch_add(1, std::memory_order_relaxed);
  if (written > 0) gCut = text[written - 1] != '\n';
}

// Called with the lock held, which is let go while waiting for room: the threads that log
// meanwhile drop their lines rather than wait behind this one (a wait of each would make a slow
// reader cost every thread that logs, and hold the lock they all need). Only the first line of an
// outage waits; the others that find no room are counted and dropped at once.
void writeToStandardError(std::unique_lock<std::mutex>& lock, std::string_view line) {
  if (gWaiting) {
    dropLine(line, 0);
    return;
  }
  const std::string text = withDropCount(line);
  // Lines others drop while this one waits are counted after the ones its text reports.
  const uint64_t reported = gUnreported;
  size_t written = writeBounded(2, text, std::chrono::milliseconds(0));
  if (written < text.size()) {
    const auto now = std::chrono::steady_clock::now();
    const bool outage = now - gLastNoRoom < kCalm;
    gLastNoRoom = now;
    if (!outage) {
      // Nobody else writes while this line is unfinished (the lock's holders drop theirs): its
      // rest follows its start.
      gWaiting = true;
      lock.unlock();
      written += writeBounded(2, std::string_view(text).substr(written), kLineBound);
      lock.lock();
      gWaiting = false;
      gLastNoRoom = std::chrono::steady_clock::now();
    }
  }
  if (written == text.size()) {
    gUnreported -= reported;
    gCut = false;
    return;
  }
  dropLine(text, written);
}

// The most bytes of a line as written; what is beyond is cut and said so.
constexpr size_t kLineLimit = 4096;

// The length of the valid UTF-8 sequence at the start of `s` (0 when it is not one): no
// overlong forms, no surrogates, nothing above U+10FFFF.
size_t sequenceLength(std::string_view s) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char c = byte(0);
  size_t n = 0;
  unsigned char low = 0x80, high = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) n = 2;
  else if (c >= 0xE0 && c <= 0xEF) n = 3, low = c == 0xE0 ? 0xA0 : 0x80, high = c == 0xED ? 0x9F : 0xBF;
  else if (c >= 0xF0 && c <= 0xF4) n = 4, low = c == 0xF0 ? 0x90 : 0x80, high = c == 0xF4 ? 0x8F : 0xBF;
  else return 0;
  if (s.size() < n || byte(1) < low || byte(1) > high) return 0;
  for (size_t i = 2; i < n; ++i)
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  return n;
}

// Whether the line can be written as it is: printable ASCII within the limit (the usual line).
bool plain(std::string_view line) {
  if (line.size() > kLineLimit) return false;
  for (char c : line)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) return false;
  return true;
}

// The line as one line of the log: the line breaks around it go (the log ends each line itself);
// control characters (C0, DEL, C1), the Unicode line and paragraph separators and bytes that are
// not UTF-8 are written as escapes, so no text in a line can start another or steer a terminal;
// and a line longer than the limit is cut, saying how much went.
std::string oneLine(std::string_view line) {
  while (!line.empty() && (line.front() == '\n' || line.front() == '\r')) line.remove_prefix(1);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  std::string out;
  out.reserve(std::min(line.size(), kLineLimit) + 16);
  static constexpr char kHex[] = "0123456789abcdef";
  size_t i = 0;
  while (i < line.size() && out.size() < kLineLimit) {
    const auto c = static_cast<unsigned char>(line[i]);
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    if (c == '\n' || c == '\r' || c == '\t') {
      out += c == '\n' ? "\\n" : c == '\r' ? "\\r" : "\\t";
      ++i;
      continue;
    }
    const size_t n = c < 0x80 ? 0 : sequenceLength(line.substr(i));
    if (n == 0) {
      // A control character or a byte that starts no character.
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
      ++i;
      continue;
    }
    // U+0080-U+009F (C1) and U+2028, U+2029.
    const auto second = static_cast<unsigned char>(line[i + 1]);
    const bool c1 = c == 0xC2 && second < 0xA0;
    const bool separator = c == 0xE2 && second == 0x80 && (static_cast<unsigned char>(line[i + 2]) & 0xFE) == 0xA8;
    if (c1 || separator) {
      const unsigned code = c1 ? second : 0x2028u + (static_cast<unsigned char>(line[i + 2]) - 0xA8u);
      out += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(code >> shift) & 0xF];
    } else {
      out.append(line.substr(i, n));
    }
    i += n;
  }
  if (i < line.size()) out += " [cut: " + std::to_string(line.size() - i) + " more bytes]";
  return out;
}

LogLevel initialLevel() {
  const char* env = std::getenv("ZVLIVE_LOG_LEVEL");
  if (!env) return LogLevel::Info;
  if (!std::strcmp(env, "debug")) return LogLevel::Debug;
  if (!std::strcmp(env, "warn")) return LogLevel::Warn;
  if (!std::strcmp(env, "error")) return LogLevel::Error;
  return LogLevel::Info;
}

std::atomic<int> gLevel{static_cast<int>(initialLevel())};

void vlog(LogLevel level, const char* format, va_list args) {
  if (static_cast<int>(level) < gLevel.load(std::memory_order_relaxed)) return;
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n < 0) return;
  std::string line(static_cast<size_t>(n), '\0');
  std::vsnprintf(line.data(), line.size() + 1, format, args);
  logLine(level, line);
}

}  // namespace

void logLine(LogLevel level, std::string_view given) {
  if (static_cast<int>(level) < gLevel.load(std::memory_order_relaxed)) return;
  const bool asGiven = plain(given);
  const std::string escaped = asGiven ? std::string() : oneLine(given);
  const std::string_view line = asGiven ? given : std::string_view(escaped);
  Destination& d = destination();
  std::unique_lock lock(d.mutex);
  if (d.sink) {
    d.sink(level, line);
    return;
  }
  writeToStandardError(lock, line);
}

uint64_t droppedLogLines() { return gDropped.load(std::memory_order_relaxed); }

bool writeWithoutBlocking(int fd, std::string_view text, std::chrono::milliseconds bound) {
  return writeBounded(fd, text, bound) == text.size();
}

namespace {
// The program's own lines to standard output and error, a state each, kept without a lock (a
// thread ending the process may write while others hold every lock): when a line last found no
// room (on the steady clock), whether one is waiting for room, whether lines may wait at all,
// and what came of them.
struct SayState {
  std::atomic<int64_t> lastNoRoom{0};
  std::atomic<bool> waiting{false};
  std::atomic<bool> hurried{false};
  std::atomic<uint64_t> waits{0}, dropped{0};
};
SayState gSay[3];

int64_t steadyNanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

void stopWaitingForReaders() {
  for (auto& state : gSay) state.hurried = true;
}

void sayWithoutStalling(int fd, std::string_view text) {
  if (fd < 0 || fd > 2) {
    writeBounded(fd, text, kLineBound);
    return;
  }
  // As the log's lines: only the first line of an outage waits for room, the others that find
  // none meanwhile go without waiting; an outage lasts while lines keep finding no room less
  // than kCalm apart, so a reader that takes a little now and then costs one wait, not one a line.
  SayState& state = gSay[fd];
  size_t written = writeBounded(fd, text, std::chrono::milliseconds(0));
  if (written < text.size()) {
    const int64_t now = steadyNanos();
    const int64_t last = state.lastNoRoom.exchange(now);
    const bool outage = last != 0 && now - last < std::chrono::nanoseconds(kCalm).count();
    if (!outage && !state.hurried && !state.waiting.exchange(true)) {
      state.waits.fetch_add(1);
      written += writeBounded(fd, text.substr(written), kLineBound);
      state.lastNoRoom = steadyNanos();
      state.waiting = false;
    }
  }
  if (written == text.size()) {
    state.hurried = false;
    return;
  }
  state.dropped.fetch_add(1);
}

ReaderStalls readerStalls(int fd) {
  if (fd < 0 || fd > 2) return {};
  return {gSay[fd].waits.load(), gSay[fd].dropped.load()};
}

void stopStandardStreamsBlocking() {
  for (int fd : {1, 2}) {
    struct stat st;
    if (::fstat(fd, &st) != 0) continue;
    const int own = openNonBlocking(fd, st);
    if (own < 0) continue;
    ::dup2(own, fd);
    ::close(own);
  }
}

void logf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vlog(LogLevel::Info, format, args);
  va_end(args);
}

void logLevelf(LogLevel level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vlog(level, format, args);
  va_end(args);
}

LogSink setLogSink(LogSink sink) {
  Destination& d = destination();
  std::lock_guard lock(d.mutex);
  LogSink previous = std::move(d.sink);
  d.sink = std::move(sink);
  return previous;
}

void setLogLevel(LogLevel level) { gLevel.store(static_cast<int>(level)); }
LogLevel logLevel() { return static_cast<LogLevel>(gLevel.load()); }

bool logEnabled(LogLevel level) { return static_cast<int>(level) >= gLevel.load(std::memory_order_relaxed); }

std::string maskSecret(std::string_view secret) {
  if (secret.empty()) return "";
  if (secret.size() <= 6) return "***";
  return std::string(secret.substr(0, 2)) + "***" + std::string(secret.substr(secret.size() - 2));
}

}  // namespace platform

namespace platform {

std::string maskUrl(std::string_view url) {
  size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return "<local>";
  size_t hostStart = scheme + 3;
  size_t hostEnd = url.find_first_of("/?#", hostStart);
  std::string_view host = url.substr(hostStart, hostEnd == std::string_view::npos ? std::string_view::npos : hostEnd - hostStart);
  if (size_t at = host.rfind('@'); at != std::string_view::npos) host = host.substr(at + 1);
  std::string out = std::string(url.substr(0, hostStart)) + std::string(host);
  if (hostEnd == std::string_view::npos) return out;
  // The application stays when a path follows it; a lone name after the host may be the key
  // itself ("rtmp://host/KEY", with or without a query), and a query may hold one: both go.
  if (hostEnd + 1 == url.size() && url[hostEnd] == '/') return out + "/";
  if (url[hostEnd] == '/') {
    size_t appEnd = url.find('/', hostEnd + 1);
    size_t queryAt = url.find_first_of("?#", hostEnd + 1);
    if (appEnd != std::string_view::npos && appEnd < queryAt) out += url.substr(hostEnd, appEnd - hostEnd);
  }
  return out + "/***";
}

}  // namespace platform
