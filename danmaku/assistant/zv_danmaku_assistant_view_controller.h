#pragma once
// The danmaku assistant: a streamer broadcasting from another device follows the own room's
// chat and gifts here. Two areas, each with a 40-point header and foldable to it: the chat pane
// above (or left of) the gift area, which holds all gifts with the great gifts pinned on top.
// The bar carries the gift-alert switch, the display settings and the live-time clock. The
// danmaku connection runs while the screen is shown; a one-time tip suggests landscape.

#include <memory>
#include <optional>
#include <string>

#include "danmaku/assistant/zv_danmaku_landscape_tip_view.h"
#include "danmaku/assistant/zv_danmaku_view.h"
#include "foundation/api/number.h"
#include "foundation/dispatch/gcd_timer.h"
#include "foundation/ui/base_view_controller.h"
#include "platform/dispatch/run_loop.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"

class zvDanmakuAssistantViewController : public ZVBaseViewController, public ZVChatViewDelegate {
  PLATFORM_CLASS(zvDanmakuAssistantViewController, ZVBaseViewController)
 public:
  static constexpr double kHeaderHeight = 40;
  static constexpr double kShowTimeTickSeconds = 60;
  static constexpr double kLandscapeTipDelaySeconds = 5;
  static constexpr const char* kClickPage = "ioslive_danmu";
  static constexpr const char* kEmptyShowTime = "          ";

  ~zvDanmakuAssistantViewController() override;

  std::string enterTime;
  std::shared_ptr<platform::ui::Button> alertWhenReceiveingGiftButton;
  std::shared_ptr<platform::ui::Button> gotoDanmakuSettingViewButton;
  std::shared_ptr<platform::ui::Label> showTimeLabel;
  std::shared_ptr<platform::ui::BarButtonItem> showTimeBarButtonItem;
  std::optional<ZVNumber> showTime;
  platform::dispatch::Timer showTimeTimer;
  std::shared_ptr<platform::ui::View> danmakuView;
  std::shared_ptr<platform::ui::View> danmakuHeaderView;
  std::shared_ptr<zvDanmakuView> danmakuContentView;
  std::shared_ptr<platform::ui::Button> autoScrollingDanmakuButton;
  std::shared_ptr<platform::ui::Label> audienceLabel;
  bool isDanmakuViewFolded = false;
  std::shared_ptr<platform::ui::View> horizontalSeparatorView;
  std::shared_ptr<platform::ui::View> giftView;
  std::shared_ptr<platform::ui::View> giftHeaderView;
  std::shared_ptr<zvGiftView> giftContentView;
  std::shared_ptr<zvGreatGiftView> greatGiftContentView;
  bool isGiftViewFolded = false;
  std::shared_ptr<GCDTimer> landscapeTipGCDTimer;
  std::shared_ptr<zvDanmakuLandscapeTipView> tipView;
  // The rank button of the gift header.
  std::shared_ptr<platform::ui::Button> rankButton;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillLayoutSubviews() override;
  void viewWillDisappear(bool animated) override;
  bool shouldAutorotate() const override { return true; }
  unsigned supportedInterfaceOrientations() const override { return platform::ui::orientation_mask::AllButUpsideDown; }

  void updateViewsFrame();
  void toolbarButtonHighlighted(platform::ui::Button& sender);
  void toolbarButtonClicked(platform::ui::Button& sender);
  void rankButtonClicked();
  void foldButtonClicked(platform::ui::Button& sender);
  void autoScrollingDanmakuButtonClicked();

  // The clock: "HH:MM" of the time since the start, "00:00" once the show has ended.
  static std::string textForShowTimeNumber(const ZVNumber& start);
  void updateShowTime();
  void updateShowTimeLabelWithText(const std::string& text);
  void updateShowTimeLabelWithTextInMainThread(const std::string& text);

  void deviceOrientationDidChange();
  void initTipView();

  // What the chat pane passes on.
  void setPersonNum(const std::string& text, int64_t number) override;
  void startShowingShowTime(const ZVNumber& start) override;
  void endShowingShowTime() override;
  void danmuNoticationCloseRoom(int64_t code, const std::string& message) override;

 private:
  void initViews();
  void initToolbarViews();
  void initDanmakuViews();
  void initDanmakuContentView();
  void initHorizontalSeparatorView();
  void initGiftViews();
  void initHeaderView(platform::ui::View& header);
  void initTableViewStyle(platform::ui::TableView& table);
  void initTimer();
  void timerEvent();
  void releaseTimer();
  void updateDanmakuViews();
  void updateGiftViews();
  void click(const char* event);
  std::shared_ptr<platform::ui::Button> makeToolbarButton(const std::string& title, const std::string& selectedTitle);
  std::shared_ptr<zvDanmakuAssistantViewController> self();

  std::shared_ptr<platform::ui::ImageView> popularityIconView_;
};
