#include "platform/ui/web_engine_module.h"

#include <libsoup/soup.h>
#include <wayland-server.h>
#include <wpe/fdo.h>
#include <wpe/unstable/fdo-shm.h>
#include <wpe/webkit.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <thread>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/ui/web_engine_helpers.h"

namespace platform::ui::web {

using Task = std::function<void()>;

struct PageState : std::enable_shared_from_this<PageState> {
  std::weak_ptr<PageSink> sink;
  // Engine thread only.
  wpe_view_backend_exportable_fdo* exportable = nullptr;
  WebKitWebView* view = nullptr;
  uint64_t generation = 0;
  // A load the view asked for waits for its first decision, and for its main frame to start.
  bool ownNavigationPending = false;
  bool ownLoadStarting = false;
  uint64_t pageLoads = 0;
  // Documents the main frame has committed so far; the last one is on screen.
  uint64_t document = 0;
  // A form the view posts goes out from a page of its own: that page on its way (1), then its
  // submission (2).
  int formPhase = 0;
  // Why the engine ended the main frame's load itself, reported in place of "cancelled".
  std::optional<WebError> refused;
  // A load cancelled now was ended by the view or by a newer load: nothing to tell.
  bool expectCancel = false;
  // Where the main frame's load goes now: the last address let through, redirects included (the
  // engine's own address already names a redirect's target when it is decided).
  std::string provisional;
  bool failed = false;
  uint64_t nextDecision = 0;
  struct Pending {
    WebKitPolicyDecision* decision;
    bool redirect;
    std::string url;
  };
  std::map<uint64_t, Pending> decisions;
  // The handlers connected on the view and its content manager, taken off when the page closes.
  std::vector<std::pair<gpointer, gulong>> handlers;
  bool closed = false;
  int width = 1, height = 1;
  double scale = 1;
  // Any thread.
  mutable std::mutex frameMutex;
  PageFrame frame;
  std::atomic<bool> drawnPosted{false};
};

namespace {

using State = PageState;
using Json = nlohmann::json;

// The application, as the module was opened with.
const EngineHost* host = nullptr;

// The script every top page gets: the bridge's page side. A page sends with
// zvBridge.send(data, callback); the answer comes back through zvBridge._answer. The handler
// itself lives in a script world of its own that only the top page's relay (below) enters, so
// no frame inside the page can post to it; the message goes to the relay as an event on the
// top document, which only that document and frames of its own origin can reach.
constexpr const char* kBridgeWorld = "zvbridge";
constexpr const char* kBridgeScript = R"JS(
(function () {
  if (window.zvBridge) return;
  var next = 0, waiting = {};
  window.zvBridge = {
    send: function (data, callback) {
      var id = ++next;
      if (typeof callback === 'function') waiting[id] = callback;
      document.dispatchEvent(new CustomEvent('zvbridge-send', {detail: JSON.stringify({id: id, data: String(data)})}));
    },
    _answer: function (id, value) {
      var callback = waiting[id];
      delete waiting[id];
      if (callback) callback(value);
    }
  };
})();
)JS";
constexpr const char* kBridgeRelayScript = R"JS(
(function () {
  var handler = window.webkit.messageHandlers.zvbridge;
  document.addEventListener('zvbridge-send', function (e) {
    if (typeof e.detail === 'string') handler.postMessage(e.detail);
  }, true);
})();
)JS";

// The script every top page gets that tells the view whether the focus is in a field that takes
// typing, so that the keyboard can come up for it. It reports through a handler of its own that
// only the view hears (never the bridge's), after each focus change has settled, and only when
// the answer changed; leaving the page ends the editing.
constexpr const char* kFocusScript = R"JS(
(function () {
  var handler = window.webkit.messageHandlers.zvfocus;
  var typed = ['text', 'search', 'email', 'url', 'tel', 'password', 'number'];
  function takesTyping(e) {
    if (!e || e.disabled || e.readOnly) return false;
    if (e.isContentEditable || e.tagName === 'TEXTAREA') return true;
    return e.tagName === 'INPUT' && typed.indexOf((e.type || 'text').toLowerCase()) >= 0;
  }
  var told = false;
  function tell(editing) {
    if (editing === told) return;
    told = editing;
    handler.postMessage(editing);
  }
  function check() { tell(document.hasFocus() && takesTyping(document.activeElement)); }
  function later() { setTimeout(check, 0); }
  window.addEventListener('focus', later, true);
  window.addEventListener('blur', later, true);
  window.addEventListener('pagehide', function () { tell(false); }, true);
})();
)JS";

bool schemeAllowed(const char* uri) {
  if (!uri) return false;
  const char* peeked = g_uri_peek_scheme(uri);  // interned, lower case
  std::string scheme = peeked ? peeked : "";
  return scheme == "http" || scheme == "https" || std::string(uri) == "about:blank";
}

std::string withoutFragment(const std::string& url) { return url.substr(0, url.find('#')); }

WebError errorOf(const GError* error) {
  WebError out;
  out.description = error->message ? error->message : "";
  if (error->domain == G_IO_ERROR) {
    switch (error->code) {
      case G_IO_ERROR_TIMED_OUT: out.code = -1001; break;
      case G_IO_ERROR_NETWORK_UNREACHABLE: out.code = -1009; break;
      case G_IO_ERROR_CONNECTION_REFUSED:
      case G_IO_ERROR_HOST_UNREACHABLE: out.code = -1004; break;
      default: out.code = -1005; break;
    }
  } else if (error->domain == G_RESOLVER_ERROR) {
    out.code = -1003;
  } else if (error->domain == WEBKIT_POLICY_ERROR) {
    out.domain = "page";
    out.code = error->code;
  } else {
    out.code = -1005;
  }
  return out;
}

