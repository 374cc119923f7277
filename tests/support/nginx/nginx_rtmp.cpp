/*
 * Starts and stops a local nginx RTMP server, runs command-line tools with a deadline, and makes
 * H.264/AAC test streams. NginxRtmpServer writes a config into its own temp directory, forks nginx
 * on a free loopback port, and waits until both the pid file and the port show that this nginx is
 * the one answering. Its stop, kill, pause and resume calls reach the worker processes through the
 * master's children list. runCommand is used to make raw streams with ffmpeg, which the parsers
 * then cut into access units and AAC frames, cached in memory per parameter set.
 */
#include "tests/support/nginx/nginx_rtmp.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

namespace fs = std::filesystem;

namespace zvtest {

namespace {
// Monotonic milliseconds, so deadlines do not move when the wall clock is changed.
int64_t nowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// A blocking connect on loopback. It succeeds only while something listens on the port, and the
// socket is closed either way.
bool canConnect(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

// Yields 0 when the file is missing or holds no number. Callers compare the result with a real
// pid, so 0 never matches.
pid_t readPidFile(const std::string& path) {
  std::ifstream in(path);
  long pid = 0;
  return in >> pid ? static_cast<pid_t>(pid) : 0;
}

// Polls every 10 ms and reaps the child. An error from waitpid (for example, a pid that was
// already reaped) also counts as exited, so callers never spin on it.
bool waitExit(pid_t pid, int timeoutMs) {
  int64_t end = nowMs() + timeoutMs;
  for (;;) {
    int status;
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid || r < 0) return true;
    if (nowMs() > end) return false;
    ::usleep(10000);
  }
}
}  // namespace

// mkdtemp replaces the six X's in place, so it needs a writable, NUL-terminated buffer. Mode 0755
// lets a server running as another user enter the directory.
TempDir::TempDir(const std::string& prefix) {
  std::string tmpl = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (::mkdtemp(buf.data())) path_ = buf.data();
  ::chmod(path_.c_str(), 0755);
}

TempDir::~TempDir() {
  std::error_code ec;
  if (!path_.empty()) fs::remove_all(path_, ec);
}

// Port 0 lets the kernel pick a port, which is then released. Another process may take it before
// the caller binds it, which is why NginxRtmpServer::start retries. Yields 0 when bind fails.
int freeLoopbackPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
  }
  ::close(fd);
  return port;
}

CommandResult runCommand(const std::vector<std::string>& argv, int timeoutSeconds) {
  CommandResult result;
  int outPipe[2], errPipe[2];
  // Closed on exec: a child that another thread starts meanwhile (an nginx that runs for the whole
  // test among them) must not hold this command's pipes open, or their end never comes.
  if (argv.empty() || ::pipe2(outPipe, O_CLOEXEC) != 0) return result;
  if (::pipe2(errPipe, O_CLOEXEC) != 0) {
    ::close(outPipe[0]);
    ::close(outPipe[1]);
    return result;
  }
  // Made before the fork: the child of a threaded process may not allocate (another thread may
  // have held the allocator's lock at the fork, and the child would wait for it forever).
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(outPipe[1], 1);
    ::dup2(errPipe[1], 2);
    int devnull = ::open("/dev/null", O_RDONLY);
    if (devnull >= 0) ::dup2(devnull, 0);
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  if (pid < 0) {
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    return result;
  }
  // Absolute deadline; for example, timeoutSeconds 20 gives now + 20000 ms.
  int64_t end = nowMs() + timeoutSeconds * 1000LL;
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  int open = 2;
  bool killed = false;
  char buf[65536];
  // Reads until both pipes reach end of file. Both must be drained, or a child that fills one pipe
  // blocks forever.
  while (open > 0) {
    int left = static_cast<int>(end - nowMs());
    if (left <= 0) {
      ::kill(pid, SIGKILL);
      killed = true;
      break;
    }
    // A timeout or an interrupted poll just loops back to the deadline check.
    if (::poll(fds, 2, left) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      // POLLHUP with no data left reaches the read below, which returns 0 and closes that pipe.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n <= 0) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      } else {
        (i == 0 ? result.out : result.err).append(buf, static_cast<size_t>(n));
      }
    }
  }
  // Only pipes still open after a deadline kill remain here.
  for (auto& f : fds)
    if (f.fd >= 0) ::close(f.fd);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Exit code 127 means execvp failed in the child. Death by a signal and a deadline kill both
  // give -1.
  result.status = killed ? -1 : (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  return result;
}

NginxRtmpServer::~NginxRtmpServer() {
  stop();
  delete temp_;
}

