#pragma once
// A launch environment: a fresh application folder, a manual clock, the API simulator on a
// free port as the configured base address, the account screens registered, and every
// process-wide object of the launch reset before and after.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "account/account_screens.h"
#include "foundation/api/network_monitor.h"
#include "foundation/app/zv_device_info.h"
#include "foundation/shell/app_delegate.h"
#include "foundation/shell/rank_manager.h"
#include "foundation/ui/screen_registry.h"
#include "platform/base/log.h"
#include "platform/base/settings.h"
#include "platform/dispatch/run_loop.h"
#include "platform/services/analytics.h"
#include "platform/services/journal.h"
#include "platform/services/permissions.h"
#include "platform/services/share_service.h"
#include "platform/ui/application.h"
#include "platform/ui/navigation_controller.h"
#include "sim/api/api_simulator.h"

namespace shelltest {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int counter = 0;
    home_ = fs::temp_directory_path() / ("zv_shell_" + std::to_string(::getpid()) + "_" + std::to_string(++counter));
    fs::remove_all(home_);
    fs::create_directories(home_);
    if (const char* old = std::getenv("ZVLIVE_HOME")) oldHome_ = old;
    ::setenv("ZVLIVE_HOME", home_.c_str(), 1);

    platform::Settings::resetForTests();
    platform::dispatch::RunLoop::resetForTests();
    // Wall time from the real clock: the simulator checks the requests' time stamps against its own.
    clock_ = std::make_shared<platform::dispatch::ManualClock>(
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count());
    platform::dispatch::setClock(clock_);
    ZVDeviceInfo::resetForTests();
    resetProcessObjects();

    zvsim::ApiSimulatorOptions options = zvsim::ApiSimulatorOptions::fromSettings();
    options.port = 0;
    sim_ = std::make_unique<zvsim::ApiSimulator>(options);
    std::string error;
    ASSERT_TRUE(sim_->start(&error)) << error;
    platform::Settings::patchForTests({{"api", {{"base_url", sim_->baseURL()}}}});
    registerAccountScreens();
    platform::setLogSink([this](platform::LogLevel level, std::string_view line) { noteLogLine(level, line); });
  }

  // Counts the answered version checks; the other lines go to standard error as usual.
  void noteLogLine(platform::LogLevel, std::string_view line) {
    if (line.substr(0, 24) == "[launch] version check a" || line.substr(0, 24) == "[launch] version check f")
      ++versionChecks_;
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
  }

  void TearDown() override {
    platform::setLogSink(nullptr);
    platform::setLogLevel(platform::LogLevel::Info);
    platform::services::setJournalObserver(nullptr);
    resetProcessObjects();
    platform::dispatch::RunLoop::resetForTests();
    if (sim_) sim_->stop();
    platform::dispatch::setClock(nullptr);
    platform::Settings::resetForTests();
    ZVDeviceInfo::resetForTests();
    if (oldHome_.empty())
      ::unsetenv("ZVLIVE_HOME");
    else
      ::setenv("ZVLIVE_HOME", oldHome_.c_str(), 1);
    std::error_code ec;
    fs::remove_all(home_, ec);
    fs::remove_all(home_.string() + ".secure", ec);
  }

  static void resetProcessObjects() {
    ZVAppDelegate::shutdown();
    ZVNetworkMonitor::resetForTests();
    ZVRankManager::resetForTests();
    ZVScreenRegistry::shared().resetForTests();
    platform::ui::Application::shared().resetForTests();
    platform::services::clearJournal();
    platform::services::ShareService::shared().resetForTests();
    platform::services::Analytics::shared().resetForTests();
    platform::services::Permissions::shared().resetForTests();
  }

  // Runs the main loop until the condition holds (real time for the network, virtual time
  // otherwise); false after the bound.
  bool runUntil(const std::function<bool()>& done, std::chrono::seconds bound = 20s) {
    return platform::dispatch::RunLoop::main().runUntil(done, bound);
  }

  size_t requestsFor(const std::string& action) const { return sim_->requestsFor(action).size(); }

  // Starts the application as the process would.
  std::shared_ptr<ZVAppDelegate> launch() {
    ++launches_;
    return ZVAppDelegate::launch();
  }

  // Waits until the current launch's requests are answered (the version check of every
  // launch so far, the rank tables of this one), so that none completes in a later test.
  void settleLaunchRequests() {
    ASSERT_TRUE(runUntil([&] {
      auto ranks = ZVRankManager::sharedManager();
      return versionChecks_ >= launches_ && ranks->hasLoadRule() && ranks->hasLoadHonor();
    }));
  }

  std::string rootClass() const {
    auto delegate = ZVAppDelegate::shared();
    auto root = delegate && delegate->window ? delegate->window->rootViewController() : nullptr;
    // "Main" puts its screen into the application's navigation controller.
    if (auto nav = std::dynamic_pointer_cast<platform::ui::NavigationController>(root);
        nav && !nav->viewControllers().empty())
      return nav->viewControllers().front()->className();
    return root ? root->className() : "";
  }

  // A second start of the process: a new delegate over the same stored preferences.
  std::shared_ptr<ZVAppDelegate> relaunch() {
    settleLaunchRequests();
    ZVAppDelegate::shutdown();
    ZVNetworkMonitor::resetForTests();
    ZVRankManager::resetForTests();
    platform::ui::Application::shared().resetForTests();
    return launch();
  }

  fs::path home_;
  std::string oldHome_;
  std::shared_ptr<platform::dispatch::ManualClock> clock_;
  std::unique_ptr<zvsim::ApiSimulator> sim_;
  size_t launches_ = 0;
  std::atomic<size_t> versionChecks_{0};
};

}  // namespace shelltest
