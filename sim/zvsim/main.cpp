// zvsim: the platform's servers on loopback for the demo and for people replaying a room.
// Each server has one start function below; main starts them, prints where they listen and
// runs until SIGINT or SIGTERM. Faults given on the command line (zvsim --help lists them)
// let a person see how a client meets each one.

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/log.h"
#include "platform/base/settings.h"
#include "sim/api/api_simulator.h"
#include "sim/api/sim_live_room.h"
#include "sim/api/sim_lottery.h"
#include "sim/danmaku/danmaku_server.h"
#include "sim/zvsim/zvsim_options.h"

namespace {

// Pair `index` (from 0) of the danmaku servers; the port options name the first pair, the
// others take free ports.
std::unique_ptr<sim::DanmakuServer> startDanmaku(const sim::ZvsimOptions& options, int index) {
  auto server = std::make_unique<sim::DanmakuServer>();
  sim::DanmakuServerOptions serverOptions = sim::DanmakuServer::optionsFromSettings();
  if (options.danmakuPort >= 0) serverOptions.mainPort = options.danmakuPort;
  if (options.groupPort >= 0) serverOptions.groupPort = options.groupPort;
  if (index > 0) serverOptions.mainPort = serverOptions.groupPort = 0;
  std::string error;
  if (!server->start(serverOptions, &error)) {
    fprintf(stderr, "zvsim: danmaku: %s\n", error.c_str());
    return nullptr;
  }
  if (!options.script.empty()) {
    std::ifstream file(options.script);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (!file || !server->playScriptText(text, &error)) {
      fprintf(stderr, "zvsim: script %s: %s\n", options.script.c_str(),
              error.empty() ? "cannot be read" : error.c_str());
      return nullptr;
    }
  }
  return server;
}

// Prints pair `index`'s ports: a client that reads them may log in at once, so they are printed
// only once everything the pair was told to do at a login (its faults, late answers, a
// violation) is set.
void announceDanmaku(const sim::DanmakuServer& server, int index) {
  if (index == 0) {
    printf("danmaku main %d\n", server.mainPort());
    printf("danmaku group %d\n", server.groupPort());
  } else {
    printf("danmaku pair %d main %d group %d\n", index + 1, server.mainPort(), server.groupPort());
  }
  fflush(stdout);
}

// Plays the --danmaku-fault entries: the behaviours at once, the injected frames and closes one
// second after each accepted login on their link, until stopped.
class DanmakuFaultPlayer {
 public:
  DanmakuFaultPlayer(sim::DanmakuServer& server, const std::vector<sim::ZvsimDanmakuFault>& faults)
      : server_(server) {
    for (const auto& f : faults) {
      if (f.name == sim::kZvsimSilent || f.name == sim::kZvsimNoServerList)
        platform::logf("[zvsim] danmaku fault %s on the main server", f.name.c_str());
      sim::DanmakuFault afterLines;
      if (f.lines >= 0 && sim::zvsimAfterLoginFault(f.name, &afterLines)) {
        const auto link = f.group ? sim::DanmakuLink::Group : sim::DanmakuLink::Main;
        platform::logf("[zvsim] danmaku fault %s on the %s link after %d lines at each login%s", f.name.c_str(),
                       f.group ? "group" : "main", f.lines,
                       f.afterKeepAlives > 0 ? (", at keep-alive " + std::to_string(f.afterKeepAlives)).c_str()
                       : f.afterMs >= 0      ? (", " + std::to_string(f.afterMs) + " ms after it").c_str()
                                             : "");
        server.setAfterLoginFault(link, f.lines, afterLines, f.afterKeepAlives);
        if (f.afterMs >= 0) server.setAfterLoginFaultDelay(link, std::chrono::milliseconds(f.afterMs));
      } else if (f.name == sim::kZvsimSilent) {
        server.setSilent(true);
      } else if (f.name == sim::kZvsimNoServerList) {
        server.setServerListMissing(true);
      } else {
        (f.group ? group_ : main_).push_back(f.name);
      }
    }
    if (!main_.empty() || !group_.empty()) thread_ = std::thread([this] { run(); });
  }
  ~DanmakuFaultPlayer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }

 private:
  size_t acceptedLogins(sim::DanmakuLink link) const {
    size_t n = 0;
    for (const auto& login : server_.logins()) n += login.link == link && login.accepted ? 1 : 0;
    return n;
  }

  void run() {
    size_t seenMain = 0, seenGroup = 0;
    while (!stop_) {
      const size_t mainNow = acceptedLogins(sim::DanmakuLink::Main);
      const size_t groupNow = acceptedLogins(sim::DanmakuLink::Group);
      if (mainNow == seenMain && groupNow == seenGroup) {
        server_.waitFor([&] { return stop_ || acceptedLogins(sim::DanmakuLink::Main) != seenMain ||
                                     acceptedLogins(sim::DanmakuLink::Group) != seenGroup; },
                        std::chrono::milliseconds(200));
        continue;
      }
      // The client's answer to its login comes first, so it sees the fault on a live link.
      const auto due = std::chrono::steady_clock::now() + std::chrono::seconds(1);
      while (!stop_ && std::chrono::steady_clock::now() < due) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (stop_) return;
      if (mainNow != seenMain) play(sim::DanmakuLink::Main, main_);
      if (groupNow != seenGroup) play(sim::DanmakuLink::Group, group_);
      seenMain = mainNow;
      seenGroup = groupNow;
    }
  }

