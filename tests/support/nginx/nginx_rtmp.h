#pragma once
// Test peers for the push: nginx with its RTMP module on a free loopback port (generated
// config, `meta copy`, a record directory the worker can write), a plain TCP listener that
// accepts and never speaks, bounded runs of the ffmpeg/ffprobe command-line tools, and
// elementary H.264 / AAC streams made with ffmpeg and cut into access units and raw frames.

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace zvtest {

// A fresh directory under the system temp directory, removed by the destructor.
class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "zvtest");
  ~TempDir();
  const std::string& path() const { return path_; }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

 private:
  std::string path_;
};

int freeLoopbackPort();

struct CommandResult {
  int status = -1;  // exit status, -1 when it could not run or was killed at the deadline
  std::string out;  // standard output
  std::string err;  // standard error
};
CommandResult runCommand(const std::vector<std::string>& argv, int timeoutSeconds);

class NginxRtmpServer {
 public:
  NginxRtmpServer() = default;
  ~NginxRtmpServer();
  // The processors nginx is to run on (empty, the default: those of the process that starts it).
  // A bench keeps it off the cores it pins its measured runs to. Set before start.
  void setCores(std::vector<int> cores) { cores_ = std::move(cores); }
  // Starts and waits until the port accepts connections.
  bool start(std::string* error = nullptr);
  // Graceful stop (QUIT), then KILL after a bound; waits for the process.
  void stop();
  // Ends master and worker at once (a server dying mid-push).
  void kill();
  // SIGSTOP / SIGCONT of master and workers (a stalled server).
  void pause();
  void resume();

  bool running() const { return pid_ > 0; }
  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  std::string url(const std::string& stream, const std::string& app = "live") const;
  std::string recordDir() const { return dir_ + "/rec"; }
  std::string errorLog() const;
  // The worker processes (children of the master).
  std::vector<pid_t> workers() const;

 private:
  TempDir* temp_ = nullptr;
  std::string dir_;
  pid_t pid_ = -1;
  int port_ = 0;
  std::vector<int> cores_;
};

// Accepts TCP connections on loopback and never sends a byte.
class SilentTcpServer {
 public:
  SilentTcpServer();
  ~SilentTcpServer();
  int port() const { return port_; }
  // Connections taken so far.
  int accepted() const { return accepted_.load(); }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  std::vector<int> clients_;
  std::thread thread_;
};

struct AccessUnit {
  std::vector<uint8_t> data;  // Annex B, 4-byte start codes
  bool key = false;
};

struct ElementaryStreams {
  std::vector<uint8_t> sps, pps;         // without start code
  std::vector<AccessUnit> video;         // pictures in decoding order
  std::vector<uint8_t> audioConfig;      // AudioSpecificConfig (2 bytes)
  std::vector<std::vector<uint8_t>> audio;  // raw AAC frames
  int width = 0, height = 0, fps = 0, sampleRate = 0, channels = 0;
  // 00 00 00 01 SPS 00 00 00 01 PPS
  std::vector<uint8_t> videoConfig() const;
};

// Made once per (size, fps, seconds, gop) and cached under the build tree.
// videoKbps 0: the encoder's default quality.
bool makeElementaryStreams(int width, int height, int fps, int seconds, int gop, ElementaryStreams* out,
                           std::string* error = nullptr, int videoKbps = 0);
// Writes the raw streams ("v.h264", Annex B, and "a.aac", ADTS) into dir.
bool makeElementaryStreamFiles(const std::string& dir, int width, int height, int fps, int seconds, int gop,
                               int videoKbps, std::string* error = nullptr);
// Cuts those files into access units and raw frames.
bool parseElementaryStreamFiles(const std::string& dir, int width, int height, int fps, ElementaryStreams* out);
// NAL units of an Annex B buffer (without start codes).
std::vector<std::vector<uint8_t>> splitAnnexB(const uint8_t* data, size_t size);

}  // namespace zvtest
