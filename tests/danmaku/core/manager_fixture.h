#pragma once
// The danmaku manager against the simulator: the API server and three danmaku server pairs on
// loopback, a recording delegate, the log captured, and virtual time for the manager's timers
// (the library and the servers run on real threads, so waits are for events, with bounds).

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "danmaku/core/danmu_manager.h"
#include "danmaku/core/danmu_text_decoder.h"
#include "foundation/api/api_service.h"
#include "foundation/api/session_store.h"
#include "platform/base/log.h"
#include "platform/store/preferences_store.h"
#include "platform/dispatch/clock.h"
#include "platform/dispatch/run_loop.h"
#include "protocol/danma_md5.h"
#include "sim/api/api_simulator.h"
#include "sim/danmaku/danmaku_server.h"
#include "tests/danmaku/core/recording_delegate.h"

class ManagerFixture : public ::testing::Test {
 protected:
  using Clock = std::chrono::steady_clock;
  static constexpr auto kWait = std::chrono::seconds(10);

  void SetUp() override {
    if (!realTime_) {
      clock_ = std::make_shared<platform::dispatch::ManualClock>();
      platform::dispatch::setClock(clock_);
    }
    logStart_ = Clock::now();
    previousSink_ = platform::setLogSink([this](platform::LogLevel, std::string_view line) {
      const auto at = Clock::now();
      std::lock_guard lock(logMutex_);
      log_.emplace_back(line);
      logTimes_.push_back(at);
    });
    platform::setLogLevel(platform::LogLevel::Debug);
    api_ = std::make_unique<zvsim::ApiSimulator>(zvsim::ApiSimulatorOptions{});
    ASSERT_TRUE(api_->start());
    patch(platform::Json::object());
    for (auto& server : servers_) {
      server = std::make_unique<sim::DanmakuServer>();
      ASSERT_TRUE(server->start({}));
    }
    useServers({0, 1, 2});
    ZVSessionStore::sharedInstance().resetForTests();
    signIn();
    ZVDanmuManager::resetForTests();
    manager_ = ZVDanmuManager::sharedInstance();
    delegate_ = std::make_shared<RecordingDelegate>();
    manager_->setDelegate(delegate_);
  }

  void TearDown() override {
    // A failed case shows the whole log, each line with its time since the start: what the
    // manager, the library and the servers did, and when, is what a failure is traced from.
    if (HasFailure()) printLog();
    manager_->stop();
    ZVDanmuManager::resetForTests();
    for (auto& server : servers_)
      if (server) server->stop();
    for (auto& server : extra_) server->stop();
    api_->stop();
    platform::dispatch::RunLoop::resetForTests();
    platform::setLogSink(previousSink_);
    platform::setLogLevel(platform::LogLevel::Info);
    ZVSessionStore::sharedInstance().resetForTests();
    platform::Settings::resetForTests();
    platform::dispatch::setClock(nullptr);
  }

  // Settings for the run: the simulator's address, the keep-alive, the back-off. In virtual
  // time the manager's timers jump ahead of the real links whenever the loop is idle, so a
  // session there would count as lasted at once: the cases in virtual time keep the keep-alive
  // at 120 s, which puts the proof of a session beyond every virtual wait they make (and sends
  // no keep-alive). The cases in real time set their own short one.
  void patch(const platform::Json& extra) {
    platform::Json p = {{"api", {{"base_url", api_->baseURL()}}},
                        {"sim", {{"api", {{"time_tolerance_seconds", 0}}}}},
                        {"danmaku", {{"keepalive_interval_seconds", 120}, {"connect_timeout_ms", 20000},
                                     {"relogin_backoff_seconds", 10}}}};
    p.merge_patch(extra);
    platform::Settings::patchForTests(p);
  }

  void signIn() {
    char digest[33] = {0};
    const std::string password = "secret";
    danma_md5_hex(reinterpret_cast<const unsigned char*>(password.data()), password.size(), digest);
    pwd_ = digest;
    api_->addUser("anchor", pwd_, true);
    bool done = false;
    std::shared_ptr<ZVUserModel> user;
    ZVAPIService::loginWithUsername("anchor", password, false,
                                    [&](bool ok, const std::string&, const ZVAPIData& data) {
                                      done = true;
                                      if (ok) user = data.model<ZVUserModel>();
                                    });
    ASSERT_TRUE(platform::dispatch::RunLoop::main().runUntil([&] { return done; }, kWait));
    ASSERT_TRUE(user);
    user->pwd = pwd_;
    ZVSessionStore::sharedInstance().setUserModel(user);
  }

  // The room names these servers (indexes into servers_, or extra servers by port).
  void useServers(const std::vector<int>& indexes) {
    std::vector<std::pair<std::string, int>> list;
    for (int i : indexes) list.emplace_back("127.0.0.1", servers_[i]->mainPort());
    api_->setDanmakuServers(list);
  }
  void useServerPorts(const std::vector<int>& ports) {
    std::vector<std::pair<std::string, int>> list;
    for (int port : ports) list.emplace_back("127.0.0.1", port);
    api_->setDanmakuServers(list);
  }
  // A loopback port nobody listens on: a group entry whose every link fails at once.
  static int closedPort() {
    sim::DanmakuServer probe;
    EXPECT_TRUE(probe.start({}));
    int port = probe.groupPort();
    probe.stop();
    return port;
  }
  sim::DanmakuServer& extraServer(sim::DanmakuAccept accept) {
    extra_.push_back(std::make_unique<sim::DanmakuServer>());
    sim::DanmakuServerOptions options;
    options.mainAccept = accept;
    EXPECT_TRUE(extra_.back()->start(options));
    return *extra_.back();
  }

