/*
 * Builds the two in-app web screens. Each adds a web view that fills its root view and makes the
 * screen its delegate. The general screen loads urlstr in viewDidLoad and again on its refresh
 * button, and hides the loading indicator when the load finishes or fails. The real-name screen
 * loads its signed address once. Both empty the shared URL cache before popping on back.
 */
#include "account/web_view_controllers.h"

#include "foundation/api/api_config.h"
#include "foundation/api/api_request.h"
#include "foundation/api/session_store.h"
#include "foundation/ui/progress.h"
#include "platform/net/http_client.h"
#include "platform/ui/image.h"
#include "platform/ui/url_cache.h"

using namespace platform::ui;

namespace {

// The web view starts at the root's bounds and resizes with it; the caller keeps the returned
// pointer.
std::shared_ptr<WebView> addPinnedWebView(ViewController& screen, const std::shared_ptr<WebViewDelegate>& delegate) {
  auto web = std::make_shared<WebView>(screen.view()->bounds());
  web->setDelegate(delegate);
  web->setAutoresizingMask(autoresizing::FlexibleWidth | autoresizing::FlexibleHeight);
  screen.view()->addSubview(web);
  return web;
}

}  // namespace

void ZVPersonCenterWebViewController::viewDidLoad() {
  ZVBaseViewController::viewDidLoad();
  if (titleStr) setTitle(*titleStr);
  // The shared pointer to this screen serves as both the web delegate and the button's target.
  auto self = selfAs<ZVPersonCenterWebViewController>();
  webView = addPinnedWebView(*this, self);

  auto refresh = Button::make();
  refresh->setTag(kRefreshButtonTag);
  refresh->setBounds(Rect(0, 0, 30, 40));
  refresh->setImage(Image::named("刷新"), control_state::Normal);
  refresh->setImage(Image::named("刷新pressed"), control_state::Highlighted);
  refresh->addTarget<ZVPersonCenterWebViewController>(self, TouchUpInside,
                                                      [](ZVPersonCenterWebViewController& vc, Control&) { vc.refreshWeb(); });
  rightButton = refresh;
  navigationItem().rightBarButtonItem = BarButtonItem::withCustomView(refresh);
  // The first load starts immediately, with the indicator shown by refreshWeb.
  refreshWeb();
}

void ZVPersonCenterWebViewController::refreshWeb() {
  // The indicator shown here is hidden by webViewDidFinishLoad or webViewDidFailLoad.
  zv::showLoadingHud(*view(), true);
  webView->loadRequest(urlstr);
}

void ZVPersonCenterWebViewController::webViewDidFinishLoad(WebView&) { zv::showLoadingHud(*view(), false); }

void ZVPersonCenterWebViewController::webViewDidFailLoad(WebView&, const WebError&) {
  zv::showLoadingHud(*view(), false);
}

void ZVPersonCenterWebViewController::backBtnPressed(Control*) {
  URLCache::shared().removeAllCachedResponses();
  popBack();
}

std::string ZVPersonCenterAuthViewController::realNameAddress() {
  platform::Json params = ZVAPIRequest::commonParameters();
  auto user = ZVSessionStore::sharedInstance().userModel();
  // With no signed-in user, or a user without a token, the token parameter is an empty string.
  params["token"] = user && user->token ? *user->token : std::string();
  // The action is signed over the common parameters plus the token, with an empty object as the
  // last argument.
  const std::string path = ZVAPIRequest::signedPathForAction("identH5/welcome/1", params, platform::Json::object());
  // The whole address, base included, is percent-escaped as one URL.
  return platform::net::percentEscapeURL(ZVAPIConfig::baseURL() + "api/" + path);
}

void ZVPersonCenterAuthViewController::viewDidLoad() {
  ZVBaseViewController::viewDidLoad();
  setTitle("实名认证");
  webView = addPinnedWebView(*this, selfAs<ZVPersonCenterAuthViewController>());
  const std::string address = realNameAddress();
  // The cache is emptied before the load, so the page is fetched rather than served from an
  // earlier visit.
  URLCache::shared().removeAllCachedResponses();
  zv::showProgress(*view(), true);
  webView->loadRequest(address);
}

void ZVPersonCenterAuthViewController::backBtnPressed(Control*) {
  URLCache::shared().removeAllCachedResponses();
  popBack();
}
