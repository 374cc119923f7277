#pragma once
// The assistant's all-gifts pane: every gift message of the room, newest at the bottom, at
// most 500. Rows enter from any thread and are drawn on the chat pane's 0.2 s tick. A tap on a
// row opens the manage popup for its sender: appoint or cancel a room manager, hide or show
// the sender's chat, report the message.

#include <memory>

#include "danmaku/assistant/zv_base_gift_view.h"
#include "danmaku/chat/zv_danmaku_manage_view.h"
#include "platform/ui/popup.h"
#include "platform/ui/view_controller.h"

class zvGiftView : public zvBaseGiftView, public zvDanmakuManageViewDelegate {
  PLATFORM_CLASS(zvGiftView, zvBaseGiftView)
 public:
  static constexpr size_t kMaxRows = 500;
  static constexpr const char* kEmptyTips = "暂无记录~\n更多精彩直播将会收到更多礼物喔";

  explicit zvGiftView(platform::ui::Rect frame = {});

  bool isAutoScrolling = true;
  std::weak_ptr<platform::ui::ViewController> ownerViewController;
  ZVDanMuModelPtr selectedDanmuModel;
  ZVCoreTextDataPtr selectedTextData;

  // Any thread: the work runs on the main thread.
  void refreshGiftTable(const ZVDanMuModelPtr& model) override;
  void reloadGiftTable() override;
  void showOrHideEmptyStates();

  bool isDanmuManagementSupported(const ZVDanMuModel& model) const;
  void removeAdministratorInformationForModel(const ZVDanMuModel& model);

  // The manage popup's content while one is open: made on first use, dropped once it closed.
  std::shared_ptr<zvDanmakuManageView> danmakuManageView();
  bool hasDanmakuManageView() const { return danmakuManageView_ != nullptr; }

  // The manage popup's actions on the selected row.
  ZVDanMuModelPtr danmuModelForSetupDanmakuManageView() override { return selectedDanmuModel; }
  void setAdministrator() override;
  void hideUser() override;
  void reportIllegalDanmu() override;
  void danmakuManageViewDismissCompleted() override;
  void resumeAutoScrolling() { isAutoScrolling = true; }
  // True when the report went out (the success alert is up).
  bool reportIllegalDanmuToServer();
  void deleteIllegalDanmuInLocal();

  void didSelectRow(platform::ui::TableView& table, platform::ui::IndexPath ip) override;

 private:
  void addGift(const ZVDanMuModelPtr& model);

  std::shared_ptr<zvDanmakuManageView> danmakuManageView_;
};
