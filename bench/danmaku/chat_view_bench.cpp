// A busy room as the live screen's chat list sees it: the simulator's danmaku server sends
// 1,000 chat and gift messages a second through the real danmaku manager into a chat view that
// already holds 500 rows, for 60 s of real time (ZV_BENCH_SECONDS shortens it). Measured: the
// main thread's CPU time as a share of one core (target: at most 20 %), the messages the
// library delivered against those the list took in (target: every one), and the resident
// memory at the start, every 10 s and at the end (target: flat).
//
// Then the lines of a hostile audience, each laid out as the portrait live screen's chat list
// lays out a row (ZVFrameParser::layoutDataForDanmu at a row width of 230 pt): the layout time
// of each (the worst of its runs) and the worst of all (target: at most 5 ms each). Last, the
// simulator plays a hostile audience (resources/sim/hostile_audience.json) through the real
// manager into the chat list: the main thread's longest silence while it plays (target: at
// most 200 ms). And a stopped main thread under a chatty room: resident memory flat while it
// stands, nothing lost once it runs again.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "danmaku/chat/zv_chat_view.h"
#include "danmaku/core/danmu_manager.h"
#include "danmaku/richtext/zv_frame_parser.h"
#include "danmaku/richtext/zv_rich_text_view.h"
#include "foundation/api/api_service.h"
#include "foundation/api/session_store.h"
#include "platform/base/log.h"
#include "platform/base/settings.h"
#include "platform/dispatch/run_loop.h"
#include "platform/render/render.h"
#include "platform/ui/window.h"
#include "protocol/danma_md5.h"
#include "sim/api/api_simulator.h"
#include "sim/danmaku/danmaku_server.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kMessagesPerSecond = 1000;
constexpr int kBatchesPerSecond = 100;  // one batch every 10 ms
constexpr int kPrefilledRows = 500;

double threadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

double processCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

double residentMegabytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

int benchSeconds() {
  const char* text = std::getenv("ZV_BENCH_SECONDS");
  int seconds = text ? std::atoi(text) : 0;
  return seconds > 0 ? seconds : 60;
}

// The live screen's chat list, counting what the library handed it and what entered the list.
class CountingChatView : public ZVChatView {
 public:
  using ZVChatView::ZVChatView;
  std::atomic<int64_t> deliveredChats{0}, deliveredGifts{0};
  int64_t enteredChats = 0, enteredGifts = 0;

  void socketDanmuDidRead(const std::string& text, const std::string& uid, const std::string& ic,
                          const std::string& nickName, const std::string& chatmsgID, uint64_t identity,
                          bool isPayMessage, bool isNotManager, int64_t userLevel, uint64_t bestDeserveLevel,
                          uint64_t deserveLevel, int64_t giftLevel, int color) override {
    ++deliveredChats;
    ZVChatView::socketDanmuDidRead(text, uid, ic, nickName, chatmsgID, identity, isPayMessage, isNotManager,
                                   userLevel, bestDeserveLevel, deserveLevel, giftLevel, color);
  }
  void socketUserSendGift(const std::string& giftId, const std::string& nickName, const std::string& sid,
                          const std::string& ic, int64_t userLevel, uint64_t identity, bool isNotManager,
                          int hits) override {
    ++deliveredGifts;
    ZVChatView::socketUserSendGift(giftId, nickName, sid, ic, userLevel, identity, isNotManager, hits);
  }
  bool checkIfFilteredDanmakuModelForShow(const ZVDanMuModelPtr& model) override {
    bool dropped = ZVChatView::checkIfFilteredDanmakuModelForShow(model);
    if (!dropped && model->type == 2) ++enteredChats;
    if (!dropped && model->type == 1) ++enteredGifts;
    return dropped;
  }
};

