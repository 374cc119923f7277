/*
 * Shows the platform's received-gift pages in a web view, loaded through POST requests that carry
 * the session token. viewDidLoad reads the token and room id from the session store, connects the
 * JavaScript bridge to answerPage, builds the two-segment control and loads the first page through
 * valueChange. Each segment change logs a click, clears the shared URL cache and loads that
 * segment's request. The control sits on the navigation bar only from viewWillAppear until
 * viewWillDisappear or the back button, and placeSegment re-centers it at each layout.
 */
#include "gifts/zv_my_present_view_controller.h"

#include "foundation/api/api_config.h"
#include "foundation/api/click_log.h"
#include "foundation/api/session_store.h"
#include "foundation/strings/zv_string_helpers.h"
#include "platform/net/http_client.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/url_cache.h"

using platform::ui::Color;
using platform::ui::Rect;
using platform::ui::SegmentedControl;
using platform::ui::WebView;

namespace {

// One entry per segment: its title, the path added to the API base URL and the click-log event
// name. The order of kPages matches the segment indices.
struct PresentPage {
  const char* title;
  const char* path;
  const char* event;
};
constexpr PresentPage kPages[] = {
    {"流水记录", "api/applivecompanion/getDetailView", "l_present_detail"},
    {"排行榜", "api/applivecompanion/getRankView", "l_present_rank"},
};

}  // namespace

platform::ui::WebRequest zvMyPresentViewController::pageRequest(int segmentIndex, const std::string& token) {
  // Any index other than 1, including negative or out-of-range values, falls back to the first
  // page, so kPages is never read out of bounds.
  const PresentPage& page = kPages[segmentIndex == 1 ? 1 : 0];
  platform::ui::WebRequest request;
  request.url = ZVAPIConfig::baseURL() + page.path;
  request.method = "POST";
  request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
  // Form-encoded: the platform's letter-and-digit tokens go out unchanged, and a token with
  // "&" or "=" in it cannot add parameters to the body.
  request.body = "token=" + platform::net::percentEscapeQueryComponent(token) + "&clientindex=1";
  return request;
}

void zvMyPresentViewController::loadView() {
  // The layout resource "zvMyPresentViewController": one web view filling the view.
  ZVBaseViewController::loadView();
  // webView_ is weak: the view hierarchy owns the web view, and webView() returns null once it is
  // gone.
  auto web = std::make_shared<WebView>(view()->bounds());
  web->setIdentifier("webView");
  web->setAutoresizingMask(platform::ui::autoresizing::FlexibleWidth | platform::ui::autoresizing::FlexibleHeight);
  view()->addSubview(web);
  webView_ = web;
}

void zvMyPresentViewController::viewDidLoad() {
  ZVBaseViewController::viewDidLoad();
  auto user = ZVSessionStore::sharedInstance().userModel();
  auto room = ZVSessionStore::sharedInstance().zvRoomModel();
  // A missing user, token or room leaves the matching string empty instead of stopping the load.
  token_ = user && user->token ? *user->token : std::string();
  roomId_ = room ? zvForSending(room->room_id) : std::string();

  auto self = selfAs<zvMyPresentViewController>();
  // The bridge handler holds the controller only weakly, so the bridge does not keep it alive. A
  // message that arrives after the controller is gone gets no answer.
  std::weak_ptr<zvMyPresentViewController> weak = self;
  auto web = std::static_pointer_cast<WebView>(webView()->shared_from_this());
  // Only the platform's own pages are heard.
  web->setMessageOrigin(platform::net::originOf(ZVAPIConfig::baseURL()));
  bridge_ = platform::services::JavaScriptBridge::bridgeForWebView(
      web, self, [weak](const std::string& data, platform::services::JavaScriptBridge::ResponseCallback respond) {
        if (auto s = weak.lock()) s->answerPage(data, respond);
      });

  segment_ = std::make_shared<SegmentedControl>(std::vector<std::string>{kPages[0].title, kPages[1].title}, Rect(0, 0, kSegmentWidth, 29));
  segment_->tintColor = Color::white();
  segment_->addTarget<zvMyPresentViewController>(self, platform::ui::ValueChanged, [](zvMyPresentViewController& vc, platform::ui::Control& c) {
    vc.valueChange(static_cast<SegmentedControl&>(c));
  });
  // The explicit valueChange call loads the first page and logs a click. enterTime_ is set only in
  // viewWillAppear, so this first log normally goes out without a time.
  segment_->setSelectedSegmentIndex(0);
  valueChange(*segment_);
}

void zvMyPresentViewController::answerPage(const std::string& data,
                                           const platform::services::JavaScriptBridge::ResponseCallback& respond) {
  // Any message other than these two gets no answer, and getToken is refused when the platform
  // origin is empty. The room id gets no origin check here.
  if (data == "getToken") {
    // The session token goes only to the platform's own pages, never to a page the web view
    // was led to elsewhere.
    auto* web = webView();
    const std::string platformOrigin = platform::net::originOf(ZVAPIConfig::baseURL());
    if (web && !platformOrigin.empty() && web->committedOrigin() == platformOrigin) respond(token_);
  } else if (data == "getRoomID") {
    respond(roomId_);
  }
}

void zvMyPresentViewController::viewWillAppear(bool animated) {
  ZVBaseViewController::viewWillAppear(animated);
  // The entry time is reset on every appearance, so logs carry the time of the latest showing.
  enterTime_ = zv::currentTimestamp();
  // On the bar only while this page is on top: back, a swipe back and a pop to the root all
  // take it away again.
  if (auto* nav = navigationController(); nav && segment_) {
    nav->navigationBar()->addSubview(segment_);
    placeSegment();
  }
}

void zvMyPresentViewController::viewWillDisappear(bool animated) {
  ZVBaseViewController::viewWillDisappear(animated);
  if (segment_) segment_->removeFromSuperview();
}

void zvMyPresentViewController::viewWillLayoutSubviews() {
  ZVBaseViewController::viewWillLayoutSubviews();
  placeSegment();
}

// Keeps the designed width and the control's own height and centers it 20 pt above the bar's
// center. Without a navigation controller or control, nothing moves.
void zvMyPresentViewController::placeSegment() {
  auto* nav = navigationController();
  if (!nav || !segment_) return;
  auto* bar = nav->navigationBar();
  segment_->setFrame(Rect(0, 0, kSegmentWidth, segment_->frame().height()));
  segment_->setCenter({bar->center().x, bar->center().y - kSegmentRaise});
}

void zvMyPresentViewController::valueChange(SegmentedControl& control) {
  int index = control.selectedSegmentIndex() == 1 ? 1 : 0;
  ZVClickLog::addClickObject(kPage, kPages[index].event,
                             enterTime_.empty() ? std::nullopt : std::optional<std::string>(enterTime_));
  auto request = pageRequest(index, token_);
  // Clearing the whole shared URL cache before each load makes the web view fetch the page again
  // instead of reusing an earlier response.
  platform::ui::URLCache::shared().removeAllCachedResponses();
  if (auto* web = webView()) web->loadRequest(request);
}

void zvMyPresentViewController::backBtnPressed(platform::ui::Control*) {
  // Takes the control off the bar and clears the cache before popping, the same cleanup as
  // viewWillDisappear and valueChange.
  if (segment_) segment_->removeFromSuperview();
  platform::ui::URLCache::shared().removeAllCachedResponses();
  popBack();
}