  void play(sim::DanmakuLink link, const std::vector<std::string>& names) {
    const char* linkName = link == sim::DanmakuLink::Main ? "main" : "group";
    for (const auto& name : names) {
      platform::logf("[zvsim] danmaku fault %s on the %s link", name.c_str(), linkName);
      if (name == sim::kZvsimClose) {
        server_.closeClients(link);
        continue;
      }
      for (const auto& f : sim::namedDanmakuFaults())
        if (name == f.name) server_.injectFault(link, f.fault);
    }
  }

  sim::DanmakuServer& server_;
  std::vector<std::string> main_, group_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// The names of the users the settings give the simulator.
std::vector<std::string> settingsUsers() {
  std::vector<std::string> names;
  const platform::Json users = platform::Settings::value("sim.api.users");
  if (users.is_array())
    for (const auto& user : users)
      if (user.is_object() && user.contains("username") && user["username"].is_string())
        names.push_back(user["username"].get<std::string>());
  return names;
}

// The API server; its rooms name every running danmaku main server.
std::unique_ptr<zvsim::ApiSimulator> startApi(const sim::ZvsimOptions& options,
                                              const std::vector<std::unique_ptr<sim::DanmakuServer>>& danmaku) {
  auto api = zvsim::ApiSimulatorOptions::fromSettings();
  if (options.httpPort >= 0) api.port = options.httpPort;
  if (!options.rtmpUrl.empty()) api.rtmpUrl = options.rtmpUrl;
  api.danmakuServers.clear();
  for (const auto& server : danmaku)
    api.danmakuServers.emplace_back(platform::Settings::string("sim.api.danmaku_host", "127.0.0.1"), server->mainPort());
  auto server = std::make_unique<zvsim::ApiSimulator>(api);
  for (const auto& [action, name] : options.apiFaults) {
    for (const auto& f : zvsim::namedApiFaults())
      if (name == f.name) server->setFault(action, f.fault);
    platform::logf("[zvsim] API fault %s on %s", name.c_str(), action == "*" ? "every action" : action.c_str());
  }
  for (const auto& state : options.states) {
    if (state == sim::kZvsimVerifyPhoneOnce) {
      zvsim::ApiFault askPhone;
      askPhone.error = 10;
      askPhone.msg = "请验证手机号";
      server->setFault("get_rtmplist", askPhone);
    } else if (state == sim::kZvsimRoomOnAir) {
      for (const auto& user : settingsUsers()) zvsim::makeLiveRoom(*server, user, std::time(nullptr) - 600);
    } else if (state == sim::kZvsimLotteryDrawing) {
      zvsim::drawLotteriesSlowly(*server);
    }
    platform::logf("[zvsim] state %s", state.c_str());
  }
  for (const auto& [name, value] : options.userFields) {
    for (const auto& user : settingsUsers()) server->setUserFields(user, {{name, platform::Json::parse(value)}});
    platform::logf("[zvsim] user field %s=%s", name.c_str(), value.c_str());
  }
  std::string error;
  if (!server->start(&error)) {
    fprintf(stderr, "zvsim: http: %s\n", error.c_str());
    return nullptr;
  }
  printf("http %d\n", server->port());
  fflush(stdout);
  return server;
}

}  // namespace

int main(int argc, char** argv) {
  sim::ZvsimOptions options;
  std::string error;
  if (!sim::parseZvsimOptions(argc, argv, &options, &error)) {
    fprintf(stderr, "zvsim: %s\n", error.c_str());
    return 2;
  }
  if (options.help) {
    printf("%s", sim::zvsimUsage().c_str());
    return 0;
  }
  if (!platform::Settings::load(argc, argv, &error)) {
    fprintf(stderr, "zvsim: settings: %s\n", error.c_str());
    return 2;
  }
  // Every thread inherits the blocked set, so only sigwait below sees the stop signals.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  std::vector<std::unique_ptr<sim::DanmakuServer>> danmaku;
  std::vector<std::unique_ptr<DanmakuFaultPlayer>> faults;
  for (int i = 0; i < options.danmakuServers; ++i) {
    danmaku.push_back(startDanmaku(options, i));
    if (!danmaku.back()) return 1;
    faults.push_back(std::make_unique<DanmakuFaultPlayer>(*danmaku.back(), options.danmakuFaults));
    if (options.lateKeepAliveEvery > 0) {
      platform::logf("[zvsim] every %d-th keep-alive answered %d ms late", options.lateKeepAliveEvery,
                     options.lateKeepAliveMs);
      danmaku.back()->setLateKeepAliveAnswers(options.lateKeepAliveEvery,
                                              std::chrono::milliseconds(options.lateKeepAliveMs));
    }
    for (const auto& state : options.states)
      if (state == sim::kZvsimLoginViolation)
        danmaku.back()->setLoginViolation(sim::DanmakuViolation{"", std::chrono::seconds(4)});
    announceDanmaku(*danmaku.back(), i);
  }
  auto api = startApi(options, danmaku);
  if (!api) return 1;

  int received = 0;
  sigwait(&stopSignals, &received);
  platform::logf("[zvsim] stopping on signal %d", received);
  faults.clear();
  api->stop();
  for (auto& server : danmaku) server->stop();
  return 0;
}
