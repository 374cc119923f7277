#pragma once
// The danmaku assistant's chat pane: the chat view on a white, separated list with dark text,
// whose chat lines are filtered by the assistant's settings, whose gift messages go to the gift
// panes instead of the chat list (with a vibration for gifts at the alert threshold), and
// which shows a bubble with the count of rows below what the user has seen.

#include <memory>

#include "danmaku/assistant/zv_danmaku_assist_setting_model.h"
#include "danmaku/assistant/zv_gift_view.h"
#include "danmaku/assistant/zv_great_gift_view.h"
#include "danmaku/chat/zv_chat_view.h"
#include "platform/ui/button.h"

class zvDanmakuView : public ZVChatView {
  PLATFORM_CLASS(zvDanmakuView, ZVChatView)
 public:
  static constexpr const char* kCellIdentifier = "ZVDanmakuCell";
  // Paid-currency gifts from this price on are held in the great-gift pane.
  static constexpr double kGreatGiftPrice = 50.0;

  explicit zvDanmakuView(platform::ui::Rect frame = {});

  std::shared_ptr<zvGiftView> giftView;
  std::shared_ptr<zvGreatGiftView> greatGiftView;
  std::shared_ptr<platform::ui::View> danmakuUnreadView;
  std::shared_ptr<platform::ui::Button> danmakuUnreadButton;
  bool isNotificationInited = false;
  // The rows' separator inset (the table has none of its own).
  platform::ui::Insets separatorInset{0, 0, 0, 0};

  // Loaded on first use.
  zvDanmakuAssistSettingModel& danmakuAsssitSettingModel();
  void reloadDanmakuAsssitSettingModel();
  bool isAlertWhenReceiveingGift();
  // Stores the whole settings copy with the new switch.
  void setIsAlertWhenReceiveingGift(bool alert);

  // True: the chat line is hidden.
  bool checkIfFilteredDanmakuForDanmakuModel(const ZVDanMuModel& model);
  // True: the gift makes the device vibrate.
  bool checkIfFilteredGiftToNotifyForDanmakuModel(const ZVDanMuModel& model);
  static bool checkIfGreatGiftForDanmakuModel(const ZVDanMuModel& model);
  void showOrHideDanmakuUnReadView();
  void reloadAndScrollToTableBottom();

  void initTableViewStyle() override;
  bool checkIfFilteredDanmakuModelForShow(const ZVDanMuModelPtr& model) override;
  void reloadChatTable() override;
  void scrollViewDidScroll(platform::ui::ScrollView& scrollView) override;
  platform::ui::TableViewCellPtr cellForRow(platform::ui::TableView&, platform::ui::IndexPath ip) override;
  void layoutSubviews() override;

 private:
  void initUnreadView();
  void layoutUnreadView();

  zvDanmakuAssistSettingModelPtr settings_;
};