NavigationType typeOf(WebKitNavigationType type) {
  switch (type) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED: return NavigationType::LinkClicked;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED: return NavigationType::FormSubmitted;
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD: return NavigationType::BackForward;
    case WEBKIT_NAVIGATION_TYPE_RELOAD: return NavigationType::Reload;
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED: return NavigationType::FormResubmitted;
    default: return NavigationType::Other;
  }
}

void onDownload(WebKitWebContext*, WebKitDownload* download, gpointer);
struct Display;
// An engine view with its display and scripts, in the page process of `related` when given.
struct Prepared {
  Display* display = nullptr;
  WebKitWebView* view = nullptr;
};
Prepared prepareView(int width, int height, double scale, WebKitWebView* related);
void connectOptionMenu(const std::shared_ptr<PageState>& page);
void forgetOptionMenu(const PageState* page);

// What the kept page process draws while it waits (see keepWarm()).
constexpr const char* kWarmPage = R"HTML(<!DOCTYPE html><html><head><meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1"><style>
body { margin: 0; background: #f4f5f7; color: #222; font-family: "Noto Sans CJK SC", "Liberation Sans", sans-serif;
  font-size: 15px; }
#top { height: 56px; line-height: 56px; padding: 0 16px; background: #ff6a1a; color: #fff; font-size: 20px;
  font-weight: bold; }
