#pragma once
// The share panel of the screens that start a broadcast: one of four platforms of the share
// service (WeChat timeline, WeChat session, Qzone, QQ) is chosen for the announcement, and a
// Weibo toggle posts the same news with the room's link straight to Weibo. The screen calls
// startShareWithCompletion when its start button is pressed and goes live from the completion,
// which runs exactly once: at the share service's end-of-share report, at once when no platform
// is chosen, or with NO after "share.completion_timeout_seconds" when the service never reports.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dispatch/run_loop.h"
#include "platform/services/share_service.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/layout_constraint.h"
#include "platform/ui/view.h"
#include "platform/ui/view_controller.h"

class RecorderShareView : public platform::ui::View, public platform::services::ShareService::InterfaceDelegate {
  PLATFORM_CLASS(RecorderShareView, View)
 public:
  static constexpr int64_t kTagFriend = 412341;  // WeChat timeline
  static constexpr int64_t kTagWechat = 412342;  // WeChat session
  static constexpr int64_t kTagSpace = 412344;   // Qzone
  static constexpr int64_t kTagQQ = 412345;
  static constexpr int64_t kTagSina = 421343;    // the Weibo toggle
  static constexpr double kButtonSide = 32, kButtonGap = 15, kRowBelowTitle = 16;

  // The last top-level object of the layout resource "RecorderShareView", set up for the
  // owner (held weakly): it presents the share service's screens.
  static std::shared_ptr<RecorderShareView> loadFromNibInViewController(platform::ui::ViewController* owner);

  RecorderShareView(platform::ui::FromNib, platform::ui::Rect frame);
  ~RecorderShareView() override;
  void awakeFromNib() override;

  void startShareWithCompletion(std::function<void(bool)> completion);
  // The action of all five buttons; a null sender does nothing.
  void shareClick(platform::ui::Button* sender);

  // The platform name of the share service for a button tag ("" for none).
  static std::string platformNameForTag(int64_t tag);
  // "%@%@?fromuid=%@" of the room-share base, the session room's url and the user's uid.
  static std::string shareLink();
  // The share service text, and the Weibo status (the same text followed by the link).
  static std::string shareText();
  static std::string weiboText();

  void didFinishShare(int responseCode) override;

  // Outlets of the layout resource.
  std::shared_ptr<platform::ui::Button> btnFriend, btnWechat, btnSpace, btnQQ, btnSina;
  std::shared_ptr<platform::ui::Label> labelTitle;
  std::shared_ptr<platform::ui::View> viewFixPanel;

  platform::ui::Button* selectedButton() const { return selectedButton_.get(); }
  bool isSinaSelected() const { return isSinaSelected_; }
  std::weak_ptr<platform::ui::ViewController> ownerViewController;
  // The Weibo authorisation, set at load.
  std::function<void(platform::ui::Button&)> shareButtonClick;
  // The buttons the row shows, in order.
  const std::vector<platform::ui::Button*>& shownButtons() const { return shown_; }
  // True while a started share waits for its end.
  bool isSharing() const { return static_cast<bool>(shareCompletionHandler_); }

 private:
  void setupParamter();
  void resetButtonFrame();
  void clearStatus();
  void initWeiboAuthButtonClick();
  void shareButtonAction(platform::ui::Button& button);
  // Runs the kept completion once and forgets it.
  void finishShare(bool success);

  std::shared_ptr<platform::ui::Button> selectedButton_;
  bool isSinaSelected_ = false;
  std::function<void(bool)> shareCompletionHandler_;
  platform::dispatch::Timer shareTimeout_;
  std::vector<platform::ui::Button*> shown_;
  std::vector<platform::ui::LayoutConstraintPtr> rowConstraints_;
};

// The layout resource "RecorderShareView": its top-level objects, the panel last.
std::vector<platform::ui::ViewPtr> loadRecorderShareViewNib();
