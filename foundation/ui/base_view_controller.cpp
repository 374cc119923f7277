/*
 * Sets up the behaviour shared by screens. The constructor reads the network status once.
 * viewDidLoad paints the ground, registers for network-change notifications and wires the bar
 * buttons to the overridable press handlers, and viewWillAppear applies showNavigationBar through
 * the navigation controller. A notification updates networkStatus and then calls the networkChange
 * hook. The web-view callbacks hide the progress indicator, and a failed load with no reachable
 * network shows an alert whose confirm button pops the screen.
 */
#include "foundation/ui/base_view_controller.h"

#include "foundation/ui/compatible_alert.h"
#include "foundation/ui/progress.h"
#include "foundation/ui/reachability_probe.h"
#include "foundation/ui/screen_registry.h"
#include "foundation/ui/zv_color.h"
#include "platform/base/log.h"
#include "platform/ui/navigation_controller.h"

using namespace platform::ui;

ZVBaseViewController::ZVBaseViewController() { networkStatus = zv::currentNetworkStatus(); }

ZVBaseViewController::~ZVBaseViewController() {
  // Removes the observer by the same ViewController pointer it was added under in viewDidLoad.
  platform::NotificationCenter::defaultCenter().removeObserver(static_cast<ViewController*>(this));
}

void ZVBaseViewController::viewDidLoad() {
  ViewController::viewDidLoad();
  // Reset here, so a subclass that hides the bar must set it after calling this method.
  showNavigationBar = true;
  view()->setBackgroundColor(zv::colorWithHexString("eeeeee"));

  auto self = std::static_pointer_cast<ZVBaseViewController>(shared_from_this());
  // The notification block holds only a weak pointer, so the center does not keep a closed screen
  // alive, and a late notification is ignored.
  std::weak_ptr<ZVBaseViewController> weak = self;
  platform::NotificationCenter::defaultCenter().addObserver(
      std::static_pointer_cast<ViewController>(self), kNetworkChangeNotificationName,
      [weak](const platform::Notification& n) {
        if (auto s = weak.lock()) s->networkStatusChanged(n);
      });

  backButton = Button::make(Rect(0, 0, 32, 32));
  backButton->setTitleColor(Color::white());
  backButton->setImage(Image::named("左箭头"));
  backButton->setImageEdgeInsets({6, -5, 6, 17});
  // The targets call the virtual handlers, so an override of backBtnPressed or rightBtnPressed
  // replaces the default action.
  backButton->addTarget<ZVBaseViewController>(self, TouchUpInside,
                                              [](ZVBaseViewController& vc, Control& c) { vc.backBtnPressed(&c); });
  navigationItem().leftBarButtonItem = BarButtonItem::withCustomView(backButton);

  rightButton = Button::make(Rect(0, 0, 60, 32));
  rightButton->setTitleColor(Color::white());
  rightButton->setTitleFont(Font::system(14));
  rightButton->addTarget<ZVBaseViewController>(self, TouchUpInside,
                                               [](ZVBaseViewController& vc, Control& c) { vc.rightBtnPressed(&c); });
  navigationItem().rightBarButtonItem = BarButtonItem::withCustomView(rightButton);
}

void ZVBaseViewController::viewWillAppear(bool animated) {
  ViewController::viewWillAppear(animated);
  if (auto* nav = navigationController()) {
    // Through the controller, so that the screen's content is laid out below a shown bar and
    // over the space of a hidden one.
    nav->setNavigationBarHidden(!showNavigationBar);
    nav->navigationBar()->refresh();
  }
}

void ZVBaseViewController::backBtnPressed(Control*) {
  if (auto* nav = navigationController()) nav->popViewController(true);
}

void ZVBaseViewController::rightBtnPressed(Control*) {}

void ZVBaseViewController::networkStatusChanged(const platform::Notification& n) {
  // A notification without user info changes nothing and calls no hook.
  if (n.userInfo.is_null()) return;
  int64_t status = platform::intValue(platform::member(n.userInfo, "status"));
  switch (status) {
    case 0:
      networkStatus = 0;
      platform::logf("[networkStatusChanged] status 0: cellular");
      break;
    case 1:
      networkStatus = 1;
      platform::logf("[networkStatusChanged] status 1: Wi-Fi");
      break;
    case 2:
      networkStatus = 2;
      platform::logf("[networkStatusChanged] status 2: not reachable");
      break;
    // An unknown status keeps the previous value, but the hook below is still called with it.
    default: break;
  }
  networkChange(networkStatus);
}

void ZVBaseViewController::networkChange(unsigned) {}

int ZVBaseViewController::currentReachability() const { return zv::currentReachability(); }

bool ZVBaseViewController::pushControllerClass(const std::string& className, bool animated) {
  auto vc = ZVScreenRegistry::shared().make(className);
  if (!vc) {
    platform::logf("[pushControllerClass] no registered screen \"%s\"", className.c_str());
    return false;
  }
  auto* nav = navigationController();
  // Without a navigation controller the new screen is dropped, and false comes back without a log
  // line.
  if (!nav) return false;
  nav->pushViewController(vc, animated);
  return true;
}

void ZVBaseViewController::popBack() {
  if (auto* nav = navigationController()) nav->popViewController(true);
}

bool ZVBaseViewController::textFieldShouldReturn(TextField& field) {
  field.resignFirstResponder();
  return true;
}

void ZVBaseViewController::webViewDidFinishLoad(WebView&) { zv::showProgress(*view(), false); }

void ZVBaseViewController::webViewDidFailLoad(WebView&, const WebError&) {
  zv::showProgress(*view(), false);
  // The alert appears only when the probe reports 0 (not reachable); any other failure just hides
  // the indicator.
  if (currentReachability() != 0) return;
  // Weak, so the confirm button does nothing once the screen is gone.
  std::weak_ptr<ViewController> weak = weak_from_this();
  ZVCompatibleAlertController::showAlertViewWithTitle(
      "", "网络请求错误,请检查网络设置", std::string("取消"), nullptr, std::string("确定"),
      [weak] {
        if (auto self = weak.lock())
          if (auto* nav = self->navigationController()) nav->popViewController(true);
      },
      this);
}
