#include "platform/ui/web_view_engine.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <system_error>

#include "platform/base/death_calls.h"
#include "platform/base/json_input.h"
#include "platform/base/lazy_library.h"
#include "platform/base/log.h"
#include "platform/base/settings.h"
#include "platform/base/thread_start.h"
#include "platform/base/value.h"
#include "platform/dispatch/queue.h"
#include "platform/net/http_client.h"
#include "platform/store/directories.h"
#include "platform/ui/web_engine_helpers.h"
#include "platform/ui/web_engine_module.h"

namespace platform::ui::web {

namespace fs = std::filesystem;

// The build tree the programs were built in (empty when the build does not say).
#ifndef ZV_BUILD_TREE
#define ZV_BUILD_TREE ""
#endif

// A page of the module, or, when the module could not be opened, a page whose every load fails
// with the reason.
struct EnginePage::State {
  std::unique_ptr<PageBackend> backend;
  std::weak_ptr<PageSink> sink;
  std::string unavailable;
};

namespace {

// The waiter of an engine's thread; the thread goes on its own once no one can wait for it.
struct EngineThread {
  StartedThread thread;
  ~EngineThread() {
    if (thread.joinable()) thread.detach();
  }
};

}  // namespace

const EngineHost& applicationHost() {
  static const EngineHost host{
      [](std::function<void()> task) { dispatch::mainQueue().async(std::move(task)); },
      [](const std::string& line) { logf("%s", line.c_str()); },
      [] {
        // Empty without a caches folder that can be used: the engine then keeps nothing on disk.
        const std::string caches = AppDirectories::caches();
        return Settings::string("web.engine_dir", caches.empty() ? std::string() : caches + "/web-engine");
      },
      [](const std::string& url) { return net::originOf(url); },
      [](const std::string& text) -> std::optional<std::pair<uint64_t, std::string>> {
        auto message = parseJson(text);
        if (!message || !message->is_object()) return std::nullopt;
        return std::pair{static_cast<uint64_t>(intValue(member(*message, "id"))),
                         stringValue(member(*message, "data"))};
      },
      [](std::function<void()> work) -> std::function<void()> {
        auto started = std::make_shared<EngineThread>();
        started->thread = StartedThread(std::move(work));
        return [started] {
          if (started->thread.joinable()) started->thread.join();
        };
      },
  };
  return host;
}

namespace {

// ---- the helper processes on every way out ----

// The fatal signals' earlier actions, taken again once the helpers are ended.
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS};
struct sigaction earlierActions[std::size(kFatalSignals)];

void endHelpersOnSignal(int sig, siginfo_t* info, void* context) {
  helpers::killAll();
  for (size_t i = 0; i < std::size(kFatalSignals); ++i) {
    if (kFatalSignals[i] != sig) continue;
    const struct sigaction& earlier = earlierActions[i];
    ::sigaction(sig, &earlier, nullptr);
    if ((earlier.sa_flags & SA_SIGINFO) && earlier.sa_sigaction) {
      earlier.sa_sigaction(sig, info, context);
    } else if (earlier.sa_handler != SIG_DFL && earlier.sa_handler != SIG_IGN && earlier.sa_handler) {
      earlier.sa_handler(sig);
    } else {
      // Pending until this handler returns, then the default action ends the process (a fault
      // would also come again from its instruction).
      ::raise(sig);
    }
    return;
  }
}

// Once, before the engine starts any helper: the helpers end with a crash, an abort or a
// sanitizer's report as they do with an orderly exit. A stopped helper, or one that misses its
// parent's end, would otherwise outlive the process and hold what it inherited (its output) open.
void endHelpersWithTheProcess() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Beside the calls others added (the explorer's crash line), never in their place.
    platform::addDeathCall(helpers::killAll);
    for (size_t i = 0; i < std::size(kFatalSignals); ++i) {
      struct sigaction action {};
      action.sa_sigaction = endHelpersOnSignal;
      action.sa_flags = SA_SIGINFO | SA_ONSTACK;
      sigemptyset(&action.sa_mask);
      ::sigaction(kFatalSignals[i], &action, &earlierActions[i]);
    }
  });
}

struct Opened {
  EngineModule* module = nullptr;
  std::string error;
};

std::atomic<EngineModule*> openedSoFar{nullptr};
std::atomic<int> gWarmUps{0};