// The platform and one danmaku server pair on loopback, the anchor signed in, the manager
// logged in; the log goes to a file as the application's would.
struct Room {
  Room() {
    dir = fs::temp_directory_path() / ("zv_chat_bench_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    setenv("ZVLIVE_HOME", dir.c_str(), 1);
    logFd = ::open((dir / "zvlive.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    platform::setLogSink([fd = logFd](platform::LogLevel, std::string_view line) {
      std::string text(line);
      text += '\n';
      if (::write(fd, text.data(), text.size()) < 0) {
      }
    });
    api = std::make_unique<zvsim::ApiSimulator>(zvsim::ApiSimulatorOptions{});
    server = std::make_unique<sim::DanmakuServer>();
    ok = api->start() && server->start({});
    if (!ok) return;
    platform::Settings::patchForTests({{"api", {{"base_url", api->baseURL()}}}});
    api->setDanmakuServers({{"127.0.0.1", server->mainPort()}});
    ok = signIn() && logIn();
  }
  ~Room() {
    ZVDanmuManager::sharedInstance()->stop();
    if (server) server->stop();
    if (api) api->stop();
    platform::setLogSink(nullptr);
    if (logFd >= 0) ::close(logFd);
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  bool signIn() {
    char digest[33] = {0};
    const std::string password = "secret";
    danma_md5_hex(reinterpret_cast<const unsigned char*>(password.data()), password.size(), digest);
    api->addUser("anchor", digest, true);
    bool done = false;
    std::shared_ptr<ZVUserModel> user;
    ZVAPIService::loginWithUsername("anchor", password, false, [&](bool success, const std::string&, const ZVAPIData& data) {
      done = true;
      if (success) user = data.model<ZVUserModel>();
    });
    platform::dispatch::RunLoop::main().runUntil([&] { return done; }, 10s);
    if (!user) return false;
    user->pwd = digest;
    ZVSessionStore::sharedInstance().setUserModel(user);
    return true;
  }
  bool logIn() {
    auto manager = ZVDanmuManager::sharedInstance();
    manager->start();
    return platform::dispatch::RunLoop::main().runUntil([&] { return manager->isLoggedIn(); }, 20s) &&
           server->waitFor([&] { return server->loggedInClients(sim::DanmakuLink::Main) == 1; }, 5000ms);
  }

  fs::path dir;
  int logFd = -1;
  bool ok = false;
  std::unique_ptr<zvsim::ApiSimulator> api;
  std::unique_ptr<sim::DanmakuServer> server;
};

platform::Json chatFields(int n) {
  static const char* texts[] = {"主播晚上好", "这波操作太秀了[emot:ab001]", "前排围观",
                                "这是一条比较长的弹幕，看看它在列表里怎样换行，再多写几个字", "666"};
  std::string uid = std::to_string(3000 + n % 97);
  return {{"txt", texts[n % 5]}, {"uid", uid}, {"nn", "观众" + uid}, {"col", n % 7}, {"rg", n % 11 == 0 ? 2 : 1},
          {"pg", 1}, {"cmt", 0}, {"level", 1 + n % 40}, {"bdlv", n % 4}, {"dlv", n % 4}, {"gt", n % 3},
          {"cid", std::string("c") + std::to_string(n)}, {"ic", "avatar/" + uid}};
}

platform::Json giftFields(int n) {
  std::string uid = std::to_string(5000 + n % 53);
  return {{"gfid", std::to_string(50 + n % 3)}, {"hits", 1 + n % 5}, {"nn", "送礼的" + uid}, {"uid", uid},
          {"level", 1 + n % 30}, {"ic", "avatar/" + uid}, {"rg", 1}, {"pg", 1}};
}

// An empty chat list of the portrait live screen's size in a visible window.
std::pair<std::shared_ptr<platform::ui::Window>, std::shared_ptr<CountingChatView>> chatListOnScreen() {
  auto window = platform::ui::Window::make();
  window->makeKeyAndVisible();
  auto chat = std::make_shared<CountingChatView>(platform::ui::Rect(0, 0, 375, 400));
  window->addSubview(chat);
  chat->cleanChats();
  return {window, chat};
}

void BM_ChatViewUnderABusyRoom(benchmark::State& state) {
  auto room = std::make_unique<Room>();
  if (!room->ok) {
    state.SkipWithError("the simulator or the danmaku login failed");
    return;
  }
  auto [window, chat] = chatListOnScreen();
  for (int i = 0; i < kPrefilledRows; ++i) {
    auto model = std::make_shared<ZVDanMuModel>();
    model->type = 2;
    model->suid = std::to_string(1000 + i % 50);
    model->userName = "老观众" + model->suid;
    model->userLevel = 1 + i % 40;
    model->content = std::string("早先的一句 ") + std::to_string(i);
    chat->refreshChatTable(model);
  }
  ZVDanmuManager::sharedInstance()->setDelegate(chat);
  platform::dispatch::RunLoop::main().runFor(300ms);
  chat->enteredChats = chat->enteredGifts = 0;

  const int seconds = benchSeconds();
  const int total = kMessagesPerSecond * seconds;
  const auto chatLink = room->server->defaultLink("chatmsg");
  const auto giftLink = room->server->defaultLink("dgb");
  std::atomic<bool> sending{true};
  std::atomic<int> sent{0};
  std::vector<double> rss{residentMegabytes()};

  for (auto _ : state) {
    const double cpuStart = threadCpuSeconds(), processStart = processCpuSeconds();
    const auto start = Clock::now();
    // Ten messages every 10 ms, seven chat lines and three gifts, paced on the clock.
    std::thread feeder([&] {
      const int perBatch = kMessagesPerSecond / kBatchesPerSecond;
      for (int batch = 0; batch < seconds * kBatchesPerSecond; ++batch) {
        std::this_thread::sleep_until(start + batch * 10ms);
        for (int i = 0; i < perBatch; ++i) {
          int n = batch * perBatch + i;
          if (i < 7)
            room->server->pushMessage(chatLink, "chatmsg", chatFields(n));
          else
            room->server->pushMessage(giftLink, "dgb", giftFields(n));
          ++sent;
        }
      }
      sending = false;
    });
    auto& loop = platform::dispatch::RunLoop::main();
    auto sampler = loop.scheduleTimer(std::chrono::seconds(10), true, [&] { rss.push_back(residentMegabytes()); });
    loop.runUntil([&] { return !sending.load(); }, std::chrono::seconds(seconds + 30));
    feeder.join();
    // What is still on its way, and the tick that draws it.
    loop.runUntil([&] { return chat->enteredChats + chat->enteredGifts >= total; }, 10s);
    loop.runFor(300ms);
    sampler.invalidate();
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const double mainCpu = threadCpuSeconds() - cpuStart;
    state.SetIterationTime(wall);
    rss.push_back(residentMegabytes());

    const int64_t delivered = chat->deliveredChats + chat->deliveredGifts;
    const int64_t entered = chat->enteredChats + chat->enteredGifts;
    state.counters["main_cpu_pct_of_core"] = 100.0 * mainCpu / wall;
    state.counters["process_cpu_pct_of_core"] = 100.0 * (processCpuSeconds() - processStart) / wall;
    state.counters["sent"] = sent.load();
    state.counters["delivered"] = static_cast<double>(delivered);
    state.counters["shown"] = static_cast<double>(entered);
    state.counters["rows"] = static_cast<double>(chat->tableView->numberOfRows(0));
    state.counters["visible_cells"] = static_cast<double>(chat->tableView->visibleCells().size());
    state.counters["rss_start_mb"] = rss.front();
    state.counters["rss_end_mb"] = rss.back();
    std::string series;
    for (double mb : rss) series += std::to_string(static_cast<int>(mb + 0.5)) + " ";
    std::printf("resident MB every 10 s: %s\n", series.c_str());
    std::printf("main thread: %.2f s CPU over %.1f s (%.1f %% of a core); delivered %lld of %d sent, shown %lld, "
                "%d rows in the table\n",
                mainCpu, wall, 100.0 * mainCpu / wall, static_cast<long long>(delivered), sent.load(),
                static_cast<long long>(entered), chat->tableView->numberOfRows(0));
    if (entered != delivered) state.SkipWithError("a delivered message was not shown");
  }
  ZVDanmuManager::sharedInstance()->stop();
  chat->removeFromSuperview();
}
BENCHMARK(BM_ChatViewUnderABusyRoom)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// The main thread stops taking work for ZV_BENCH_SECONDS (60 s) while the room sends 200 chat
// lines a second: every queue between the socket and the list holds at its bound and the
// library's reader waits, so resident memory grows by less than 2 MB over the stop (measured
// from its first second to its end). Once the main thread runs again, every line sent reaches
// the list.
void BM_StoppedMainThreadUnderAChattyRoom(benchmark::State& state) {
  constexpr int kLinesPerSecond = 200;
  auto room = std::make_unique<Room>();
  if (!room->ok) {
    state.SkipWithError("the simulator or the danmaku login failed");
    return;
  }
  auto [window, chat] = chatListOnScreen();
  ZVDanmuManager::sharedInstance()->setDelegate(chat);
  auto& loop = platform::dispatch::RunLoop::main();
  loop.runFor(300ms);
  chat->enteredChats = chat->enteredGifts = 0;

  const int seconds = benchSeconds();
  const int total = kLinesPerSecond * seconds;
  const auto chatLink = room->server->defaultLink("chatmsg");
  for (auto _ : state) {
    std::atomic<int> sent{0};
    const auto start = Clock::now();
    // Two lines every 10 ms; a full socket holds the feeder back until the reader takes again.
    std::thread feeder([&] {
      for (int n = 0; n < total; n += 2) {
        std::this_thread::sleep_until(start + (n / 2) * 10ms);
        for (int i = n; i < n + 2; ++i)
          if (room->server->pushMessage(chatLink, "chatmsg", chatFields(i)) == 1) ++sent;
      }
    });
    std::this_thread::sleep_until(start + 1s);
    const double before = residentMegabytes();
    std::this_thread::sleep_until(start + std::chrono::seconds(seconds));
    const double after = residentMegabytes();
    const int sentWhileStopped = sent.load();
    // The main thread takes work again.
    loop.runUntil([&] { return chat->enteredChats >= total; }, std::chrono::seconds(seconds + 60));
    feeder.join();
    loop.runFor(300ms);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    state.counters["rss_growth_mb"] = after - before;
    state.counters["sent_while_stopped"] = sentWhileStopped;
    state.counters["sent"] = sent.load();
    state.counters["delivered"] = static_cast<double>(chat->deliveredChats.load());
    state.counters["shown"] = static_cast<double>(chat->enteredChats);
    std::printf("main thread stopped %d s: resident %.2f MB -> %.2f MB (+%.2f MB, target < 2 MB); %d lines sent "
                "meanwhile; then %lld of %d shown\n",
                seconds, before, after, after - before, sentWhileStopped, static_cast<long long>(chat->enteredChats),
                sent.load());
    if (chat->enteredChats != sent.load()) state.SkipWithError("a line sent was not shown");
  }
  ZVDanmuManager::sharedInstance()->stop();
  chat->removeFromSuperview();
}
BENCHMARK(BM_StoppedMainThreadUnderAChattyRoom)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

std::string repeated(const std::string& unit, size_t bytes) {
  std::string out;
  out.reserve(bytes + unit.size());
  while (out.size() < bytes) out += unit;
  return out;
}

struct HostileLine {
  const char* name;
  ZVDanMuModel model;
};

std::vector<HostileLine> hostileLines() {
  auto chat = [](std::string name, std::string content) {
    ZVDanMuModel m;
    m.type = kZVDanMuChat;
    m.suid = "4001";
    m.userName = std::move(name);
    m.userLevel = 25;
    m.content = std::move(content);
    return m;
  };
  std::vector<HostileLine> lines;
  lines.push_back({"100 kB without a space", chat("观众", std::string(100000, 'x'))});
  lines.push_back({"100 kB of words", chat("观众", repeated("word ", 100000))});
  lines.push_back({"10,000 emoji", chat("观众", repeated("\U0001F600", 40000))});
  lines.push_back({"10,000 emoticon codes", chat("观众", repeated("[emot:ab001]", 120000))});
  lines.push_back({"RTL overrides in name and text", chat(repeated("\u202E坏人", 100000), repeated("\u202Eabc\u2069", 100000))});
  lines.push_back({"invalid UTF-8", chat(repeated("\xC3", 1000), repeated("\xFF\xE4\xB8", 100000))});
  ZVDanMuModel gift;
  gift.type = kZVDanMuGift;
  gift.userName = repeated("\u202E送礼", 100000);
  gift.giftName = std::string(100000, 'g');
  gift.hits = 3;
  lines.push_back({"gift with a 100 kB name", gift});
  ZVDanMuModel rank;
  rank.type = kZVDanMuWeekRankUp;
  rank.userName = "\u202E坏人";
  rank.rankName = std::string(100000, '9');
  lines.push_back({"rank rise with an RTL name", rank});
  return lines;
}

void BM_HostileLinesLaidOut(benchmark::State& state) {
  ZVFrameParserConfig portrait;
  portrait.width = 230;
  portrait.isInLiveRoom = true;
  constexpr int kRuns = 20;
  const auto lines = hostileLines();
  // The fonts a line needs (emoji, CJK) load on their first use, once per process: not a cost of
  // the line.
  for (const auto& line : lines) benchmark::DoNotOptimize(ZVFrameParser::layoutDataForDanmu(line.model, portrait));
  for (auto _ : state) {
    double worstOfAll = 0;
    for (const auto& line : lines) {
      // The main thread's own time (a shared machine's waits for a processor left out), and the
      // wall time beside it.
      std::vector<double> cpu, wall;
      for (int i = 0; i < kRuns; ++i) {
        const double cpuStart = threadCpuSeconds();
        const auto start = Clock::now();
        auto data = ZVFrameParser::layoutDataForDanmu(line.model, portrait);
        wall.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        cpu.push_back((threadCpuSeconds() - cpuStart) * 1000);
        benchmark::DoNotOptimize(data);
      }
      std::sort(cpu.begin(), cpu.end());
      std::sort(wall.begin(), wall.end());
      worstOfAll = std::max(worstOfAll, cpu.back());
      std::printf("hostile line \"%s\": laid out in %.3f ms (median), %.3f ms at worst of %d runs; wall %.3f ms (median), "
                  "%.3f ms at worst\n",
                  line.name, cpu[kRuns / 2], cpu.back(), kRuns, wall[kRuns / 2], wall.back());
    }
    std::printf("hostile lines: worst %.3f ms (target: at most 5 ms)\n", worstOfAll);
    state.counters["worst_ms"] = worstOfAll;
    if (worstOfAll > 5) state.SkipWithError("a hostile line took longer than 5 ms to lay out");
  }
}
BENCHMARK(BM_HostileLinesLaidOut)->Iterations(1)->Unit(benchmark::kMillisecond);

// A chat row's first drawing in the portrait live style (outlined), each run a row never drawn
// before (the bitmap cache cannot help), at the screen's scale.
void BM_OutlinedRowFirstDrawn(benchmark::State& state) {
  ZVFrameParserConfig portrait;
  portrait.width = 230;
  portrait.isInLiveRoom = true;
  portrait.videoType = 1;
  auto chat = [](std::string content) {
    ZVDanMuModel m;
    m.type = kZVDanMuChat;
    m.suid = "4001";
    m.userName = "观众";
    m.userLevel = 25;
    m.content = std::move(content);
    return m;
  };
  struct Row {
    const char* name;
    ZVDanMuModel model;
  } rows[] = {
      {"300 emoji", chat(repeated("\U0001F600\U0001F389\U0001F338\U0001F680\U0001F44D", 1200))},
      {"300 CJK characters", chat(repeated("齉龘麤鬱爨纛", 1800))},
      {"300 Latin letters", chat(std::string(300, 'W'))},
  };
  constexpr int kRuns = 20;
  auto drawOnce = [&](const ZVDanMuModel& model) {
    auto data = ZVFrameParser::layoutDataForDanmu(model, portrait);
    auto view = std::make_shared<ZVRichTextView>(platform::ui::Rect(0, 0, data->width, data->height));
    view->setData(data);
    const double cpuStart = threadCpuSeconds();
    benchmark::DoNotOptimize(platform::render::renderView(*view, 2));
    return (threadCpuSeconds() - cpuStart) * 1000;
  };
  for (auto _ : state) {
    double worstOfAll = 0;
    for (const auto& row : rows) {
      // The first drawing of a process also loads the fonts and their glyphs.
      const double cold = drawOnce(row.model);
      std::vector<double> cpu;
      for (int i = 0; i < kRuns; ++i) cpu.push_back(drawOnce(row.model));
      std::sort(cpu.begin(), cpu.end());
      worstOfAll = std::max(worstOfAll, cpu.back());
      std::printf("outlined row \"%s\": first drawn in %.3f ms (median), %.3f ms at worst of %d rows; %.3f ms in a "
                  "fresh process\n",
                  row.name, cpu[kRuns / 2], cpu.back(), kRuns, cold);
    }
    std::printf("outlined rows: worst %.3f ms (target: at most 16 ms)\n", worstOfAll);
    state.counters["worst_ms"] = worstOfAll;
    if (worstOfAll > 16) state.SkipWithError("an outlined row took longer than 16 ms to draw");
  }
}
BENCHMARK(BM_OutlinedRowFirstDrawn)->Iterations(1)->Unit(benchmark::kMillisecond);

// Nanoseconds a thread has waited for a processor.
int64_t runQueueNs(pid_t tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/schedstat");
  long long onCpu = 0, waiting = 0;
  return in >> onCpu >> waiting ? waiting : 0;
}

void BM_HostileAudience(benchmark::State& state) {
  auto room = std::make_unique<Room>();
  if (!room->ok) {
    state.SkipWithError("the simulator or the danmaku login failed");
    return;
  }
  std::ifstream file(std::string(ZV_RESOURCES_DIR) + "/sim/hostile_audience.json");
  const std::string script{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  auto window = platform::ui::Window::make();
  window->makeKeyAndVisible();
  // The portrait live screen's chat list: rows 230 pt wide.
  auto chat = std::make_shared<CountingChatView>(platform::ui::Rect(0, 300, 250, 300));
  window->addSubview(chat);
  chat->cleanChats();
  ZVDanmuManager::sharedInstance()->setDelegate(chat);
  auto& loop = platform::dispatch::RunLoop::main();
  const pid_t mainThread = static_cast<pid_t>(::syscall(SYS_gettid));
  for (auto _ : state) {
    // A beat of the main run loop every 10 ms; the silence is the longest time between beats,
    // less what the thread waited for a processor meanwhile.
    std::atomic<int64_t> lastBeatNs{0}, lastWaitNs{runQueueNs(mainThread)}, worstNs{0};
    auto now = [] { return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count(); };
    lastBeatNs = now();
    auto beat = loop.scheduleTimer(std::chrono::milliseconds(10), true, [&] {
      lastWaitNs = runQueueNs(mainThread);
      lastBeatNs = now();
    });
    std::atomic<bool> watching{true};
    std::thread watch([&] {
      while (watching) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const int64_t silence = now() - lastBeatNs - (runQueueNs(mainThread) - lastWaitNs);
        if (silence > worstNs) worstNs = silence;
      }
    });
    std::string error;
    if (!room->server->playScriptText(script, &error)) state.SkipWithError(error.c_str());
    const bool done = loop.runUntil(
        [&] {
          for (const auto& m : chat->arrayDanmuModel)
            if (m->content == "hostile audience done") return true;
          return false;
        },
        std::chrono::seconds(120));
    loop.runFor(300ms);
    watching = false;
    watch.join();
    beat.invalidate();
    const double worstMs = static_cast<double>(worstNs.load()) / 1e6;
    state.counters["worst_silence_ms"] = worstMs;
    std::printf("hostile audience: %zu rows shown; the main thread's longest silence %.1f ms (target: at most 200 ms)\n",
                chat->arrayChat.size(), worstMs);
    if (!done) state.SkipWithError("the hostile audience's last line never showed");
  }
  ZVDanmuManager::sharedInstance()->stop();
  chat->removeFromSuperview();
}
BENCHMARK(BM_HostileAudience)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
