#pragma once
// The peers a live screen talks to, started once per test fixture: the API simulator, one
// danmaku server pair and nginx with its RTMP module, all on loopback. The room's address list
// points at nginx; a user is signed in through the real API client and the session store holds
// its room from "my_room". The synthetic camera and microphone feed the engine, and every log
// line is kept so tests can check what was written.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/log.h"
#include "platform/base/settings.h"
#include "sim/api/api_simulator.h"
#include "sim/danmaku/danmaku_server.h"
#include "tests/support/nginx/nginx_rtmp.h"

namespace testsupport {

class LivePeers {
 public:
  static constexpr const char* kUser = "anchor";
  static constexpr const char* kPassword = "secret";

  LivePeers();
  ~LivePeers();
  LivePeers(const LivePeers&) = delete;
  LivePeers& operator=(const LivePeers&) = delete;

  // Starts the three peers, patches the settings to use them (and the synthetic devices, short
  // engine bounds), signs the user in and loads its room. Call after the UI harness exists (it
  // resets the settings). False with *error when a peer could not start.
  bool start(std::string* error = nullptr);
  void stop();

  zvsim::ApiSimulator& api() const { return *api_; }
  sim::DanmakuServer& danmaku() const { return *danmaku_; }
  zvtest::NginxRtmpServer& nginx() { return nginx_; }
  const zvtest::NginxRtmpServer& nginx() const { return nginx_; }

  // The stream key of the room's addresses: secret, it must never reach a log or a click.
  const std::string& streamName() const { return streamName_; }
  // nginx's address for the room's stream.
  std::string pushURL() const { return nginx_.url(streamName_); }
  // An address on a loopback port where nothing listens.
  std::string deadURL() const;
  // The room's list, in order: (id, URL).
  void setRtmpList(const std::vector<std::pair<std::string, std::string>>& list);
  // Starts nginx again after a test killed it (same port is not guaranteed: the list follows).
  bool restartNginx(std::string* error = nullptr);

  std::string roomId() const;
  // What the set-up screen leaves before it opens a camera screen: the room's cover accepted
  // (a portrait start panel lets the start through) and the room's gifts kept in the session.
  void prepareCameraStart();
  // Requests of the simulator for that action.
  size_t count(const std::string& action) const { return api_->requestsFor(action).size(); }

  // Log lines written since start (or the last clearLog).
  std::vector<std::string> logLines() const;
  bool logged(const std::string& line) const;
  void clearLog();

  // ffprobe of the stream while it is pushed: "codec_type:codec_name" per stream, sorted.
  std::vector<std::string> probeStreams(int timeoutSeconds = 20) const;

 private:
  std::unique_ptr<zvsim::ApiSimulator> api_;
  std::unique_ptr<sim::DanmakuServer> danmaku_;
  zvtest::NginxRtmpServer nginx_;
  std::string streamName_;
  mutable std::mutex logMutex_;
  std::vector<std::string> log_;
  platform::LogSink previousSink_;
  bool sinkInstalled_ = false;
};

}  // namespace testsupport