.card { margin: 12px; padding: 12px 14px; background: #fff; border-radius: 8px; }
table { width: 100%; border-collapse: collapse; } td { padding: 8px 0; border-bottom: 1px solid #eee; }
td.n { text-align: right; } input { width: 100%; height: 40px; font-size: 16px; border: 1px solid #ccc;
  border-radius: 6px; } button { width: 100%; height: 40px; font-size: 16px; border: none; border-radius: 6px;
  background: #1e88e5; color: #fff; }
</style></head><body><div id="top">礼物流水 排行榜</div>
<div class="card"><table><tr><td>主播 Anchor 0123456789</td><td class="n">火箭 x1</td></tr>
<tr><td>观众送出 飞机、玫瑰</td><td class="n"><b>金贝 12.5</b></td></tr></table></div>
<div class="card"><input type="text" value="搜索 Search"><button>确定 OK</button></div>
<script>document.getElementById("top").textContent += " " + JSON.stringify({n: [1, 2, 3]}).length;</script>
</body></html>)HTML";

// Set once the engine has gone with the process: views that outlive it (held by other objects
// that end later) ask nothing more of it.
std::atomic<bool> engineGone{false};

class Engine {
 public:
  static Engine& shared() {
    static Engine engine;
    return engine;
  }
  ~Engine() {
    stopThread();
    engineGone = true;
    // Helpers that did not hear of the close (a stopped one) end with the process all the same.
    for (int i = 0; i < 100 && helpers::any(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    helpers::killAll();
  }

  // Runs the task on the engine's thread, after every task posted before it.
  void post(Task task) {
    std::lock_guard lock(mutex_);
    if (!joinThread_) startThread();
    tasks_.push_back(std::move(task));
    if (!scheduled_) {
      scheduled_ = true;
      g_main_context_invoke_full(context_, G_PRIORITY_DEFAULT, &Engine::drain, this, nullptr);
    }
  }
  bool started() {
    std::lock_guard lock(mutex_);
    return static_cast<bool>(joinThread_);
  }
  // Posts to the main queue unless the engine is going away with the process.
  void toMain(Task task) {
    if (!exiting_) host->toMain(std::move(task));
  }

  // Engine thread.
  WebKitWebContext* webContext() {
    if (!web_) createWebContext();
    return web_;
  }
  void addPage(const std::shared_ptr<State>& page) { pages_.insert(page); }
  void closePage(const std::shared_ptr<State>& page);
  // A hidden view on a blank page that keeps one page process running while the engine runs:
  // every page is made in that process, so none waits for a process of its own to start, and
  // emptying the caches (which ends the processes the engine keeps for later) does not end it.
  //
  // It draws one small page of the kind the application shows (Chinese text in regular and bold,
  // boxes with round corners, a table, a form, a script), on screen at a phone's size and scale:
  // the page process has then read the fonts, built its glyphs and drawing paths and started its
  // script engine before the first real page asks for them, which otherwise cost that page
  // seconds on a busy machine.
  WebKitWebView* keepWarm() {
    if (!warm_.view) {
      warm_ = prepareView(375, 600, 2, nullptr);
      wpe_view_backend_add_activity_state(webkit_web_view_backend_get_wpe_backend(webkit_web_view_get_backend(warm_.view)),
                                          wpe_view_activity_state_visible | wpe_view_activity_state_in_window);
      webkit_web_view_load_html(warm_.view, kWarmPage, "about:blank");
    }
    return warm_.view;
  }
  // A page's view made ahead, in the kept page process, for the page asked for next: the page
  // process has built it (its document, its drawing at a phone's size and scale) before the page
  // is asked for, which otherwise costs the first load of a page most of a second, or seconds on
  // a busy machine. One at a time, made again at the next warm start once taken.
  void prepareSpare() {
    if (spare_.view) return;
    spare_ = prepareView(kSpareWidth, kSpareHeight, kSpareScale, keepWarm());
    wpe_view_backend_add_activity_state(webkit_web_view_backend_get_wpe_backend(webkit_web_view_get_backend(spare_.view)),
                                        wpe_view_activity_state_visible | wpe_view_activity_state_in_window);
  }
  // The view made ahead at the page's size and scale, or a new one when there is none.
  Prepared takeSpare(int width, int height, double scale) {
    if (!spare_.view) return prepareView(width, height, scale, keepWarm());
    Prepared prepared = std::exchange(spare_, Prepared{});
    auto* backend = webkit_web_view_backend_get_wpe_backend(webkit_web_view_get_backend(prepared.view));
    wpe_view_backend_dispatch_set_device_scale_factor(backend, static_cast<float>(scale));
    wpe_view_backend_dispatch_set_size(backend, static_cast<uint32_t>(width), static_cast<uint32_t>(height));
    return prepared;
  }
  void closeEverything() {
    auto pages = pages_;
    for (const auto& page : pages) closePage(page);
    if (spare_.view) g_object_unref(std::exchange(spare_, Prepared{}).view);
    // Its page process ends with the last view in it.
    if (warm_.view) g_object_unref(std::exchange(warm_, Prepared{}).view);
    if (web_) {
      g_object_unref(web_);
      web_ = nullptr;
    }
  }
  // Engine thread: runs `task` now, or once the cache is empty.
  void whenCacheReady(Task task) {
    if (clearing_ == 0) task();
    else afterClearing_.push_back(std::move(task));
  }
  bool clearedOnce() const { return clearedOnce_; }
  void clearCachesNow() {
    if (!web_) return;
    clearedOnce_ = true;
    ++clearing_;
    fetchedSinceClearing_.clear();
    auto* manager = webkit_web_context_get_website_data_manager(web_);
    webkit_website_data_manager_clear(
        manager, static_cast<WebKitWebsiteDataTypes>(WEBKIT_WEBSITE_DATA_MEMORY_CACHE | WEBKIT_WEBSITE_DATA_DISK_CACHE), 0,
        nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
          webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, nullptr);
          auto* self = static_cast<Engine*>(data);
          if (--self->clearing_ > 0) return;
          auto tasks = std::move(self->afterClearing_);
          self->afterClearing_.clear();
          for (auto& t : tasks) t();
        },
        this);
  }

 private:
  Engine() = default;

  void startThread() {
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    // Started the application's way: the page's first post comes from the main thread.
    joinThread_ = host->startThread([this] {
      g_main_context_push_thread_default(context_);
      static bool initialized = false;
      if (!initialized) {
        initialized = true;
        // Shared-memory buffers: the pages are drawn without a display or a GPU.
        wpe_loader_init("libWPEBackend-fdo-1.0.so.1");
        wpe_fdo_initialize_shm();
      }
      g_main_loop_run(loop_);
      closeEverything();
      // Let the engine finish what closing started (its helper processes hear of it).
      while (g_main_context_iteration(context_, FALSE)) {
      }
      g_main_context_pop_thread_default(context_);
    });
  }
  void stopThread() {
    std::function<void()> join;
    {
      std::lock_guard lock(mutex_);
      if (!joinThread_) return;
      exiting_ = true;
      join = std::move(joinThread_);
      joinThread_ = nullptr;
      g_main_context_invoke_full(
          context_, G_PRIORITY_LOW, +[](gpointer loop) {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
          },
          loop_, nullptr);
    }
    join();
  }

  static gboolean drain(gpointer data) {
    auto* self = static_cast<Engine*>(data);
    for (;;) {
      Task task;
      {
        std::lock_guard lock(self->mutex_);
        if (self->tasks_.empty()) {
          self->scheduled_ = false;
          return G_SOURCE_REMOVE;
        }
        task = std::move(self->tasks_.front());
        self->tasks_.pop_front();
      }
      task();
    }
  }

  void createWebContext() {
    // The engine's own places, apart from the application's data: its pages never see the
    // application's stores. Cookies stay in memory, the engine's own.
    const std::string base = host->engineDirectory();
    auto* manager = base.empty() ? webkit_website_data_manager_new_ephemeral()
                                 : webkit_website_data_manager_new("base-data-directory", (base + "/data").c_str(),
                                                                   "base-cache-directory", (base + "/cache").c_str(),
                                                                   nullptr);
    webkit_cookie_manager_set_accept_policy(webkit_website_data_manager_get_cookie_manager(manager),
                                            WEBKIT_COOKIE_POLICY_ACCEPT_NO_THIRD_PARTY);
    web_ = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
    // The page processes run in the engine's sandbox. The engine itself leaves it out inside a
    // container (where CI runs as root), since its launcher cannot set it up there.
    webkit_web_context_set_sandbox_enabled(web_, TRUE);
    webkit_web_context_set_cache_model(web_, WEBKIT_CACHE_MODEL_WEB_BROWSER);
    webkit_web_context_set_spell_checking_enabled(web_, FALSE);
    // No downloads: a page that leads to a file gets nothing.
    g_signal_connect(web_, "download-started", G_CALLBACK(onDownload), nullptr);
  }

  std::mutex mutex_;
  std::deque<Task> tasks_;
  bool scheduled_ = false;
  std::atomic<bool> exiting_{false};
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  // Waits for the engine's thread to end; empty until it started (and once it was waited for).
  std::function<void()> joinThread_;
  // Engine thread only.
  WebKitWebContext* web_ = nullptr;
  std::set<std::shared_ptr<State>> pages_;
  Prepared warm_;
  Prepared spare_;
  static constexpr int kSpareWidth = 375, kSpareHeight = 667;
  static constexpr double kSpareScale = 2;
  int clearing_ = 0;
  bool clearedOnce_ = false;
  std::vector<Task> afterClearing_;

 public:
  // Addresses loaded since the caches were last emptied. A page process that was kept for
  // later may still hold a page from before in memory, so the first load of an address after
  // an emptying asks the network for it anew.
  std::set<std::string> fetchedSinceClearing_;
};

// ---- engine-thread page handling ----

void tell(State* page, std::function<void(PageSink&)> fn) {
  Engine::shared().toMain([sink = page->sink, fn = std::move(fn)] {
    if (auto s = sink.lock()) fn(*s);
  });
}

// The engine lets go of a page some time after it is closed: its view goes with the last of the
// engine's own holds on it, and its display backend with the view. Whatever the engine calls
// back with holds the page's state, freed only when the engine drops that callback.
using Held = std::shared_ptr<State>;
State& heldPage(gpointer data) { return **static_cast<Held*>(data); }

template <typename Handler>
void connect(const std::shared_ptr<State>& page, gpointer instance, const char* signal, Handler handler) {
  const gulong id = g_signal_connect_data(
      instance, signal, G_CALLBACK(handler), new Held(page),
      +[](gpointer data, GClosure*) { delete static_cast<Held*>(data); }, GConnectFlags{});
  page->handlers.emplace_back(instance, id);
}

// What the display backend calls back with: the page, and the exportable its buffers go back to
// even after the page is closed. Freed with the exportable, when the engine ends the backend.
struct Display {
  Held page;  // none while the view waits for its page
  wpe_view_backend_exportable_fdo* exportable = nullptr;
};

void onBuffer(void* data, wpe_fdo_shm_exported_buffer* buffer) {
  auto* display = static_cast<Display*>(data);
  State* page = display->page.get();
  if (!page || page->closed) {
    // Drawn for a page already closed, or before there is one: straight back, nothing to show it in.
    wpe_view_backend_exportable_fdo_dispatch_release_shm_exported_buffer(display->exportable, buffer);
    // A view made ahead draws on until its page comes.
    if (!page) wpe_view_backend_exportable_fdo_dispatch_frame_complete(display->exportable);
    return;
  }
  wl_shm_buffer* shm = wpe_fdo_shm_exported_buffer_get_shm_buffer(buffer);
  wl_shm_buffer_begin_access(shm);
  const int w = wl_shm_buffer_get_width(shm), h = wl_shm_buffer_get_height(shm), stride = wl_shm_buffer_get_stride(shm);
  const auto* bytes = static_cast<const uint8_t*>(wl_shm_buffer_get_data(shm));
  {
    std::lock_guard lock(page->frameMutex);
    page->frame.width = w;
    page->frame.height = h;
    page->frame.pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int y = 0; y < h; ++y) std::memcpy(&page->frame.pixels[static_cast<size_t>(y) * w], bytes + static_cast<size_t>(y) * stride, static_cast<size_t>(w) * 4);
    ++page->frame.sequence;
  }
  wl_shm_buffer_end_access(shm);
  wpe_view_backend_exportable_fdo_dispatch_release_shm_exported_buffer(display->exportable, buffer);
  wpe_view_backend_exportable_fdo_dispatch_frame_complete(display->exportable);
  if (!page->drawnPosted.exchange(true)) {
    Engine::shared().toMain([sink = page->sink, weak = page->weak_from_this()] {
      auto state = weak.lock();
      if (!state) return;
      state->drawnPosted.store(false);
      if (auto s = sink.lock()) s->pageDrawn();
    });
  }
}

void finishWithText(State* page) {
  const uint64_t generation = page->generation;
  auto* view = page->view;
  struct Call {
    std::weak_ptr<PageSink> sink;
    uint64_t generation;
  };
  webkit_web_view_run_javascript(
      view, "document.body ? document.body.innerText : ''", nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Call> call(static_cast<Call*>(data));
        std::string text;
        if (auto* js = webkit_web_view_run_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr)) {
          JSCValue* value = webkit_javascript_result_get_js_value(js);
          if (jsc_value_is_string(value)) {
            char* s = jsc_value_to_string(value);
            text = s;
            g_free(s);
          }
          webkit_javascript_result_unref(js);
        }
        Engine::shared().toMain([sink = call->sink, generation = call->generation, text] {
          if (auto s = sink.lock()) s->pageFinished(generation, text);
        });
      },
      new Call{page->sink, generation});
}

void onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  State* page = &heldPage(data);
  if (page->formPhase != 0) {
    // The page that posts a form is the view's own doing: nothing of it is told. The post's
    // own start ends it.
    if (event == WEBKIT_LOAD_STARTED && page->formPhase == 2) {
      page->formPhase = 0;
      page->failed = false;
      page->refused.reset();
      page->expectCancel = false;
    }
    return;
  }
  if (event == WEBKIT_LOAD_STARTED) {
    page->failed = false;
    page->refused.reset();
    page->expectCancel = false;
    // Whatever the view started itself has passed its decision by now.
    page->ownNavigationPending = false;
    if (page->ownLoadStarting) {
      page->ownLoadStarting = false;
      return;
    }
    // Only the main frame starts loads: this one the page led to itself.
    const uint64_t after = page->generation;
    const uint64_t generation = page->generation = EnginePage::kPageLoad | ++page->pageLoads;
    tell(page, [after, generation, url = page->provisional](PageSink& s) { s.pageStartedLoad(after, generation, url); });
  } else if (event == WEBKIT_LOAD_COMMITTED) {
    const char* uri = webkit_web_view_get_uri(view);
    std::string url = uri ? uri : "";
    uint64_t generation = page->generation;
    uint64_t document = ++page->document;
    tell(page, [generation, document, url](PageSink& s) { s.pageAddressChanged(generation, document, url); });
  } else if (event == WEBKIT_LOAD_FINISHED) {
    bool canGoBack = webkit_web_view_can_go_back(view);
    tell(page, [canGoBack](PageSink& s) { s.pageHistoryChanged(canGoBack); });
    if (!page->failed) finishWithText(page);
    page->failed = false;
  }
}

gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, char*, GError* error, gpointer data) {
  State* page = &heldPage(data);
  if (page->formPhase != 0) return TRUE;
  page->failed = true;
  // A load cut short by a newer one, or by stop(), ends without a word: the view already knows.
  // One the engine refused to follow ends with the reason; one cancelled otherwise was led
  // where the engine does not go (a redirect to a file, say).
  WebError e = page->refused.value_or(errorOf(error));
  if (!page->refused && g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) {
    if (page->expectCancel) return TRUE;
    e = WebError{-1002, "page", "the load was led to an address that is not a web page"};
  }
  page->refused.reset();
  page->expectCancel = false;
  uint64_t generation = page->generation;
  tell(page, [generation, e](PageSink& s) { s.pageFailed(generation, e); });
  return TRUE;
}

