#pragma once
// The peers of a whole zvlive run as the demo starts them: nginx with its RTMP module, a
// danmaku server playing the demo audience, and the API simulator with a streamer whose room's
// cover was accepted and whose portrait category is saved.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "platform/base/settings.h"
#include "protocol/danma_md5.h"
#include "sim/api/api_simulator.h"
#include "sim/danmaku/danmaku_server.h"
#include "tests/support/nginx/nginx_rtmp.h"

namespace zvtest {

namespace fs = std::filesystem;

constexpr const char* kUser = "roadstar";
constexpr const char* kPassword = "road-pass-7";

class AppPeersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A parameterised test's name holds a slash ("Name/Param"): one folder, so that the tear-down
    // removes all of it.
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '_');
    dir_ = fs::temp_directory_path() / ("zv_road_" + std::to_string(::getpid()) + "_" + name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    std::string error;
    ASSERT_TRUE(nginx_.start(&error)) << error;
    ASSERT_TRUE(danmaku_.start({}, &error)) << error;
    std::ifstream script(std::string(ZV_SOURCE_DIR) + "/resources/demo/audience.json");
    ASSERT_TRUE(danmaku_.playScriptText(std::string(std::istreambuf_iterator<char>(script), {}), &error)) << error;

    // The streamer comes from the settings as the demo's does: a room whose cover was accepted
    // and whose portrait category is saved.
    char digest[33] = {0};
    danma_md5_hex(reinterpret_cast<const unsigned char*>(kPassword), std::strlen(kPassword), digest);
    platform::Settings::patchForTests(platform::Json{
        {"sim", {{"api", {{"users", {{{"username", kUser}, {"password_md5", digest}, {"room", true},
                                       {"cover_status", 1}, {"portrait_category", "22"}}}}}}}}});
    zvsim::ApiSimulatorOptions options = zvsim::ApiSimulatorOptions::fromSettings();
    options.port = 0;
    options.rtmpUrl = "rtmp://127.0.0.1:" + std::to_string(nginx_.port()) + "/live";
    options.danmakuServers = {{"127.0.0.1", danmaku_.mainPort()}};
    sim_ = std::make_unique<zvsim::ApiSimulator>(options);
    ASSERT_TRUE(sim_->start(&error)) << error;
    settings_ = (dir_ / "settings.json").string();
    std::ofstream(settings_) << platform::Json{{"api", {{"base_url", sim_->baseURL()}}}}.dump();
  }
  void TearDown() override {
    danmaku_.stopScript();
    if (sim_) sim_->stop();
    danmaku_.stop();
    nginx_.stop();
    platform::Settings::resetForTests();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  fs::path dir_;
  std::string settings_;
  zvtest::NginxRtmpServer nginx_;
  sim::DanmakuServer danmaku_;
  std::unique_ptr<zvsim::ApiSimulator> sim_;
};

}  // namespace zvtest
