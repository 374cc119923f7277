#pragma once
// The presents page: the platform's two pages of received gifts ("流水记录", the transaction
// record, and "排行榜", the givers' ranking) in one web view, switched by a segmented control
// on the navigation bar. Each page is a POST carrying the session token; the page asks for the
// token and the room id over the bridge.

#include <memory>
#include <optional>
#include <string>

#include "foundation/ui/base_view_controller.h"
#include "platform/services/javascript_bridge.h"
#include "platform/ui/simple_controls.h"
#include "platform/ui/web_view.h"

class zvMyPresentViewController : public ZVBaseViewController {
  PLATFORM_CLASS(zvMyPresentViewController, ZVBaseViewController)
 public:
  static constexpr const char* kPage = "ioslive_present";
  static constexpr double kSegmentWidth = 200, kSegmentRaise = 20;

  platform::ui::WebView* webView() const { return webView_.lock().get(); }
  const std::shared_ptr<platform::ui::SegmentedControl>& segment() const { return segment_; }
  const std::shared_ptr<platform::services::JavaScriptBridge>& bridge() const { return bridge_; }
  const std::string& enterTime() const { return enterTime_; }

  // The page request of a segment (0 or 1) for a token.
  static platform::ui::WebRequest pageRequest(int segmentIndex, const std::string& token);

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewWillLayoutSubviews() override;
  void valueChange(platform::ui::SegmentedControl& control);
  void backBtnPressed(platform::ui::Control* sender) override;

 private:
  void answerPage(const std::string& data, const platform::services::JavaScriptBridge::ResponseCallback& respond);
  void placeSegment();

  std::weak_ptr<platform::ui::WebView> webView_;
  std::shared_ptr<platform::ui::SegmentedControl> segment_;
  std::shared_ptr<platform::services::JavaScriptBridge> bridge_;
  std::string enterTime_;
  std::string token_, roomId_;
};