gboolean onDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
  State* page = &heldPage(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);  // one page, no windows
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    // What the view cannot show would be a download: refused.
    if (!webkit_response_policy_decision_is_mime_type_supported(response)) webkit_policy_decision_ignore(decision);
    else webkit_policy_decision_use(decision);
    return TRUE;
  }
  auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = webkit_uri_request_get_uri(request);
  const bool redirect = webkit_navigation_action_is_redirect(action);
  const bool own = page->ownNavigationPending && !redirect;
  const WebKitNavigationType kind = webkit_navigation_action_get_navigation_type(action);
  if (page->formPhase == 1) {
    // The view's form page: itself, then its submission; nothing else.
    const bool mine = uri && (std::strcmp(uri, "about:blank") == 0 || kind == WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED);
    if (mine && kind == WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED) {
      page->formPhase = 2;
      page->provisional = uri;
    }
    if (mine) webkit_policy_decision_use(decision);
    else webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  // What the main frame's load is refused ends it at once, with the reason; a frame of the page
  // that is refused ends nothing (the engine reports no load of frames).
  auto refuse = [&](WebError why) {
    if (redirect || own) page->refused = std::move(why);
    webkit_policy_decision_ignore(decision);
    return TRUE;
  };
  if (!schemeAllowed(uri)) return refuse({-1002, "page", "the page led to an address that is not a web page"});
  if (redirect) {
    // A redirect that would carry a form's data along (307, 308) stays with the site it was for.
    const char* method = webkit_uri_request_get_http_method(request);
    const std::string from = host->originOf(page->provisional);
    if (method && std::strcmp(method, "GET") != 0 && std::strcmp(method, "HEAD") != 0 &&
        (from.empty() || from != host->originOf(uri)))
      return refuse({-999, "page", "a redirect would have sent the form's data to another site"});
  }
  const char* current = webkit_web_view_get_uri(view);
  const bool sameDocument = !redirect && current && std::string(uri).find('#') != std::string::npos &&
                            withoutFragment(uri) == withoutFragment(current);
  if (own || sameDocument) {
    if (own) {
      page->ownNavigationPending = false;
      page->provisional = uri;
    }
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // A navigation of the page's own, or a redirect: the view's delegate decides on the main thread.
  const uint64_t id = ++page->nextDecision;
  page->decisions[id] = {WEBKIT_POLICY_DECISION(g_object_ref(decision)), redirect, uri};
  std::string url = uri;
  tell(page, [id, url, type = typeOf(kind), redirect](PageSink& s) { s.pageAsksNavigation(id, url, type, redirect); });
  return TRUE;
}

void onBridgeMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  State* page = &heldPage(data);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) return;
  char* text = jsc_value_to_string(value);
  auto message = host->bridgeMessage(text ? text : "");
  g_free(text);
  if (!message) return;
  auto [id, body] = std::move(*message);
  uint64_t generation = page->generation, document = page->document;
  tell(page, [generation, document, body, id](PageSink& s) { s.pageMessage(generation, document, body, id); });
}

void onFocusMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_boolean(value)) return;
  const bool editing = jsc_value_to_boolean(value);
  tell(&heldPage(data), [editing](PageSink& s) { s.pageEditingChanged(editing); });
}

void onProcessEnded(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  State* page = &heldPage(data);
  host->log("[web] the page's process ended (" + std::to_string(static_cast<int>(reason)) + ")");
  tell(page, [](PageSink& s) { s.pageEditingChanged(false); });
  WebError e{-1005, "network", "the page's process ended"};
  uint64_t generation = page->generation;
  tell(page, [generation, e](PageSink& s) { s.pageFailed(generation, e); });
}

void onDownload(WebKitWebContext*, WebKitDownload* download, gpointer) { webkit_download_cancel(download); }

Prepared prepareView(int width, int height, double scale, WebKitWebView* related) {
  static wpe_view_backend_exportable_fdo_client client = [] {
    wpe_view_backend_exportable_fdo_client c{};
    c.export_shm_buffer = onBuffer;
    return c;
  }();
  // The view's size is in points; the engine draws it at the device scale.
  auto* display = new Display{};
  display->exportable = wpe_view_backend_exportable_fdo_create(&client, display, static_cast<uint32_t>(width),
                                                               static_cast<uint32_t>(height));
  auto* viewBackend = wpe_view_backend_exportable_fdo_get_view_backend(display->exportable);
  auto* backend = webkit_web_view_backend_new(
      viewBackend, +[](gpointer data) {
        auto* display = static_cast<Display*>(data);
        wpe_view_backend_exportable_fdo_destroy(display->exportable);
        delete display;
      },
      display);
  auto* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_in_world(content, "zvbridge", kBridgeWorld);
  webkit_user_content_manager_register_script_message_handler(content, "zvfocus");
  for (auto [source, world] : {std::pair{kBridgeScript, (const char*)nullptr}, std::pair{kFocusScript, (const char*)nullptr},
                               std::pair{kBridgeRelayScript, kBridgeWorld}}) {
    auto* script = world ? webkit_user_script_new_for_world(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, nullptr, nullptr)
                         : webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                  WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  }
  auto* settings = webkit_settings_new_with_settings(
      "enable-javascript", TRUE, "javascript-can-open-windows-automatically", FALSE, "allow-file-access-from-file-urls",
      FALSE, "allow-universal-access-from-file-urls", FALSE, "enable-developer-extras", FALSE, "default-charset",
      "utf-8", nullptr);
  auto* view = WEBKIT_WEB_VIEW(related ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "backend", backend, "related-view", related,
                                                     "user-content-manager", content, "settings", settings, nullptr)
                                      : g_object_new(WEBKIT_TYPE_WEB_VIEW, "backend", backend, "web-context",
                                                     Engine::shared().webContext(), "user-content-manager", content,
                                                     "settings", settings, nullptr));
  g_object_unref(settings);
  g_object_unref(content);
  wpe_view_backend_dispatch_set_device_scale_factor(viewBackend, static_cast<float>(scale));
  return {display, view};
}

