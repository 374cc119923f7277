#pragma once
// The web engine lives in a module of its own (zvlive-web.so), opened at the first web view: the
// engine and everything it pulls in (its libraries, media framework, text tables) are neither
// mapped nor relocated by a start that shows no page. The module sees the application only
// through EngineHost, and the application sees the module only through EngineModule and
// PageBackend; both sides are built together, so the interface is plain C++.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/web_view_engine.h"

namespace platform::ui::web {

// What the module asks of the application. Called from the engine's thread, except where said.
struct EngineHost {
  // Runs the task on the main queue, in order.
  std::function<void(std::function<void()>)> toMain;
  std::function<void(const std::string&)> log;
  // The folder of the engine's own data and caches (read when the engine starts).
  std::function<std::string()> engineDirectory;
  // scheme://host[:port] of a URL, empty when it has none.
  std::function<std::string(const std::string&)> originOf;
  // A bridge message {"id": n, "data": "..."} read with the application's bounds on outside
  // JSON: its id and data, or nothing when it is not such an object.
  std::function<std::optional<std::pair<uint64_t, std::string>>(const std::string&)> bridgeMessage;
  // Starts `work` on a thread of its own, from any thread, the way the application starts its
  // threads (see platform/base/thread_start.h). Answers the call that waits until the work ended
  // (called at most once, never from that thread); dropping it unanswered lets the thread go on
  // its own.
  std::function<std::function<void()>(std::function<void()>)> startThread;
};

// One page of the module: what EnginePage does, on the same terms (web_view_engine.h).
class PageBackend {
 public:
  virtual ~PageBackend() = default;
  virtual void load(uint64_t generation, const WebRequest& request) = 0;
  virtual void postForm(uint64_t generation, const std::string& url,
                        const std::vector<std::pair<std::string, std::string>>& fields) = 0;
  virtual void loadHTML(uint64_t generation, const std::string& html, const std::string& baseURL) = 0;
  virtual void reload(uint64_t generation) = 0;
  virtual void goBack(uint64_t generation) = 0;
  virtual void stop() = 0;
  virtual void decideNavigation(uint64_t decision, bool allow) = 0;
  virtual void answer(uint64_t document, const std::string& script) = 0;
  virtual void evaluate(const std::string& script, std::function<void(std::optional<std::string>)> done) = 0;
  virtual void resize(int width, int height, double scale) = 0;
  virtual void click(double x, double y) = 0;
  virtual void scroll(double x, double y, double dx, double dy) = 0;
  virtual void insertText(const std::string& text) = 0;
  virtual void pressKey(Key key) = 0;
  virtual PageFrame frame() const = 0;
  virtual void chooseOption(int index) = 0;
  virtual void closeOptionMenu() = 0;
};

class EngineModule {
 public:
  virtual std::unique_ptr<PageBackend> createPage(std::weak_ptr<PageSink> sink, int width, int height, double scale) = 0;
  // Starts the engine and its page process if need be, in the background (see warmUp()).
  virtual void warmUp() = 0;
  virtual void clearCaches() = 0;
  virtual void shutdown() = 0;
  virtual bool running() = 0;

 protected:
  ~EngineModule() = default;
};

// The module's one exported function: its engine, set up with `host` (kept for the process's
// life), or null when the module was built for another version of this interface.
inline constexpr int kEngineModuleVersion = 3;
inline constexpr const char* kEngineModuleEntry = "zv_web_engine_module";
inline constexpr const char* kEngineModuleFile = "zvlive-web.so";
using EngineModuleEntry = EngineModule* (*)(int version, const EngineHost* host);

// Where the module of a program in `executableDir` lies, fixed by the build: for a program of the
// build tree `buildTree`, that tree's lib/zvlive/; for any other (an installed one, bin/ beside
// lib/), lib/zvlive/ beside the program's own folder. It is looked for nowhere else.
std::filesystem::path engineModulePath(const std::filesystem::path& executableDir, const std::filesystem::path& buildTree);
// Opens the module at `path` with `host`: its engine, or null with the reason in *error. A module
// that another user could have put or changed is refused: the file, and every folder from its
// own up to the root, must belong to this user or to root, and none may be writable by group or
// others (a folder with the sticky bit excepted, as no one else can replace what is in it). The
// file checked is the file loaded.
EngineModule* openEngineModule(const std::filesystem::path& path, const EngineHost* host, std::string* error);
// The application's side, as the programs open the module with (kept for the process's life).
const EngineHost& applicationHost();

}  // namespace platform::ui::web
