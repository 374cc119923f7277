// zvsim: the platform's servers on loopback for the demo and for people replaying a room.
// Each server has one start function below; main starts them, prints where they listen and
// runs until SIGINT or SIGTERM.

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <pthread.h>
#include <string>
#include <vector>

#include "platform/base/log.h"
#include "platform/base/settings.h"
#include "sim/api/api_simulator.h"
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
  if (index == 0) {
    printf("danmaku main %d\n", server->mainPort());
    printf("danmaku group %d\n", server->groupPort());
  } else {
    printf("danmaku pair %d main %d group %d\n", index + 1, server->mainPort(), server->groupPort());
  }
  fflush(stdout);
  return server;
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
    fprintf(stderr, "zvsim: %s\n%s", error.c_str(), sim::zvsimUsage().c_str());
    return 2;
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
  for (int i = 0; i < options.danmakuServers; ++i) {
    danmaku.push_back(startDanmaku(options, i));
    if (!danmaku.back()) return 1;
  }
  auto api = startApi(options, danmaku);
  if (!api) return 1;

  int received = 0;
  sigwait(&stopSignals, &received);
  platform::logf("[zvsim] stopping on signal %d", received);
  api->stop();
  for (auto& server : danmaku) server->stop();
  return 0;
}