// The module, opened once, at the first page; what went wrong stays the answer for the process.
const Opened& opened() {
  static const Opened once = [] {
    Opened out;
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) {
      out.error = "the web engine was not looked for: the program's own place is unknown (" + ec.message() + ")";
    } else {
      out.module = openEngineModule(engineModulePath(exe.parent_path(), ZV_BUILD_TREE), &applicationHost(), &out.error);
    }
    if (out.module) {
      endHelpersWithTheProcess();
      openedSoFar = out.module;
    }
    else logf("[web] %s", out.error.c_str());
    return out;
  }();
  return once;
}

// The module only when a page opened it already: emptying caches or shutting down never does.
EngineModule* openedModule() { return openedSoFar.load(); }

}  // namespace

fs::path engineModulePath(const fs::path& executableDir, const fs::path& buildTree) {
  const fs::path module = fs::path("lib") / "zvlive" / kEngineModuleFile;
  if (!buildTree.empty()) {
    std::error_code ec;
    const fs::path tree = fs::weakly_canonical(buildTree, ec);
    const fs::path below = fs::weakly_canonical(executableDir, ec).lexically_relative(tree);
    if (!ec && !below.empty() && *below.begin() != "..") return tree / module;
  }
  return executableDir.parent_path() / module;
}

namespace {

std::string octal(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// Why what `info` describes (`what`) could have been put or changed by another user; empty when
// it could not.
std::string whyUntrusted(const struct stat& info, const std::string& what) {
  if (info.st_uid != ::geteuid() && info.st_uid != 0)
    return what + " belongs to another user (uid " + std::to_string(info.st_uid) + ")";
  const bool sticky = S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX);
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) && !sticky)
    return what + " can be written by other users (mode " + octal(info.st_mode) + ")";
  return {};
}

}  // namespace

EngineModule* openEngineModule(const fs::path& path, const EngineHost* host, std::string* error) {
  auto fail = [&](std::string why) -> EngineModule* {
    if (error) *error = "the web engine " + path.string() + " cannot be used: " + why;
    return nullptr;
  };
  auto missing = [&](int err) { return err == ENOENT || err == ENOTDIR ? std::string("it is not there") : std::strerror(err); };
  // The folder by its real path (no links left in it), so that each folder checked is one the
  // file is reached through.
  char* real = ::realpath(path.parent_path().c_str(), nullptr);
  if (!real) return fail(missing(errno));
  const fs::path folder = real;
  std::free(real);
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return fail(missing(errno));
  struct stat info {};
  std::string why = ::fstat(dir, &info) == 0 ? whyUntrusted(info, "its folder " + folder.string()) : std::strerror(errno);
  for (fs::path above = folder.parent_path(); why.empty(); above = above.parent_path()) {
    if (::lstat(above.c_str(), &info) != 0) why = std::strerror(errno);
    else why = whyUntrusted(info, "the folder " + above.string());
    if (above == above.parent_path()) break;
  }
  // Opened beside the folder checked, never through a link; the checks then hold for what is read.
  const int fd = why.empty() ? ::openat(dir, path.filename().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW) : -1;
  const int openError = errno;
  ::close(dir);
  if (!why.empty()) return fail(why);
  if (fd < 0) return fail(openError == ELOOP ? std::string("it is a symbolic link") : missing(openError));
  if (::fstat(fd, &info) != 0) why = std::strerror(errno);
  else if (!S_ISREG(info.st_mode)) why = "it is not a file";
  else why = whyUntrusted(info, "it");
  if (!why.empty()) {
    ::close(fd);
    return fail(why);
  }
  // Loaded from the descriptor checked. Never closed, like the module: the loader and the
  // sanitizers' reports name the module by it.
  const std::string opened = "/proc/self/fd/" + std::to_string(fd);
  void* handle = ::dlopen(opened.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* err = ::dlerror();
    ::close(fd);
    return fail(err ? err : "it does not open");
  }
  // Never closed: the engine's thread and the tasks it posts run its code until the process ends.
  auto entry = reinterpret_cast<EngineModuleEntry>(::dlsym(handle, kEngineModuleEntry));
  if (!entry) {
    std::string why = "it has no ";
    why += kEngineModuleEntry;
    return fail(why);
  }
  EngineModule* module = entry(kEngineModuleVersion, host);
  if (!module) return fail("it was built for another version of the application");
  return module;
}

std::shared_ptr<EnginePage> EnginePage::create(std::weak_ptr<PageSink> sink, int width, int height, double scale) {
  auto state = std::make_shared<State>();
  state->sink = sink;
  const Opened& engine = opened();
  if (engine.module) state->backend = engine.module->createPage(std::move(sink), width, height, scale);
  else state->unavailable = engine.error;
  return std::shared_ptr<EnginePage>(new EnginePage(state));
}