  // Runs the main loop until the condition holds (real-time bound; virtual time only moves to
  // timers due within the bound).
  bool until(const std::function<bool()>& condition, std::chrono::seconds bound = kWait) {
    return platform::dispatch::RunLoop::main().runUntil(condition, bound);
  }
  bool untilCalls(const std::string& prefix, int n) {
    return until([&] { return delegate_->count(prefix) >= n; });
  }
  // Lets the work queue finish what it has and the main queue run what that posted.
  void settle() {
    manager_->workQueue()->executeAndWait([] {});
    platform::dispatch::RunLoop::main().runFor(std::chrono::milliseconds(0));
  }

  int roomRequests() const { return static_cast<int>(api_->requestsFor("my_room").size()); }
  std::string roomId() const { return api_->room("anchor")["room_id"].get<std::string>(); }

  void printLog() const {
    std::lock_guard lock(logMutex_);
    std::string text = "The log of the failed case (seconds since its start):\n";
    for (size_t i = 0; i < log_.size(); ++i) {
      char stamp[32];
      std::snprintf(stamp, sizeof stamp, "%9.3f  ",
                    std::chrono::duration<double>(logTimes_[i] - logStart_).count());
      text.append(stamp).append(log_[i]).append("\n");
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  }

  std::vector<std::string> logLines() const {
    std::lock_guard lock(logMutex_);
    return log_;
  }
  int logCount(const std::string& prefix) const {
    int n = 0;
    for (const auto& line : logLines()) n += line.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
  }
  // The ports of the "relogin" log lines, in order.
  std::vector<int> reloginPorts() const {
    std::vector<int> ports;
    for (const auto& line : logLines()) {
      auto at = line.find("relogin ip:127.0.0.1 prot:");
      if (at == 0) ports.push_back(std::stoi(line.substr(26)));
    }
    return ports;
  }
  int port(int i) const { return servers_[i]->mainPort(); }
  static int logins(const sim::DanmakuServer& server, sim::DanmakuLink link, bool accepted = true) {
    int n = 0;
    for (const auto& login : server.logins()) n += login.link == link && login.accepted == accepted ? 1 : 0;
    return n;
  }
  // Requests of that type the server received on its main link, decoded.
  static std::vector<std::vector<ZVDanmuItem>> requests(const sim::DanmakuServer& server, const std::string& type) {
    std::vector<std::vector<ZVDanmuItem>> out;
    for (const auto& text : server.received(sim::DanmakuLink::Main)) {
      ZVDanmuTextDecoder d;
      d.parse(text);
      if (d.getItem("type") == type) out.push_back(d.items());
    }
    return out;
  }
  static std::string field(const std::vector<ZVDanmuItem>& items, const std::string& key) {
    for (const auto& item : items)
      if (item.key == key) return item.value;
    return "<absent>";
  }

  // Starts the manager and waits until both links of server `i` are logged in.
  // The simulator's script of every message type without its closing errors (they start
  // re-logins); null when the file cannot be read.
  static platform::Json everyTypeScriptWithoutErrors() {
    std::ifstream file(std::string(ZV_SOURCE_DIR) + "/resources/sim/every_type_script.json");
    platform::Json script = platform::Json::parse(file, nullptr, false);
    if (script.is_discarded()) return nullptr;
    platform::Json messages = platform::Json::array();
    for (const auto& m : script["messages"])
      if (m["type"] != "error") messages.push_back(m);
    script["messages"] = messages;
    return script;
  }

  void startAndLogIn(int i) {
    int before = delegate_->count("connectToServerSuccess");
    manager_->start();
    ASSERT_TRUE(untilCalls("connectToServerSuccess", before + 1)) << "no login to server " << i;
    ASSERT_TRUE(servers_[i]->waitFor([&] { return servers_[i]->loggedInClients(sim::DanmakuLink::Main) == 1; },
                                     std::chrono::milliseconds(5000)));
    ASSERT_TRUE(until([&] { return manager_->isLoggedIn(); }));
  }

  // Set before SetUp: the manager's timers on the system clock (clock_ stays null).
  bool realTime_ = false;
  std::shared_ptr<platform::dispatch::ManualClock> clock_;
  std::unique_ptr<zvsim::ApiSimulator> api_;
  std::unique_ptr<sim::DanmakuServer> servers_[3];
  std::vector<std::unique_ptr<sim::DanmakuServer>> extra_;
  std::shared_ptr<ZVDanmuManager> manager_;
  std::shared_ptr<RecordingDelegate> delegate_;
  std::string pwd_;
  platform::LogSink previousSink_;
  mutable std::mutex logMutex_;
  std::vector<std::string> log_;
  std::vector<Clock::time_point> logTimes_;
  Clock::time_point logStart_;
};