void openPage(const std::shared_ptr<State>& page) {
  // A new view of its own (no history of another page), in the page process kept running.
  Prepared prepared = Engine::shared().takeSpare(page->width, page->height, page->scale);
  prepared.display->page = page;
  page->exportable = prepared.display->exportable;
  page->view = prepared.view;
  auto* viewBackend = wpe_view_backend_exportable_fdo_get_view_backend(page->exportable);
  auto* content = webkit_web_view_get_user_content_manager(page->view);
  connect(page, content, "script-message-received::zvbridge", onBridgeMessage);
  connect(page, content, "script-message-received::zvfocus", onFocusMessage);
  wpe_view_backend_add_activity_state(viewBackend, wpe_view_activity_state_visible | wpe_view_activity_state_focused |
                                                       wpe_view_activity_state_in_window);
  connect(page, page->view, "load-changed", onLoadChanged);
  connect(page, page->view, "load-failed", onLoadFailed);
  connect(page, page->view, "decide-policy", onDecidePolicy);
  connect(page, page->view, "web-process-terminated", onProcessEnded);
  connectOptionMenu(page);
  Engine::shared().addPage(page);
}

void Engine::closePage(const std::shared_ptr<State>& page) {
  if (!pages_.erase(page)) return;
  page->closed = true;
  {
    // Nobody shows the page any more; the engine may hold its view a while yet.
    std::lock_guard lock(page->frameMutex);
    page->frame = PageFrame{};
  }
  for (auto& [id, pending] : page->decisions) {
    webkit_policy_decision_ignore(pending.decision);
    g_object_unref(pending.decision);
  }
  page->decisions.clear();
  forgetOptionMenu(page.get());
  if (page->view) {
    // The view and its content manager both live while the page holds the view.
    for (auto [instance, id] : page->handlers) g_signal_handler_disconnect(instance, id);
    page->handlers.clear();
    webkit_web_view_stop_loading(page->view);
    // Its backend and the exportable end when the engine lets go of the view, which may be later.
    g_object_unref(page->view);
    page->view = nullptr;
    page->exportable = nullptr;
  }
}

// Runs `fn` with the page's engine view on the engine thread, in the order asked, after an
// emptying of the cache asked for earlier.
void onPage(const std::shared_ptr<State>& state, std::function<void(State&)> fn) {
  Engine::shared().post([state, fn = std::move(fn)] {
    Engine::shared().whenCacheReady([state, fn] {
      if (state->view) fn(*state);
    });
  });
}

// A load the view starts itself.
void beginOwn(State& s, uint64_t generation) {
  s.generation = generation;
  s.ownNavigationPending = s.ownLoadStarting = true;
  s.formPhase = 0;
  s.refused.reset();
  s.expectCancel = true;  // the load under way ends without a word
}

// A JSON literal that can stand inside a script element: no "<" in it can end the element.
std::string scriptLiteral(const Json& value) {
  std::string out;
  for (char c : value.dump(-1, ' ', true)) {
    if (c == '<') out += "\\u003c";
    else out.push_back(c);
  }
  return out;
}

wpe_view_backend* backendOf(State& s) { return wpe_view_backend_exportable_fdo_get_view_backend(s.exportable); }

uint32_t nowMs() { return static_cast<uint32_t>(g_get_monotonic_time() / 1000); }

void sendKey(State& s, uint32_t keysym) {
  for (bool pressed : {true, false}) {
    wpe_input_keyboard_event e{nowMs(), keysym, 0, pressed, 0};
    wpe_view_backend_dispatch_keyboard_event(backendOf(s), &e);
  }
}

// ---- option lists of <select> elements ----

// A page's list holds at most this many entries, each label at most this many bytes.
constexpr guint kMaxOptions = 500;
constexpr size_t kMaxOptionLabelBytes = 256;

// The list each page has open (engine thread), with a reference of its own.
std::map<const State*, WebKitOptionMenu*>& openMenus() {
  static std::map<const State*, WebKitOptionMenu*> menus;
  return menus;
}

std::string boundedLabel(const char* label) {
  std::string text = label ? label : "";
  if (text.size() <= kMaxOptionLabelBytes) return text;
  size_t cut = kMaxOptionLabelBytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // whole characters
  return text.substr(0, cut);
}

void onOptionMenuClosed(WebKitOptionMenu* menu, gpointer data) {
  State* page = &heldPage(data);
  auto it = openMenus().find(page);
  if (it == openMenus().end() || it->second != menu) return;
  openMenus().erase(it);
  tell(page, [](PageSink& s) { s.pageOptionMenuClosed(); });
  g_object_unref(menu);
}

gboolean onShowOptionMenu(WebKitWebView*, WebKitOptionMenu* menu, WebKitRectangle* rect, gpointer data) {
  State* page = &heldPage(data);
  // A list still open gives way to the new one.
  if (auto it = openMenus().find(page); it != openMenus().end()) webkit_option_menu_close(it->second);
  std::vector<OptionItem> items;
  const guint n = std::min(webkit_option_menu_get_n_items(menu), kMaxOptions);
  for (guint i = 0; i < n; ++i) {
    WebKitOptionMenuItem* item = webkit_option_menu_get_item(menu, i);
    items.push_back({boundedLabel(webkit_option_menu_item_get_label(item)),
                     webkit_option_menu_item_is_enabled(item) != FALSE,
                     webkit_option_menu_item_is_group_label(item) != FALSE,
                     webkit_option_menu_item_is_selected(item) != FALSE});
  }
  openMenus()[page] = WEBKIT_OPTION_MENU(g_object_ref(menu));
  // The closure holds the page's state for as long as the list may call back.
  g_signal_connect_data(
      menu, "close", G_CALLBACK(onOptionMenuClosed), new Held(page->shared_from_this()),
      +[](gpointer held, GClosure*) { delete static_cast<Held*>(held); }, GConnectFlags{});
  const double x = rect ? rect->x : 0, y = rect ? rect->y : 0, w = rect ? rect->width : 0, h = rect ? rect->height : 0;
  tell(page, [items = std::move(items), x, y, w, h](PageSink& s) { s.pageShowsOptionMenu(items, x, y, w, h); });
  return TRUE;
}

