#include "tests/support/live/live_peers.h"

#include <algorithm>
#include <atomic>
#include <random>
#include <thread>

#include "platform/dispatch/clock.h"

#include "engine/capture/kr_capture_manager.h"
#include "foundation/api/api_service.h"
#include "foundation/api/session_store.h"
#include "platform/dispatch/run_loop.h"
#include "platform/media/camera_device.h"
#include "protocol/danma_md5.h"

namespace testsupport {

using platform::Json;

LivePeers::LivePeers() {
  std::random_device rd;
  char buf[32];
  std::snprintf(buf, sizeof buf, "sk%08x%04x", rd(), rd() & 0xffff);
  streamName_ = buf;
}

LivePeers::~LivePeers() { stop(); }

bool LivePeers::start(std::string* error) {
  previousSink_ = platform::setLogSink([this](platform::LogLevel, std::string_view line) {
    std::lock_guard lock(logMutex_);
    log_.emplace_back(line);
  });
  sinkInstalled_ = true;
  platform::setLogLevel(platform::LogLevel::Debug);

  if (!nginx_.start(error)) return false;
  danmaku_ = std::make_unique<sim::DanmakuServer>();
  if (!danmaku_->start({}, error)) return false;
  api_ = std::make_unique<zvsim::ApiSimulator>(zvsim::ApiSimulatorOptions{});
  if (!api_->start(error)) return false;
  api_->setDanmakuServers({{"127.0.0.1", danmaku_->mainPort()}});

  // The push waits for both streams' configurations (in real time) before it starts: the test's
  // microphone follows the run loop's clock, which a loaded machine can hold still for seconds,
  // and the first picture can take as long there; the wait is given the bound of the tests' waits.
  platform::Settings::patchForTests(Json{
      {"api", {{"base_url", api_->baseURL()}}},
      {"sim", {{"api", {{"time_tolerance_seconds", 0}}}}},
      {"danmaku", {{"keepalive_interval_seconds", 120}, {"connect_timeout_ms", 20000}}},
      {"recorder", {{"io_timeout_ms", 3000}, {"config_wait_ms", 30000}, {"min_free_bytes", 1}}},
      {"engine", {{"machine", "iPhone7,2"}, {"end_session_timeout_ms", 4000}}},
      {"camera", {{"backend", "synthetic"}}},
      {"media", {{"microphone", "synthetic"}}},
  });
  platform::media::resetCameraDevicesForTests();
  KRCaptureManager::resetAuthorizationForTests();

  char digest[33] = {0};
  const std::string password = kPassword;
  danma_md5_hex(reinterpret_cast<const unsigned char*>(password.data()), password.size(), digest);
  api_->addUser(kUser, digest, true);
  setRtmpList({{"3", pushURL()}});

  auto& loop = platform::dispatch::RunLoop::main();
  std::shared_ptr<ZVUserModel> user;
  bool done = false;
  ZVAPIService::loginWithUsername(kUser, password, false, [&](bool ok, const std::string&, const ZVAPIData& data) {
    done = true;
    if (ok) user = data.model<ZVUserModel>();
  });
  if (!loop.runUntil([&] { return done; }, std::chrono::seconds(20)) || !user) {
    if (error) *error = "sign-in failed";
    return false;
  }
  user->pwd = digest;
  ZVSessionStore::sharedInstance().setUserModel(user);

  done = false;
  std::shared_ptr<ZVRoomModel> room;
  ZVAPIService::getMyRoom([&](bool ok, const std::string&, const ZVAPIData& data) {
    done = true;
    if (ok) room = data.model<ZVRoomModel>();
  });
  if (!loop.runUntil([&] { return done; }, std::chrono::seconds(20)) || !room) {
    if (error) *error = "my_room failed";
    return false;
  }
  ZVSessionStore::sharedInstance().setZvRoomModel(room);
  api_->clearRequests();
  return true;
}

void LivePeers::prepareCameraStart() {
  api_->setCoverStatus(kUser, 1);
  if (auto room = ZVSessionStore::sharedInstance().zvRoomModel(); room && room->gift)
    ZVSessionStore::sharedInstance().setGiftList(&*room->gift);
}

void LivePeers::stop() {
  if (api_) api_->stop();
  if (danmaku_) danmaku_->stop();
  nginx_.stop();
  ZVSessionStore::sharedInstance().resetForTests();
  if (sinkInstalled_) {
    platform::setLogSink(previousSink_);
    platform::setLogLevel(platform::LogLevel::Info);
    sinkInstalled_ = false;
  }
}

std::string LivePeers::deadURL() const {
  return "rtmp://127.0.0.1:" + std::to_string(zvtest::freeLoopbackPort()) + "/live/" + streamName_;
}

void LivePeers::setRtmpList(const std::vector<std::pair<std::string, std::string>>& list) {
  std::vector<zvsim::SimRtmpAddress> addresses;
  for (const auto& [id, url] : list) addresses.push_back({id, url});
  api_->setRtmpList(kUser, std::move(addresses));
}

bool LivePeers::restartNginx(std::string* error) {
  nginx_.stop();
  return nginx_.start(error);
}

std::string LivePeers::roomId() const { return api_->room(kUser)["room_id"].get<std::string>(); }

std::vector<std::string> LivePeers::logLines() const {
  std::lock_guard lock(logMutex_);
  return log_;
}

bool LivePeers::logged(const std::string& line) const {
  std::lock_guard lock(logMutex_);
  return std::find(log_.begin(), log_.end(), line) != log_.end();
}

void LivePeers::clearLog() {
  std::lock_guard lock(logMutex_);
  log_.clear();
}

std::vector<std::string> LivePeers::probeStreams(int timeoutSeconds) const {
  // The synthetic microphone is paced by the process clock: while the probe reads the stream,
  // a manual clock moves with real time so that sound reaches the push as well. It follows the
  // real time that passed, not the pauses asked for: on a loaded machine a 10 ms pause lasts much
  // longer, and sound paced by fewer steps would fall behind the pictures the probe reads.
  auto clock = std::dynamic_pointer_cast<platform::dispatch::ManualClock>(platform::dispatch::clock());
  std::atomic<bool> probing{true};
  std::thread pump;
  if (clock) {
    pump = std::thread([&] {
      auto last = std::chrono::steady_clock::now();
      while (probing) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const auto now = std::chrono::steady_clock::now();
        clock->advance(std::chrono::duration_cast<std::chrono::milliseconds>(now - last));
        last += std::chrono::duration_cast<std::chrono::milliseconds>(now - last);
      }
    });
  }
  auto result = zvtest::runCommand({"ffprobe", "-v", "error", "-rw_timeout", "15000000", "-show_entries",
                                    "stream=codec_type,codec_name", "-of", "json", pushURL()},
                                   timeoutSeconds);
  probing = false;
  if (pump.joinable()) pump.join();
  std::vector<std::string> out;
  Json j = Json::parse(result.out, nullptr, false);
  if (j.is_discarded() || !j.contains("streams")) return out;
  for (const auto& s : j["streams"]) out.push_back(s.value("codec_type", "") + ":" + s.value("codec_name", ""));
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace testsupport