// Does nothing while a server runs. Each of the 5 attempts takes a new port and config, so a port
// lost to another process costs one attempt.
bool NginxRtmpServer::start(std::string* error) {
  if (pid_ > 0) return true;
  if (!temp_) temp_ = new TempDir("zvnginx");
  dir_ = temp_->path();
  fs::create_directories(recordDir());
  ::chmod(recordDir().c_str(), 0777);  // the worker runs as nobody when started by root
  for (int attempt = 0; attempt < 5; ++attempt) {
    port_ = freeLoopbackPort();
    std::ofstream conf(dir_ + "/nginx.conf");
    conf << "load_module /usr/lib/nginx/modules/ngx_rtmp_module.so;\n"
         << "daemon off; master_process on; worker_processes 1;\n"
         << "pid " << dir_ << "/nginx.pid; error_log " << dir_ << "/error.log info;\n"
         << "events { worker_connections 64; }\n"
         << "rtmp { server { listen 127.0.0.1:" << port_ << "; chunk_size 4096;\n"
         << "  application live { live on; meta copy; record all; record_path " << recordDir() << "; } } }\n";
    conf.close();
    // A stale pid file from an earlier attempt could otherwise pass the readiness check below.
    fs::remove(dir_ + "/nginx.pid");
    // Made before the fork, as above: the child allocates nothing.
    const std::string confPath = dir_ + "/nginx.conf", log = dir_ + "/error.log", prefix = dir_ + "/";
    cpu_set_t cores;
    CPU_ZERO(&cores);
    for (int c : cores_)
      if (c >= 0 && c < CPU_SETSIZE) CPU_SET(c, &cores);
    // An empty or out-of-range core list leaves the child on the starter's affinity.
    const bool placed = CPU_COUNT(&cores) > 0;
    pid_t pid = ::fork();
    if (pid == 0) {
      // Its own cores, not the starter's (which may be pinned for a measurement).
      if (placed) ::sched_setaffinity(0, sizeof cores, &cores);
      int devnull = ::open("/dev/null", O_RDWR);
      if (devnull >= 0) {
        ::dup2(devnull, 0);
        ::dup2(devnull, 1);
        ::dup2(devnull, 2);
      }
      ::execlp("nginx", "nginx", "-p", prefix.c_str(), "-c", confPath.c_str(), "-e", log.c_str(), (char*)nullptr);
      ::_exit(127);
    }
    // A failed fork ends all attempts.
    if (pid < 0) break;
    pid_ = pid;
    int64_t end = nowMs() + 20000;
    while (nowMs() < end) {
      // The port may have been taken by another process meanwhile: it must be our nginx that
      // answers. nginx writes its pid file only after it has bound every listening socket.
      if (readPidFile(dir_ + "/nginx.pid") == pid_ && canConnect(port_)) return true;
      int status;
      // nginx exited on its own (for example, because the port was already bound), so the next
      // attempt gets a new port.
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        break;
      }
      ::usleep(20000);
    }
    // Still running but not ready after 20 s: it is stopped before the retry.
    if (pid_ > 0) stop();
  }
  // Reached only when no attempt succeeded. The error log of the last attempt explains why.
  if (error) *error = "nginx did not start: " + errorLog();
  return false;
}

// The kernel's children list of the master's main thread. It is empty when nothing runs.
std::vector<pid_t> NginxRtmpServer::workers() const {
  std::vector<pid_t> out;
  if (pid_ <= 0) return out;
  std::ifstream in("/proc/" + std::to_string(pid_) + "/task/" + std::to_string(pid_) + "/children");
  pid_t p;
  while (in >> p) out.push_back(p);
  return out;
}

// Resumes first, because a stopped master cannot act on SIGQUIT. The worker pids are read before
// the master exits, since its children list is gone afterwards.
void NginxRtmpServer::stop() {
  if (pid_ <= 0) return;
  resume();
  std::vector<pid_t> w = workers();
  ::kill(pid_, SIGQUIT);
  // Up to 5 s for a graceful exit, then workers and master are killed and waited for again.
  if (!waitExit(pid_, 5000)) {
    for (pid_t p : w) ::kill(p, SIGKILL);
    ::kill(pid_, SIGKILL);
    waitExit(pid_, 5000);
  }
  pid_ = -1;
}

// Workers are listed before the master dies, so they can still be found and killed.
void NginxRtmpServer::kill() {
  if (pid_ <= 0) return;
  std::vector<pid_t> w = workers();
  ::kill(pid_, SIGKILL);
  for (pid_t p : w) ::kill(p, SIGKILL);
  waitExit(pid_, 5000);
  pid_ = -1;
}

// Stops the workers before the master; resume continues the master first and then the workers.
void NginxRtmpServer::pause() {
  if (pid_ <= 0) return;
  for (pid_t p : workers()) ::kill(p, SIGSTOP);
  ::kill(pid_, SIGSTOP);
}