void forgetOptionMenu(const State* page) {
  auto it = openMenus().find(page);
  if (it == openMenus().end()) return;
  WebKitOptionMenu* menu = it->second;
  webkit_option_menu_close(menu);  // its close is told, and the list let go
  if (auto again = openMenus().find(page); again != openMenus().end() && again->second == menu) {
    openMenus().erase(again);
    g_object_unref(menu);
  }
}

void connectOptionMenu(const std::shared_ptr<State>& page) { connect(page, page->view, "show-option-menu", onShowOptionMenu); }

// A page of the module: its state lives on the engine's thread, and closes with this handle.
class ModulePage final : public PageBackend {
 public:
  explicit ModulePage(std::shared_ptr<State> state) : state_(std::move(state)) {}
  ~ModulePage() override;
  void load(uint64_t generation, const WebRequest& request) override;
  void postForm(uint64_t generation, const std::string& url,
                const std::vector<std::pair<std::string, std::string>>& fields) override;
  void loadHTML(uint64_t generation, const std::string& html, const std::string& baseURL) override;
  void reload(uint64_t generation) override;
  void goBack(uint64_t generation) override;
  void stop() override;
  void decideNavigation(uint64_t decision, bool allow) override;
  void answer(uint64_t document, const std::string& script) override;
  void evaluate(const std::string& script, std::function<void(std::optional<std::string>)> done) override;
  void resize(int width, int height, double scale) override;
  void click(double x, double y) override;
  void scroll(double x, double y, double dx, double dy) override;
  void insertText(const std::string& text) override;
  void pressKey(Key key) override;
  PageFrame frame() const override;
  void chooseOption(int index) override;
  void closeOptionMenu() override;

 private:
  std::shared_ptr<State> state_;
};

ModulePage::~ModulePage() {
  if (engineGone) return;
  Engine::shared().post([state = state_] { Engine::shared().closePage(state); });
}

void ModulePage::load(uint64_t generation, const WebRequest& request) {
  onPage(state_, [generation, request](State& s) {
    beginOwn(s, generation);
    WebKitURIRequest* r = webkit_uri_request_new(request.url.c_str());
    if (SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(r)) {
      for (const auto& [name, value] : request.headers) soup_message_headers_replace(headers, name.c_str(), value.c_str());
      if (Engine::shared().fetchedSinceClearing_.insert(request.url).second && Engine::shared().clearedOnce()) {
        soup_message_headers_replace(headers, "Cache-Control", "no-cache");
        soup_message_headers_replace(headers, "Pragma", "no-cache");
      }
    }
    webkit_web_view_load_request(s.view, r);
    g_object_unref(r);
  });
}

void ModulePage::loadHTML(uint64_t generation, const std::string& html, const std::string& baseURL) {
  onPage(state_, [generation, html, baseURL](State& s) {
    beginOwn(s, generation);
    webkit_web_view_load_html(s.view, html.c_str(), baseURL.empty() ? nullptr : baseURL.c_str());
  });
}

void ModulePage::reload(uint64_t generation) {
  onPage(state_, [generation](State& s) {
    beginOwn(s, generation);
    webkit_web_view_reload(s.view);
  });
}

void ModulePage::goBack(uint64_t generation) {
  onPage(state_, [generation](State& s) {
    beginOwn(s, generation);
    webkit_web_view_go_back(s.view);
  });
}

void ModulePage::stop() {
  onPage(state_, [](State& s) {
    s.ownNavigationPending = s.ownLoadStarting = false;
    s.formPhase = 0;
    s.expectCancel = true;
    webkit_web_view_stop_loading(s.view);
  });
}

void ModulePage::postForm(uint64_t generation, const std::string& url,
                          const std::vector<std::pair<std::string, std::string>>& fields) {
  Json pairs = Json::array();
  for (const auto& [name, value] : fields) pairs.push_back(Json::array({name, value}));
  const std::string html =
      "<!DOCTYPE html><meta charset=\"utf-8\"><form method=\"post\" accept-charset=\"utf-8\"></form><script>"
      "var form = document.forms[0]; form.action = " + scriptLiteral(url) + "; " + scriptLiteral(pairs) +
      ".forEach(function (p) { var i = document.createElement('input'); i.type = 'hidden'; i.name = p[0]; i.value = p[1];"
      " form.appendChild(i); }); form.submit();</script>";
  onPage(state_, [generation, html](State& s) {
    beginOwn(s, generation);
    s.ownNavigationPending = s.ownLoadStarting = false;
    s.formPhase = 1;
    webkit_web_view_load_html(s.view, html.c_str(), nullptr);
  });
}

void ModulePage::decideNavigation(uint64_t decision, bool allow) {
  onPage(state_, [decision, allow](State& s) {
    auto it = s.decisions.find(decision);
    if (it == s.decisions.end()) return;
    State::Pending pending = it->second;
    s.decisions.erase(it);
    if (allow) {
      // A page's navigation may end the load under way: no word of that.
      if (!pending.redirect) s.expectCancel = true;
      s.provisional = pending.url;
      webkit_policy_decision_use(pending.decision);
    } else {
      if (pending.redirect) s.refused = WebError{-999, "page", "the redirect was refused"};
      webkit_policy_decision_ignore(pending.decision);
    }
    g_object_unref(pending.decision);
  });
}

void ModulePage::answer(uint64_t document, const std::string& script) {
  onPage(state_, [document, script](State& s) {
    if (s.document != document) return;  // the page that asked has gone
    webkit_web_view_run_javascript(s.view, script.c_str(), nullptr, nullptr, nullptr);
  });
}

