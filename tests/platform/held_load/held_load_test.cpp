// Run with the audit module (see CMakeLists.txt): loading the test's library stops inside the
// loader, its locks held, until the test removes the mark file or 4 s pass.

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <glib.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/thread_start.h"
#include "tests/support/wait_for.h"
#include "platform/dispatch/queue.h"
#include "platform/media/audio_session.h"
#include "platform/net/http_client.h"
#include "platform/ui/remote_image_loader.h"
#include "platform/ui/text.h"
#include "platform/ui/web_engine_helpers.h"
#include "platform/ui/web_engine_module.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using testsupport::waitFor;

// The count of works that ran, for starts that take a C function.
void* countRaw(void* ran) {
  ++*static_cast<std::atomic<int>*>(ran);
  return nullptr;
}
gpointer countGlib(gpointer ran) { return countRaw(ran); }
void countPooled(gpointer ran, gpointer) { countRaw(ran); }

// Every thread start a screen makes on the main thread (a serial queue's and a global queue's
// first worker, the timer thread, a thread of its own, the record permission's answer, an HTTP
// client's and the picture loader's worker, more starts than threads made ahead, text laid out in
// fonts the text layout library has not matched yet, a thread made with the threads library as
// the program and the libraries it uses make theirs) returns while another thread's library load
// is held inside the loader. The text engine's own thread was
// started as the process started, before any load.
TEST(HeldLoadTest, TheMainThreadsThreadStartsNeverWaitForAnotherThreadsLoad) {
  const char* markText = std::getenv("ZV_HOLD_LOAD_MARK");
  ASSERT_TRUE(markText && *markText) << "run under the audit module (ctest sets it up)";
  const fs::path mark = markText;
  fs::create_directories(mark.parent_path());
  fs::remove(mark);
  const fs::path cache = mark.parent_path() / "images";
  ASSERT_TRUE(waitFor([] { return platform::ui::fontSetUpStarted(); }));
  // The plain threads made ahead, as a program has them by the time its screens load anything:
  // the loading thread's and the four the steps below take.
  ASSERT_TRUE(waitFor([] { return platform::parkedPlainThreadsForTests() >= 5; }));

  std::atomic<void*> handle{nullptr};
  std::thread loading([&] { handle = ::dlopen(ZV_HELD_LIBRARY, RTLD_NOW | RTLD_LOCAL); });
  ASSERT_TRUE(waitFor([&] { return fs::exists(mark); })) << "the audit module held no load";

  std::atomic<int> ran{0};
  auto count = [&ran] { ++ran; };
  std::vector<platform::dispatch::Queue> queues;
  std::unique_ptr<platform::net::HttpClient> client;
  std::unique_ptr<platform::ui::RemoteImageLoader> loader;
  platform::StartedThread own;
  std::vector<std::thread> plain;
  GThread* glibThread = nullptr;
  GThreadPool* pool = nullptr;
  struct Step {
    const char* name;
    std::function<void()> run;
  };
  const std::vector<Step> steps = {
      {"serial queue", [&] { queues.push_back(platform::dispatch::Queue::serial("held.serial")); queues.back().async(count); }},
      {"global queue", [&] { platform::dispatch::globalQueue(platform::dispatch::Priority::Low).async(count); }},
      {"timer", [&] { platform::dispatch::globalQueue().after(1ms, count); }},
      {"own thread", [&] { own = platform::StartedThread(count); }},
      {"record permission", [&] { platform::media::AudioSession::sharedInstance().requestRecordPermission([&](bool) { ++ran; }); }},
      {"HTTP client", [&] { client = std::make_unique<platform::net::HttpClient>(); }},
      {"picture loader", [&] { loader = std::make_unique<platform::ui::RemoteImageLoader>(cache.string(), platform::ui::RemoteImageLimits{}); }},
      {"text in fonts not laid out before", [&] {
         for (const double size : {23.5, 37.0, 41.0}) {
           platform::ui::measureLine("岚舟直播 Live", platform::ui::Font::system(size));
           platform::ui::measureLine("岚舟直播 Live", platform::ui::Font::boldSystem(size));
         }
       }},
      {"ten more queues", [&] {
         for (int i = 0; i < 10; ++i) {
           queues.push_back(platform::dispatch::Queue::serial("held.more"));
           queues.back().async(count);
         }
       }},
      // Starts the program makes with the threads library, and those the libraries it uses make
      // there on a first call from the main thread.
      {"std::thread", [&] { plain.emplace_back(count); }},
      {"detached thread with a small stack", [&] {
         pthread_attr_t attr;
         pthread_attr_init(&attr);
         pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
         pthread_attr_setstacksize(&attr, 256 * 1024);
         pthread_t id;
         EXPECT_EQ(pthread_create(&id, &attr, countRaw, &ran), 0);
         pthread_attr_destroy(&attr);
       }},
      {"GLib thread", [&] { glibThread = g_thread_new("held.glib", countGlib, &ran); }},
      {"GLib thread pool", [&] {
         pool = g_thread_pool_new(countPooled, &ran, 2, FALSE, nullptr);
         g_thread_pool_push(pool, &ran, nullptr);
       }},
  };
  double longest = 0;
  for (const Step& step : steps) {
    const auto from = std::chrono::steady_clock::now();
    step.run();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - from).count();
    longest = std::max(longest, ms);
    // The audit module removes the mark when its bound ends the hold: still there, the load was
    // under way all along, and this step did not wait for it.
    EXPECT_TRUE(fs::exists(mark)) << step.name << " waited for the held load (" << ms << " ms)";
  }
  std::printf("longest main-thread step while the load was held: %.1f ms\n", longest);

  fs::remove(mark);
  loading.join();
  EXPECT_NE(handle.load(), nullptr) << ::dlerror();
  // Every start runs once the load let go.
  constexpr int kRuns = 1 + 1 + 1 + 1 + 1 + 10 + 4;
  EXPECT_TRUE(waitFor([&] { return ran.load() == kRuns; })) << ran.load();
  own.join();
  for (auto& t : plain) t.join();
  if (glibThread) g_thread_join(glibThread);
  if (pool) g_thread_pool_free(pool, FALSE, TRUE);
  loader.reset();
  client.reset();
}