void NginxRtmpServer::resume() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGCONT);
  for (pid_t p : workers()) ::kill(p, SIGCONT);
}

std::string NginxRtmpServer::url(const std::string& stream, const std::string& app) const {
  return "rtmp://127.0.0.1:" + std::to_string(port_) + "/" + app + "/" + stream;
}

std::string NginxRtmpServer::errorLog() const {
  std::ifstream in(dir_ + "/error.log");
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// If bind or listen fails, port_ stays 0. The 50 ms poll lets the thread see stop_ within about
// that long. Accepted sockets are kept open and never read, so clients see a connection that stays
// silent.
SilentTcpServer::SilentTcpServer() {
  fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd_, 16) == 0) {
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  thread_ = std::thread([this] {
    while (!stop_.load()) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) > 0) {
        int c = ::accept(fd_, nullptr, nullptr);
        if (c >= 0) {
          clients_.push_back(c);
          accepted_.fetch_add(1);
        }
      }
    }
  });
}

// The join comes first because clients_ is written only by the thread; after the join it is closed
// here alone.
SilentTcpServer::~SilentTcpServer() {
  stop_.store(true);
  thread_.join();
  for (int c : clients_) ::close(c);
  ::close(fd_);
}

namespace {
const uint8_t kStartCode[4] = {0, 0, 0, 1};

// Prefixes a NAL with 00 00 00 01, the form AccessUnit data uses.
std::vector<uint8_t> withStartCode(const std::vector<uint8_t>& nal) {
  std::vector<uint8_t> out(nal.size() + 4);
  std::copy(kStartCode, kStartCode + 4, out.begin());
  std::copy(nal.begin(), nal.end(), out.begin() + 4);
  return out;
}
}  // namespace

std::vector<uint8_t> ElementaryStreams::videoConfig() const {
  std::vector<uint8_t> out = withStartCode(sps);
  std::vector<uint8_t> p = withStartCode(pps);
  out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Scans for 00 00 01 and trims zeros before each start code, so 4-byte codes leave no stray zero
// behind. Bytes before the first code are dropped. For example, 00 00 00 01 67 AA 00 00 01 68 BB
// gives [67 AA] and [68 BB].
std::vector<std::vector<uint8_t>> splitAnnexB(const uint8_t* data, size_t size) {
  std::vector<std::vector<uint8_t>> nals;
  size_t i = 0, start = std::string::npos;
  while (i + 2 < size) {
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
      if (start != std::string::npos) {
        size_t end = i;
        while (end > start && data[end - 1] == 0) --end;
        nals.emplace_back(data + start, data + end);
      }
      i += 3;
      start = i;
    } else {
      ++i;
    }
  }
  // The last NAL runs to the end of the buffer.
  if (start != std::string::npos && start < size) nals.emplace_back(data + start, data + size);
  return nals;
}

namespace {
std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Builds whole pictures from NALs. Type 7 (SPS) and type 8 (PPS) keep only their first copy, and
// type 9 (access unit delimiter) is dropped. Other non-slice NALs, such as SEI, wait in pending
// and lead the next picture.
bool parseVideo(const std::vector<uint8_t>& bytes, ElementaryStreams* out) {
  std::vector<uint8_t> pending;
  for (auto& nal : splitAnnexB(bytes.data(), bytes.size())) {
    if (nal.empty()) continue;
    int type = nal[0] & 31;
    if (type == 7) {
      if (out->sps.empty()) out->sps = nal;
      continue;
    }
    if (type == 8) {
      if (out->pps.empty()) out->pps = nal;
      continue;
    }
    if (type == 9) continue;
    std::vector<uint8_t> withCode = withStartCode(nal);
    if (type == 1 || type == 5) {
      // The first bit of the slice header is the Exp-Golomb code of first_mb_in_slice, and a
      // leading 1 means 0, so that slice starts a new picture. Any other slice is appended to the
      // current picture.
      bool firstSlice = nal.size() > 1 && (nal[1] & 0x80);
      if (!firstSlice && !out->video.empty()) {
        auto& au = out->video.back().data;
        au.insert(au.end(), withCode.begin(), withCode.end());
        continue;
      }
      AccessUnit au;
      au.data = pending;
      au.data.insert(au.data.end(), withCode.begin(), withCode.end());
      au.key = type == 5;
      out->video.push_back(std::move(au));
      pending.clear();
    } else {
      pending.insert(pending.end(), withCode.begin(), withCode.end());
    }
  }
  // Succeeds only with an SPS, a PPS and at least one picture.
  return !out->sps.empty() && !out->pps.empty() && !out->video.empty();
}

// Reads ADTS headers. The 13-bit frame length includes the header, which is 9 bytes with CRC and 7
// without. The AudioSpecificConfig packs object type 5 bits, rate index 4 bits and channels 4
// bits. For example, profile 1, index 4 (44100) and 2 channels give 0x12 0x10.
bool parseAdts(const std::vector<uint8_t>& bytes, ElementaryStreams* out) {
  size_t i = 0;
  while (i + 7 <= bytes.size()) {
    const uint8_t* h = bytes.data() + i;
    // A lost sync word fails the whole parse.
    if (h[0] != 0xFF || (h[1] & 0xF0) != 0xF0) return false;
    bool crc = !(h[1] & 1);
    int profile = h[2] >> 6;
    int sfi = (h[2] >> 2) & 15;
    int channels = ((h[2] & 1) << 2) | (h[3] >> 6);
    size_t len = ((h[3] & 3u) << 11) | (size_t(h[4]) << 3) | (h[5] >> 5);
    size_t header = crc ? 9 : 7;
    // A truncated last frame ends the parse but keeps the frames read so far.
    if (len < header || i + len > bytes.size()) break;
    if (out->audioConfig.empty()) {
      int aot = profile + 1;
      out->audioConfig = {static_cast<uint8_t>((aot << 3) | (sfi >> 1)),
                          static_cast<uint8_t>(((sfi & 1) << 7) | (channels << 3))};
    }
    out->audio.emplace_back(h + header, h + len);
    i += len;
  }
  return !out->audio.empty();
}
}  // namespace

