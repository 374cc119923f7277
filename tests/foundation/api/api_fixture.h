/*
 * Points the API client at a local simulator and runs it in virtual time. SetUp installs a manual
 * clock, starts the simulator with loopback RTMP and danmaku addresses, points the settings at the
 * simulator's URL, and clears the session. TearDown undoes these steps in reverse order. Each
 * request's completion goes through capture into an Outcome, and wait turns the main loop until
 * that Outcome is done.
 */
#pragma once
// Runs the API client against the simulator on loopback, in virtual time.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "foundation/api/api_service.h"
#include "foundation/api/session_store.h"
#include "platform/dispatch/clock.h"
#include "platform/dispatch/run_loop.h"
#include "platform/store/preferences_store.h"
#include "protocol/danma_md5.h"
#include "sim/api/api_simulator.h"

// Filled by capture's completion; calls counts how often the completion ran, so a test can see a
// completion that fires twice.
struct Outcome {
  bool done = false;
  bool ok = false;
  int calls = 0;
  std::string message;
  ZVAPIData data;
};

inline std::string md5Of(const std::string& text) {
  // 33 bytes hold 32 hex digits plus the terminator.
  char out[33] = {0};
  danma_md5_hex(reinterpret_cast<const unsigned char*>(text.data()), text.size(), out);
  return out;
}

class ApiFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_ = std::make_shared<platform::dispatch::ManualClock>();
    platform::dispatch::setClock(clock_);
    zvsim::ApiSimulatorOptions options;
    options.rtmpUrl = "rtmp://127.0.0.1:1935/live";
    options.danmakuServers = {{"127.0.0.1", 4001}};
    sim_ = std::make_unique<zvsim::ApiSimulator>(options);
    ASSERT_TRUE(sim_->start());
    // The simulator must be started first, because baseURL gives the address it bound.
    platform::Settings::patchForTests(platform::Json{{"api", {{"base_url", sim_->baseURL()}}},
                                                     {"sim", {{"api", {{"time_tolerance_seconds", 0}}}}}});
    ZVSessionStore::sharedInstance().resetForTests();
  }
  void TearDown() override {
    sim_->stop();
    ZVSessionStore::sharedInstance().resetForTests();
    platform::Settings::resetForTests();
    platform::dispatch::RunLoop::resetForTests();
    platform::dispatch::setClock(nullptr);
  }

  // The completion holds o by reference, so o must outlive the request; wait keeps a local Outcome
  // alive until the completion runs.
  static ZVAPIResponseBlock capture(Outcome& o) {
    return [&o](bool ok, const std::string& message, const ZVAPIData& data) {
      o.done = true;
      o.ok = ok;
      o.message = message;
      o.data = data;
      ++o.calls;
    };
  }
  static void wait(Outcome& o) {
    // Fails the test if no completion arrives within 20 seconds.
    ASSERT_TRUE(platform::dispatch::RunLoop::main().runUntil([&] { return o.done; }, std::chrono::seconds(20)));
  }
  // Runs the main loop for a while in virtual time (answers still arrive in real time).
  static void settle(double seconds = 0.3) {
    platform::dispatch::RunLoop::main().runFor(std::chrono::duration<double>(seconds));
  }

  // Signs "anchor" in through the API and keeps the answer in the session.
  void signIn(bool withRoom = true) {
    // The simulator stores the MD5 of the password, while the login call sends the plain text.
    sim_->addUser("anchor", md5Of("secret"), withRoom);
    Outcome o;
    ZVAPIService::loginWithUsername("anchor", "secret", false, capture(o));
    wait(o);
    ASSERT_TRUE(o.ok) << o.message;
    auto user = o.data.model<ZVUserModel>();
    ASSERT_TRUE(user);
    // Stores the answer in the session, so later calls in the test find the signed-in user there.
    ZVSessionStore::sharedInstance().setUserModel(user);
  }

  std::shared_ptr<platform::dispatch::ManualClock> clock_;
  std::unique_ptr<zvsim::ApiSimulator> sim_;
};