// The web engine's module starts its thread at its first task, which a page posts from the main
// thread: the start goes through the application and returns while another thread's library
// load is held; the thread runs the engine once the load let go. (An entry of its own: the engine
// runs in this process only.)
TEST(HeldLoadTest, TheWebEnginesThreadStartNeverWaitsForAnotherThreadsLoad) {
  const char* markText = std::getenv("ZV_HOLD_LOAD_MARK");
  ASSERT_TRUE(markText && *markText) << "run under the audit module (ctest sets it up)";
  const fs::path mark = markText;
  fs::create_directories(mark.parent_path());
  fs::remove(mark);
  namespace web = platform::ui::web;
  // Opened as a page opens it, before the hold: its own load is not the one held.
  std::string error;
  web::EngineModule* engine = web::openEngineModule(
      web::engineModulePath(fs::read_symlink("/proc/self/exe").parent_path(), ZV_BINARY_DIR), &web::applicationHost(),
      &error);
  ASSERT_NE(engine, nullptr) << error;
  ASSERT_FALSE(engine->running());

  std::atomic<void*> handle{nullptr};
  std::thread loading([&] { handle = ::dlopen(ZV_HELD_LIBRARY, RTLD_NOW | RTLD_LOCAL); });
  ASSERT_TRUE(waitFor([&] { return fs::exists(mark); })) << "the audit module held no load";
  const auto from = std::chrono::steady_clock::now();
  engine->warmUp();
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - from).count();
  EXPECT_TRUE(fs::exists(mark)) << "the engine's thread start waited for the held load (" << ms << " ms)";
  EXPECT_TRUE(engine->running());
  std::printf("the engine's thread start while the load was held: %.1f ms\n", ms);

  fs::remove(mark);
  loading.join();
  EXPECT_NE(handle.load(), nullptr) << ::dlerror();
  // The thread runs the engine's tasks: the warm-up, then the close asked for here, each in turn.
  auto closed = std::make_shared<std::atomic<bool>>(false);
  std::thread([engine, closed] {
    engine->shutdown();
    *closed = true;
  }).detach();
  EXPECT_TRUE(waitFor([&] { return closed->load(); }, std::chrono::seconds(120))) << "the engine's thread ran no task";
  waitFor([] { return !web::helpers::any(); }, std::chrono::seconds(20));
  web::helpers::killAll();
}

}  // namespace