void ModulePage::evaluate(const std::string& script, std::function<void(std::optional<std::string>)> done) {
  struct Call {
    std::function<void(std::optional<std::string>)> done;
  };
  auto call = std::make_shared<Call>(Call{std::move(done)});
  onPage(state_, [script, call](State& s) {
    webkit_web_view_run_javascript(
        s.view, script.c_str(), nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<std::shared_ptr<Call>> held(static_cast<std::shared_ptr<Call>*>(data));
          std::optional<std::string> value;
          GError* error = nullptr;
          if (auto* js = webkit_web_view_run_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error)) {
            JSCValue* v = webkit_javascript_result_get_js_value(js);
            if (!jsc_value_is_undefined(v) && !jsc_value_is_null(v)) {
              char* s = jsc_value_to_string(v);
              value = s ? s : "";
              g_free(s);
            } else {
              value = "";
            }
            webkit_javascript_result_unref(js);
          }
          if (error) g_error_free(error);
          auto c = *held;
          if (c->done) Engine::shared().toMain([c, value] { c->done(value); });
        },
        new std::shared_ptr<Call>(call));
  });
}

void ModulePage::resize(int width, int height, double scale) {
  onPage(state_, [width, height, scale](State& s) {
    s.width = std::max(1, width);
    s.height = std::max(1, height);
    s.scale = scale > 0 ? scale : 1;
    wpe_view_backend_dispatch_set_device_scale_factor(backendOf(s), static_cast<float>(s.scale));
    wpe_view_backend_dispatch_set_size(backendOf(s), static_cast<uint32_t>(s.width), static_cast<uint32_t>(s.height));
  });
}

void ModulePage::click(double x, double y) {
  onPage(state_, [x, y](State& s) {
    const int px = static_cast<int>(std::lround(x * s.scale)), py = static_cast<int>(std::lround(y * s.scale));
    wpe_input_pointer_event move{wpe_input_pointer_event_type_motion, nowMs(), px, py, 0, 0, 0};
    wpe_view_backend_dispatch_pointer_event(backendOf(s), &move);
    for (uint32_t state : {1u, 0u}) {
      wpe_input_pointer_event button{wpe_input_pointer_event_type_button, nowMs(), px, py, 1, state,
                                     state ? static_cast<uint32_t>(wpe_input_pointer_modifier_button1) : 0u};
      wpe_view_backend_dispatch_pointer_event(backendOf(s), &button);
    }
  });
}

void ModulePage::scroll(double x, double y, double dx, double dy) {
  onPage(state_, [x, y, dx, dy](State& s) {
    wpe_input_axis_2d_event e{};
    e.base.type = static_cast<wpe_input_axis_event_type>(wpe_input_axis_event_type_mask_2d |
                                                         wpe_input_axis_event_type_motion_smooth);
    e.base.time = nowMs();
    e.base.x = static_cast<int>(std::lround(x * s.scale));
    e.base.y = static_cast<int>(std::lround(y * s.scale));
    e.x_axis = dx * s.scale;
    e.y_axis = dy * s.scale;
    wpe_view_backend_dispatch_axis_event(backendOf(s), &e.base);
  });
}

void ModulePage::insertText(const std::string& text) {
  onPage(state_, [text](State& s) {
    for (const char* p = text.c_str(); *p; p = g_utf8_next_char(p)) sendKey(s, wpe_unicode_to_key_code(g_utf8_get_char(p)));
  });
}

void ModulePage::pressKey(Key key) {
  static const std::map<Key, uint32_t> kKeysyms = {{Key::Backspace, 0xff08}, {Key::Return, 0xff0d}, {Key::Tab, 0xff09},
                                                   {Key::Left, 0xff51},      {Key::Up, 0xff52},     {Key::Right, 0xff53},
                                                   {Key::Down, 0xff54}};
  onPage(state_, [keysym = kKeysyms.at(key)](State& s) { sendKey(s, keysym); });
}

PageFrame ModulePage::frame() const {
  std::lock_guard lock(state_->frameMutex);
  return state_->frame;
}

void ModulePage::chooseOption(int index) {
  onPage(state_, [index](State& s) {
    auto it = openMenus().find(&s);
    if (it == openMenus().end()) return;
    WebKitOptionMenu* menu = it->second;
    if (index >= 0 && static_cast<guint>(index) < std::min(webkit_option_menu_get_n_items(menu), kMaxOptions))
      webkit_option_menu_activate_item(menu, static_cast<guint>(index));
    webkit_option_menu_close(menu);
  });
}

void ModulePage::closeOptionMenu() {
  onPage(state_, [](State& s) { forgetOptionMenu(&s); });
}

class Module final : public EngineModule {
 public:
  std::unique_ptr<PageBackend> createPage(std::weak_ptr<PageSink> sink, int width, int height, double scale) override {
    auto state = std::make_shared<State>();
    state->sink = std::move(sink);
    state->width = std::max(1, width);
    state->height = std::max(1, height);
    state->scale = scale > 0 ? scale : 1;
    Engine::shared().post([state] { openPage(state); });
    return std::make_unique<ModulePage>(state);
  }

  void warmUp() override {
    if (engineGone) return;
    Engine::shared().post([] { Engine::shared().prepareSpare(); });
  }

  void clearCaches() override {
    if (engineGone || !Engine::shared().started()) return;
    Engine::shared().post([] { Engine::shared().clearCachesNow(); });
  }

  void shutdown() override {
    if (engineGone || !Engine::shared().started()) return;
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    Engine::shared().post([&] {
      Engine::shared().closeEverything();
      std::lock_guard lock(m);
      done = true;
      cv.notify_all();
    });
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return done; });
  }

  bool running() override { return !engineGone && Engine::shared().started(); }
};

}  // namespace

}  // namespace platform::ui::web

extern "C" __attribute__((visibility("default"))) platform::ui::web::EngineModule* zv_web_engine_module(
    int version, const platform::ui::web::EngineHost* application) {
  using namespace platform::ui::web;
  if (version != kEngineModuleVersion || !application || !application->startThread) return nullptr;
  static Module module;
  if (!host) host = application;
  return &module;
}
