// The share half of the share service: which applications are installed, what the next
// interactive share carries, the share action with its end-of-share report, and the
// orientations of the service's own screens. Nothing leaves the process: the journal holds
// what was shared, and the report's code comes from the settings.

#include <algorithm>

#include "platform/base/settings.h"
#include "platform/base/value.h"
#include "platform/dispatch/queue.h"
#include "platform/dispatch/run_loop.h"
#include "platform/services/journal.h"
#include "platform/services/share_service.h"
#include "platform/ui/view_controller.h"

namespace platform::services {
namespace {

// Each check reads "services.installed_apps" afresh, and the "qq" and "qzone" entries are checked
// independently of each other.
bool installed(const char* app) {
  const auto names = Settings::strings("services.installed_apps");
  return std::find(names.begin(), names.end(), app) != names.end();
}

}  // namespace

bool ShareService::isWeChatInstalled() { return installed("wxsession"); }
bool ShareService::isQQInstalled() { return installed("qq"); }
bool ShareService::isQzoneInstalled() { return installed("qzone"); }
bool ShareService::isWeiboInstalled() { return installed("sina"); }

bool ShareService::isSharePlatform(const std::string& platform) {
  return platform == "wxtimeline" || platform == "wxsession" || platform == "qzone" || platform == "qq";
}

// A platform keeps a single link: setting it again replaces the URL in place, so the order in
// which platforms were first set is kept.
bool ShareService::setPlatformLink(const std::string& platform, const std::string& url) {
  if (!isSharePlatform(platform)) return false;
  std::lock_guard lock(mutex_);
  auto it = std::find_if(content_.links.begin(), content_.links.end(), [&](const auto& e) { return e.first == platform; });
  if (it != content_.links.end()) {
    it->second = url;
  } else {
    content_.links.emplace_back(platform, url);
  }
  return true;
}

void ShareService::setWeChatTimelineMessageType(int type) {
  std::lock_guard lock(mutex_);
  content_.weChatTimelineMessageType = type;
}

void ShareService::setShareTitle(const std::string& title) {
  std::lock_guard lock(mutex_);
  content_.title = title;
}

void ShareService::setUrlResource(int type, const std::string& url) {
  std::lock_guard lock(mutex_);
  // Once set, the resource stays set until resetForTests.
  content_.urlResource = UrlResource{type, url};
}

void ShareService::setShareText(const std::string& text) {
  std::lock_guard lock(mutex_);
  content_.text = text;
}

void ShareService::setShareImage(ui::ImagePtr image) {
  std::lock_guard lock(mutex_);
  content_.image = std::move(image);
}

void ShareService::setInterfaceDelegate(std::weak_ptr<InterfaceDelegate> delegate) {
  std::lock_guard lock(mutex_);
  interfaceDelegate_ = std::move(delegate);
}

// Returns a copy, so a caller's later edits do not change what the next share sends.
ShareService::ShareContent ShareService::shareContent() const {
  std::lock_guard lock(mutex_);
  return content_;
}

// Only the delegate, the platform's link and the text are read under the lock. The report captures
// the delegate weakly, so a delegate released before the report fires is skipped.
void ShareService::share(const std::string& platform, ui::ViewController* presenter, bool presentInController) {
  std::weak_ptr<InterfaceDelegate> delegate;
  std::string link;
  std::string text;
  {
    std::lock_guard lock(mutex_);
    delegate = interfaceDelegate_;
    for (const auto& [name, url] : content_.links)
      if (name == platform) link = url;
    text = content_.text;
  }
  record("share", "share",
         platform + " over " + (presenter ? presenter->className() : "nothing") +
             (presentInController ? " in controller" : "") + " link " + link + " text " + text);

  // A name outside the share platforms never reads a settings entry, so it reports the cancel code
  // with no delay. An entry whose "report" member is false ends the share with only the journal
  // entry; a "report" that is true or absent reports as usual.
  const Json script = isSharePlatform(platform) ? Settings::value("services.share." + platform) : Json();
  if (script.is_object() && member(script, "report").is_boolean() && !boolValue(member(script, "report"))) return;
  int code = kLoginCancelled;
  double delay = 0;
  if (script.is_object()) {
    code = static_cast<int>(intValue(member(script, "code")));
    delay = doubleValue(member(script, "delay_seconds"));
  }
  auto report = [delegate, code, platform] {
    record("share", "share_finished", platform + " code " + std::to_string(code));
    if (auto d = delegate.lock()) d->didFinishShare(code);
  };
  // With "delay_seconds" 1.5, the report fires once on the main run loop's timer after 1.5
  // seconds. A delay of zero or less queues the report on the main queue, so the delegate is never
  // called inside share.
  if (delay > 0) {
    dispatch::RunLoop::main().scheduleTimer(std::chrono::duration<double>(delay), false, report);
  } else {
    dispatch::mainQueue().async(report);
  }
}

void ShareService::setSupportedInterfaceOrientations(unsigned mask) {
  {
    std::lock_guard lock(mutex_);
    orientations_ = mask;
  }
  record("share", "orientations", std::to_string(mask));
}

unsigned ShareService::supportedInterfaceOrientations() const {
  std::lock_guard lock(mutex_);
  return orientations_;
}

}  // namespace platform::services
