#pragma once
// The remote-image tests' world: a manual clock (through the UI harness), the API simulator
// serving pictures on a free port, and a fresh cache folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/dispatch/run_loop.h"
#include "platform/store/directories.h"
#include "platform/ui/remote_image_loader.h"
#include "sim/api/api_simulator.h"
#include "tests/support/ui/ui_harness.h"

namespace remotetest {

using namespace std::chrono_literals;

// What a load answered.
struct Result {
  bool done = false;
  platform::ui::ImagePtr image;
  platform::ui::RemoteImageSource source = platform::ui::RemoteImageSource::None;
  std::string error;
  platform::ui::RemoteImageLoader::Completion completion() {
    return [this](platform::ui::ImagePtr i, platform::ui::RemoteImageSource s, const std::string& e) {
      done = true;
      image = std::move(i);
      source = s;
      error = e;
    };
  }
};

// The disk work asked so far is done.
inline void waitForDisk() { platform::ui::RemoteImageLoader::diskQueue().sync([] {}); }

class RemoteImages : public ::testing::Test {
 protected:
  void SetUp() override {
    harness_ = std::make_unique<testsupport::UiHarness>();
    zvsim::ApiSimulatorOptions options;
    options.port = 0;
    sim_ = std::make_unique<zvsim::ApiSimulator>(options);
    ASSERT_TRUE(sim_->start());
    cacheDir_ = platform::AppDirectories::caches() + "/remote-images-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(cacheDir_);
    // The shared loader starts empty, memory and disk.
    platform::ui::RemoteImageLoader::resetSharedForTests();
    std::filesystem::remove_all(platform::AppDirectories::caches() + "/remote-images");
  }
  void TearDown() override {
    platform::ui::RemoteImageLoader::resetSharedForTests();
    sim_->stop();
    harness_.reset();
  }

  std::unique_ptr<platform::ui::RemoteImageLoader> newLoader(platform::ui::RemoteImageLimits limits = {}) {
    return std::make_unique<platform::ui::RemoteImageLoader>(cacheDir_, limits);
  }
  // Runs the main loop (virtual time) until done, for at most `seconds` of it.
  bool runUntil(const std::function<bool()>& done, double seconds = 10) {
    return platform::dispatch::RunLoop::main().runUntil(done, std::chrono::duration<double>(seconds));
  }

  std::unique_ptr<testsupport::UiHarness> harness_;
  std::unique_ptr<zvsim::ApiSimulator> sim_;
  std::string cacheDir_;
};

}  // namespace remotetest
