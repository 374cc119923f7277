// The desktop window showing the portrait live screen while it pushes: the API simulator, a
// danmaku server pair and nginx-rtmp on loopback, the synthetic camera and microphone feeding
// the engine, the audience chatting at 20 lines a second and balloons rising at the top rate.
// Measured for the window at scale 1, 1.5 and 2, over 20 s each (ZV_BENCH_SECONDS sets it):
//   - frame time on the main thread, drawing the tree (render) and handing it to the window
//     (upload) apart, with mean, p50, p95 and max; target: at most 33 ms at scale 1 and 2;
//   - the cost per pixel: the frames are drawn in software and their cost grows with the pixels,
//     fitted to the main thread's CPU time per frame at the three scales, with the largest scale
//     whose frames stay within the budget on this machine;
//   - input latency, from a mouse click put in the window's event queue to the action of the
//     control under it; target: within one frame (33 ms).
// `--one-core` keeps the whole process (push, encoders, drawing) on one processor.
#include <SDL.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/load_average.h"
#include "danmaku/core/danmu_manager.h"
#include "foundation/api/click_log.h"
#include "foundation/app/zv_preferences.h"
#include "foundation/ui/base_view_controller.h"
#include "foundation/ui/navigation_view_controller.h"
#include "live/zv_portrait_record_view_controller.h"
#include "live/zv_zan_view.h"
#include "platform/dispatch/run_loop.h"
#include "platform/net/reachability.h"
#include "platform/render/desktop/desktop_window.h"
#include "setup/portrait/portrait_camera_live_set_view.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/finders.h"
#include "platform/ui/window.h"
#include "tests/support/live/live_peers.h"