bool makeElementaryStreamFiles(const std::string& dir, int width, int height, int fps, int seconds, int gop,
                               int videoKbps, std::string* error) {
  std::string size = std::to_string(width) + "x" + std::to_string(height);
  // "-bf 0" allows no B-frames, so decoding order equals display order. "-g" sets the key frame
  // interval, and each ffmpeg run is bounded at 120 s.
  std::vector<std::string> vargs = {"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                    "testsrc=size=" + size + ":rate=" + std::to_string(fps), "-t",
                                    std::to_string(seconds), "-c:v", "libx264", "-bf", "0", "-g",
                                    std::to_string(gop), "-pix_fmt", "yuv420p", "-threads", "1"};
  if (videoKbps > 0) vargs.insert(vargs.end(), {"-b:v", std::to_string(videoKbps) + "k"});
  vargs.insert(vargs.end(), {"-f", "h264", dir + "/v.h264"});
  auto v = runCommand(vargs, 120);
  auto a = runCommand({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                       "sine=frequency=440:sample_rate=44100", "-ac", "2", "-t", std::to_string(seconds), "-c:a",
                       "aac", "-b:a", "128k", "-f", "adts", dir + "/a.aac"},
                      120);
  if (v.status != 0 || a.status != 0) {
    if (error) *error = "ffmpeg failed: " + v.err + a.err;
    return false;
  }
  return true;
}

// sampleRate and channels are fixed to match the ffmpeg audio command. out is left untouched on
// failure.
bool parseElementaryStreamFiles(const std::string& dir, int width, int height, int fps, ElementaryStreams* out) {
  ElementaryStreams s;
  s.width = width;
  s.height = height;
  s.fps = fps;
  s.sampleRate = 44100;
  s.channels = 2;
  if (!parseVideo(readFile(dir + "/v.h264"), &s) || !parseAdts(readFile(dir + "/a.aac"), &s)) return false;
  *out = std::move(s);
  return true;
}

bool makeElementaryStreams(int width, int height, int fps, int seconds, int gop, ElementaryStreams* out,
                           std::string* error, int videoKbps) {
  // A process-wide cache, keyed by every parameter, for example "640x360@30/2/60/0". The lock is
  // held during generation, so concurrent callers with the same key wait and then reuse the
  // result. The temp directory is removed on return.
  static std::mutex mutex;
  static std::map<std::string, ElementaryStreams> cache;
  std::string key = std::to_string(width) + "x" + std::to_string(height) + "@" + std::to_string(fps) + "/" +
                    std::to_string(seconds) + "/" + std::to_string(gop) + "/" + std::to_string(videoKbps);
  std::lock_guard lock(mutex);
  if (auto it = cache.find(key); it != cache.end()) {
    *out = it->second;
    return true;
  }
  TempDir dir("zvmedia");
  if (!makeElementaryStreamFiles(dir.path(), width, height, fps, seconds, gop, videoKbps, error)) return false;
  if (!parseElementaryStreamFiles(dir.path(), width, height, fps, out)) {
    if (error) *error = "cannot parse the elementary streams";
    return false;
  }
  cache[key] = *out;
  return true;
}

}  // namespace zvtest