EnginePage::~EnginePage() = default;

namespace {

// Without an engine every load ends at once, as a failure that says why.
void failLoad(const std::shared_ptr<EnginePage::State>& state, uint64_t generation) {
  dispatch::mainQueue().async([sink = state->sink, generation, why = state->unavailable] {
    if (auto s = sink.lock()) s->pageFailed(generation, WebError{-1, "engine", why});
  });
}

}  // namespace

void EnginePage::load(uint64_t generation, const WebRequest& request) {
  if (state_->backend) state_->backend->load(generation, request);
  else failLoad(state_, generation);
}

void EnginePage::postForm(uint64_t generation, const std::string& url,
                          const std::vector<std::pair<std::string, std::string>>& fields) {
  if (state_->backend) state_->backend->postForm(generation, url, fields);
  else failLoad(state_, generation);
}

void EnginePage::loadHTML(uint64_t generation, const std::string& html, const std::string& baseURL) {
  if (state_->backend) state_->backend->loadHTML(generation, html, baseURL);
  else failLoad(state_, generation);
}

void EnginePage::reload(uint64_t generation) {
  if (state_->backend) state_->backend->reload(generation);
  else failLoad(state_, generation);
}

void EnginePage::goBack(uint64_t generation) {
  if (state_->backend) state_->backend->goBack(generation);
  else failLoad(state_, generation);
}

void EnginePage::stop() {
  if (state_->backend) state_->backend->stop();
}

void EnginePage::decideNavigation(uint64_t decision, bool allow) {
  if (state_->backend) state_->backend->decideNavigation(decision, allow);
}

void EnginePage::answer(uint64_t document, const std::string& script) {
  if (state_->backend) state_->backend->answer(document, script);
}

void EnginePage::evaluate(const std::string& script, std::function<void(std::optional<std::string>)> done) {
  if (state_->backend) return state_->backend->evaluate(script, std::move(done));
  if (done) dispatch::mainQueue().async([done = std::move(done)] { done(std::nullopt); });
}

void EnginePage::resize(int width, int height, double scale) {
  if (state_->backend) state_->backend->resize(width, height, scale);
}

void EnginePage::click(double x, double y) {
  if (state_->backend) state_->backend->click(x, y);
}

void EnginePage::scroll(double x, double y, double dx, double dy) {
  if (state_->backend) state_->backend->scroll(x, y, dx, dy);
}

void EnginePage::insertText(const std::string& text) {
  if (state_->backend) state_->backend->insertText(text);
}

void EnginePage::pressKey(Key key) {
  if (state_->backend) state_->backend->pressKey(key);
}

PageFrame EnginePage::frame() const { return state_->backend ? state_->backend->frame() : PageFrame{}; }

void EnginePage::chooseOption(int index) {
  if (state_->backend) state_->backend->chooseOption(index);
}

void EnginePage::closeOptionMenu() {
  if (state_->backend) state_->backend->closeOptionMenu();
}

void warmUp() {
  // Screen tests show the screens that warm the engine by the hundred: they leave it to the pages
  // they open themselves.
  if (!Settings::boolean("web.warm_up", true)) return;
  // Opening the module maps the engine's libraries: on a worker, not in the screen's way. The
  // quit waits for it (its libraries' constructors must not run while main returns).
  gWarmUps.fetch_add(1);
  dispatch::globalQueue().async([] {
    if (auto* module = opened().module) module->warmUp();
    gWarmUps.fetch_sub(1);
  });
}

int warmUpsUnderWay() { return gWarmUps.load(); }

void clearCaches() {
  if (auto* module = openedModule()) module->clearCaches();
}

void shutdown() {
  if (auto* module = openedModule()) module->shutdown();
}

bool running() {
  auto* module = openedModule();
  return module && module->running();
}

void endHelperProcesses() { helpers::killAll(); }

}  // namespace platform::ui::web

namespace platform::ui {

bool loadLibrariesAhead(std::chrono::milliseconds bound, const std::function<bool()>& giveUp) {
  // Counted from before the loads start: a quit that comes while an earlier library loads finds
  // the module's open still ahead, under way.
  web::gWarmUps.fetch_add(1);
  const std::function<void()> engine[] = {[] {
    web::opened();
    web::gWarmUps.fetch_sub(1);
  }};
  return LazyLibrary::loadAll(bound, engine, giveUp);
}

}  // namespace platform::ui