namespace {

namespace fs = std::filesystem;
namespace ui = platform::ui;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kChatLinesPerSecond = 20;
// The balloons' top rate: the audience count above the last step of the rate table.
constexpr long kLargeAudience = 50000;
constexpr double kFrameBudgetMs = 1000.0 / 30;

int benchSeconds() {
  const char* text = std::getenv("ZV_BENCH_SECONDS");
  int seconds = text ? std::atoi(text) : 0;
  return seconds > 0 ? seconds : 20;
}

double threadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

double processCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

using zvbench::loadAverage;

struct Figures {
  double mean = 0, p50 = 0, p95 = 0, max = 0;
  size_t count = 0;
};

Figures figuresOf(std::vector<double> ms) {
  Figures f;
  f.count = ms.size();
  if (ms.empty()) return f;
  std::sort(ms.begin(), ms.end());
  double sum = 0;
  for (double v : ms) sum += v;
  f.mean = sum / double(ms.size());
  auto at = [&](double q) { return ms[std::min(ms.size() - 1, size_t(q * double(ms.size() - 1) + 0.5))]; };
  f.p50 = at(0.5);
  f.p95 = at(0.95);
  f.max = ms.back();
  return f;
}

void printFigures(const char* what, const Figures& f) {
  std::printf("  %-22s n=%-5zu mean %7.2f  p50 %7.2f  p95 %7.2f  max %7.2f ms\n", what, f.count, f.mean, f.p50, f.p95,
              f.max);
}

platform::Json chatFields(int n) {
  static const char* texts[] = {"主播晚上好", "这波操作太秀了", "前排围观",
                                "这是一条比较长的弹幕，看看它在列表里怎样换行，再多写几个字", "666"};
  const std::string uid = std::to_string(3000 + n % 97);
  std::string name = "观众", id = "c", avatar = "avatar/";
  name += uid;
  id += std::to_string(n);
  avatar += uid;
  return {{"txt", texts[n % 5]}, {"uid", uid}, {"nn", name}, {"col", n % 7}, {"rg", 1}, {"pg", 1},
          {"cmt", 0}, {"level", 1 + n % 40}, {"bdlv", n % 4}, {"dlv", n % 4}, {"gt", 0},
          {"cid", id}, {"ic", avatar}};
}

// One run of the window at a scale: frames and clicks while the push, chat and balloons go on.
struct WindowRun {
  std::vector<double> renderMs, uploadMs, frameMs, cpuMs, latencyMs;
  double seconds = 0, mainCpu = 0, processCpu = 0;
  double refreshMs = 0;
  int clicksSent = 0;
};

bool runWindow(double scale, int seconds, testsupport::LivePeers& peers, WindowRun& out) {
  namespace desktop = platform::render::desktop;
  std::mutex mutex;
  desktop::DesktopWindow::Options options;
  options.scale = scale;
  options.title = "display bench";
  options.onFrame = [&](const desktop::DesktopWindow::FrameTiming& t) {
    out.renderMs.push_back(t.renderSeconds * 1000);
    out.uploadMs.push_back(t.uploadSeconds * 1000);
    out.frameMs.push_back((t.renderSeconds + t.uploadSeconds) * 1000);
    out.cpuMs.push_back(t.cpuSeconds * 1000);
  };
  std::string error;
  auto window = desktop::DesktopWindow::open(options, &error);
  if (!window) {
    std::fprintf(stderr, "display_bench: %s\n", error.c_str());
    return false;
  }
  // The control the clicks land on: a button on top of the screen, in a corner clear of the
  // screen's own controls; its action stamps the time.
  auto key = ui::Application::shared().keyWindow();
  auto probe = std::make_shared<ui::Button>(ui::Rect(key->bounds().width() - 60, key->bounds().height() / 2, 50, 50));
  std::vector<Clock::time_point> actions;
  struct Stamp {
    std::vector<Clock::time_point>* into;
  };
  auto stamp = std::make_shared<Stamp>(Stamp{&actions});
  probe->addTarget<Stamp>(stamp, ui::TouchUpInside, [](Stamp& s, ui::Control&) { s.into->push_back(Clock::now()); });
  key->addSubview(probe);

  const double fps = 60;
  out.refreshMs = 1000.0 / fps;
  window->start(fps);
  auto& loop = platform::dispatch::RunLoop::main();
  loop.runFor(500ms);  // the first frames, out of the figures
  out.renderMs.clear();
  out.uploadMs.clear();
  out.frameMs.clear();
  out.cpuMs.clear();

  std::atomic<bool> running{true};
  const auto start = Clock::now();
  const double cpuStart = threadCpuSeconds(), processStart = processCpuSeconds();
  // The audience: a chat line every 50 ms.
  std::thread chat([&] {
    const auto link = peers.danmaku().defaultLink("chatmsg");
    for (int n = 0; running.load(); ++n) {
      std::this_thread::sleep_until(start + n * (1000ms / kChatLinesPerSecond));
      peers.danmaku().pushMessage(link, "chatmsg", chatFields(n));
    }
  });
  // The hand: a click on the probe every 230 ms (out of step with the frames), stamped when
  // it enters the window's queue.
  std::vector<Clock::time_point> clicks;
  const uint32_t windowId = window->windowId();
  const int cx = int((probe->frame().midX()) * window->scale()), cy = int(probe->frame().midY() * window->scale());
  std::thread hand([&] {
    for (int n = 1; running.load(); ++n) {
      std::this_thread::sleep_until(start + n * 230ms);
      if (!running.load()) break;
      SDL_Event down{}, up{};
      down.type = SDL_MOUSEBUTTONDOWN;
      down.button.windowID = windowId;
      down.button.button = SDL_BUTTON_LEFT;
      down.button.state = SDL_PRESSED;
      down.button.clicks = 1;
      down.button.x = cx;
      down.button.y = cy;
      up = down;
      up.type = SDL_MOUSEBUTTONUP;
      up.button.state = SDL_RELEASED;
      {
        std::lock_guard lock(mutex);
        clicks.push_back(Clock::now());
      }
      SDL_PushEvent(&down);
      SDL_PushEvent(&up);
    }
  });
  loop.runUntil([&] { return Clock::now() - start >= std::chrono::seconds(seconds); }, std::chrono::seconds(seconds + 5));
  running = false;
  chat.join();
  hand.join();
  loop.runFor(300ms);  // the last clicks' actions
  out.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  out.mainCpu = threadCpuSeconds() - cpuStart;
  out.processCpu = processCpuSeconds() - processStart;
  window->stop();
  probe->removeFromSuperview();
  out.clicksSent = int(clicks.size());
  for (size_t i = 0; i < clicks.size() && i < actions.size(); ++i)
    out.latencyMs.push_back(std::chrono::duration<double, std::milli>(actions[i] - clicks[i]).count());
  return true;
}

// The window is drawn and handed over in software, on the main thread: what a frame costs it
// grows with the pixels. From the median main-thread CPU time per frame at each scale, a
// least-squares fit of a fixed part and a part per pixel (a + b x scale^2): the thread's own CPU
// time, which other processes' load moves far less than wall time does, at several scales, so
// that no two noisy figures alone make the fit. With it, the largest scale whose frames stay
// within the budget on this machine.
void reportPixelCost(const std::vector<std::pair<double, Figures>>& cpuByScale, double pixelsAtScaleOne) {
  if (cpuByScale.size() < 2 || pixelsAtScaleOne <= 0) return;
  double meanX = 0, meanY = 0;
  for (const auto& [scale, f] : cpuByScale) {
    meanX += scale * scale;
    meanY += f.p50;
  }
  meanX /= double(cpuByScale.size());
  meanY /= double(cpuByScale.size());
  double sxy = 0, sxx = 0;
  for (const auto& [scale, f] : cpuByScale) {
    sxy += (scale * scale - meanX) * (f.p50 - meanY);
    sxx += (scale * scale - meanX) * (scale * scale - meanX);
  }
  if (sxx <= 0) return;
  const double perScale2 = sxy / sxx, fixed = meanY - perScale2 * meanX;
  std::printf("cost per pixel, from the main thread's CPU time per frame (median) at %zu scales:", cpuByScale.size());
  for (const auto& [scale, f] : cpuByScale) std::printf(" %.1f: %.2f ms;", scale, f.p50);
  std::printf("\n  fit: %.2f ms + %.2f ms x scale^2, that is %.1f ns per pixel drawn and handed over (load %s)", fixed,
              perScale2, perScale2 / pixelsAtScaleOne * 1e6, loadAverage().c_str());
  if (perScale2 > 0 && kFrameBudgetMs > fixed)
    std::printf("; the %.1f ms budget holds up to scale %.2f\n", kFrameBudgetMs,
                std::sqrt((kFrameBudgetMs - fixed) / perScale2));
  else
    std::printf("\n");
}

// Keeps the process (and every thread it starts later) on one processor of those it may use.
bool pinToOneCore() {
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return false;
  int last = -1;
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &allowed)) last = c;
  if (last < 0) return false;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(last, &one);
  return sched_setaffinity(0, sizeof one, &one) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  bool oneCore = false;
  for (int i = 1; i < argc; ++i) oneCore |= std::strcmp(argv[i], "--one-core") == 0;
  if (oneCore && !pinToOneCore()) {
    std::fprintf(stderr, "display_bench: cannot keep the process on one core\n");
    return 1;
  }
  // A benchmark needs no display: SDL's dummy video driver keeps the window in memory.
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  const fs::path home = fs::temp_directory_path() / ("zv_display_bench_" + std::to_string(::getpid()));
  fs::create_directories(home);
  setenv("ZVLIVE_HOME", home.c_str(), 1);
  const int seconds = benchSeconds();

  auto probe = std::make_shared<platform::net::FakeReachabilityProbe>(platform::net::ReachabilityStatus::WiFi);
  platform::net::Reachability::setProbe(probe);
  auto window = ui::Window::make();
  window->makeKeyAndVisible();
  int status = 0;
  {
    testsupport::LivePeers peers;
    std::string error;
    if (!peers.start(&error)) {
      std::fprintf(stderr, "display_bench: the peers did not start: %s\n", error.c_str());
      return 1;
    }
    platform::setLogLevel(platform::LogLevel::Info);
    peers.prepareCameraStart();
    ZVDanmuManager::resetForTests();
    ZVClickLog::initClickDataWhenAppDidFinishLaunching();
    ZVPreferences::setBool(true, zvPortraitRecordViewController::kTipShownKey);
    auto root = std::make_shared<ZVBaseViewController>();
    window->setRootViewController(root);
    auto screen = std::make_shared<zvPortraitRecordViewController>();
    auto nav = zvNavigationViewController::make(screen);
    root->presentViewController(nav, false);
    auto& loop = platform::dispatch::RunLoop::main();
    // The start panel's cover check and categories, then its start button (first category).
    auto* panel = screen->portraitCameraLiveSetView.get();
    const bool ready = panel && loop.runUntil(
        [&] {
          ui::runUpdatePass();
          return panel->requestedCoverStatus != PortraitCameraLiveSetView::kCoverRequesting &&
                 panel->portraitLiveCategoryCollectionView->selectedPortraitLiveCategoryID.has_value();
        },
        30s);
    const bool live = ready && ui::tapThroughHitTest(panel->startLiveButton.get()) && loop.runUntil(
        [&] { return screen->streamState == KRStreamStateConnected && screen->timeStartRecorder != 0; }, 30s);
    const bool chatting = live && loop.runUntil([&] { return screen->hasRankLists; }, 30s);
    if (!live || !chatting) {
      std::fprintf(stderr, "display_bench: the screen did not go live (%s)\n",
                   !ready ? "the start panel got no answers" : live ? "no danmaku" : "no push");
      status = 1;
    } else {
      loop.runFor(4s);  // the count-down
      // The audience count the keep-alive would bring: balloons at their top rate.
      screen->setPersonNum(std::to_string(kLargeAudience), kLargeAudience);
      std::printf("display_bench: portrait live screen pushing to nginx, %d s per scale%s; cores %ld, load %s\n",
                  seconds, oneCore ? ", the process on one core" : "", long(zvbench::cpuCount()),
                  loadAverage().c_str());
      std::vector<std::pair<double, Figures>> cpuByScale;  // the main thread's CPU per frame
      for (double scale : {1.0, 1.5, 2.0}) {
        WindowRun run;
        if (!runWindow(scale, seconds, peers, run)) {
          status = 1;
          break;
        }
        const Figures frame = figuresOf(run.frameMs);
        cpuByScale.emplace_back(scale, figuresOf(run.cpuMs));
        std::printf("scale %.0f (%.0f x %.0f px): %zu frames in %.1f s (%.1f fps), main thread %.0f %% of a core, "
                    "process %.0f %%; load %s\n",
                    scale, window->bounds().width() * scale, window->bounds().height() * scale, frame.count,
                    run.seconds, double(frame.count) / run.seconds, 100 * run.mainCpu / run.seconds,
                    100 * run.processCpu / run.seconds, loadAverage().c_str());
        printFigures("render", figuresOf(run.renderMs));
        printFigures("upload", figuresOf(run.uploadMs));
        printFigures("frame (render+upload)", frame);
        printFigures("frame, main thread CPU", figuresOf(run.cpuMs));
        const Figures latency = figuresOf(run.latencyMs);
        printFigures("input latency", latency);
        std::printf("  clicks %d, actions %zu (events polled every %.1f ms); targets %.1f ms: frame %s, input %s\n",
                    run.clicksSent, run.latencyMs.size(), run.refreshMs, kFrameBudgetMs,
                    frame.p95 <= kFrameBudgetMs ? "met at p95" : "MISSED at p95",
                    latency.count && latency.p95 <= kFrameBudgetMs ? "met at p95" : "MISSED at p95");
        if (run.latencyMs.size() != size_t(run.clicksSent)) std::printf("  some clicks did not reach the control\n");
      }
      reportPixelCost(cpuByScale, window->bounds().width() * window->bounds().height());
      std::printf("still pushing at the end: %s\n", screen->streamState == KRStreamStateConnected ? "yes" : "NO");
    }
    ZVDanmuManager::sharedInstance()->stop();
    if (screen->zvRecorderManager) screen->zvRecorderManager->disconnect();
    window->setRootViewController(nullptr);
    nav.reset();
    screen.reset();
    root.reset();
    loop.runFor(4s);
    ZVDanmuManager::resetForTests();
    peers.stop();
  }
  platform::net::Reachability::setProbe(nullptr);
  std::error_code ec;
  fs::remove_all(home, ec);
  return status;
}
