#pragma once
// The live room's chat list: one plain table of laid-out rich-text lines, one per shown message.
// Rows are laid out once when they enter, held at most 500, and drawn on a 0.2 s tick only
// when rows came in since the last draw.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "danmaku/chat/zv_danmaku_manage_view.h"
#include "danmaku/core/danmu_connection_notice.h"
#include "danmaku/core/danmu_manager_delegate.h"
#include "danmaku/core/gift_panel_model.h"
#include "danmaku/core/rank_model.h"
#include "danmaku/core/zv_danmu_model.h"
#include "danmaku/richtext/zv_core_text_data.h"
#include "danmaku/richtext/zv_frame_parser_config.h"
#include "foundation/dispatch/gcd_timer.h"
#include "platform/ui/gesture.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"
#include "platform/ui/view_controller.h"

// What the chat view tells its host. Every operation is optional.
class ZVChatViewDelegate {
 public:
  virtual ~ZVChatViewDelegate() = default;
  virtual void danmuNoticationCloseRoom(int64_t /*code*/, const std::string& /*message*/) {}
  virtual void setPersonNum(const std::string& /*text*/, int64_t /*number*/) {}
  virtual void userSendGift(const ZVGiftPanelModel& /*gift*/) {}
  virtual void socketRoomWeekRank(const ZVRankList& /*week*/, const ZVRankList& /*total*/, const ZVRankList& /*day*/) {}
  virtual void connectToServerSuccess() {}
  virtual void connectToServerFailure() {}
  virtual void connectServerDisconnect() {}
  virtual void startShowingShowTime(const ZVNumber& /*start*/) {}
  virtual void endShowingShowTime() {}
  virtual void socketRoomHasIllegal(uint64_t /*kind*/, const std::string& /*content*/) {}
  virtual void socketRoomIllegalPass(uint64_t /*kind*/) {}
};

class ZVChatView : public platform::ui::View,
                   public platform::ui::TableDataSource,
                   public platform::ui::TableDelegate,
                   public ZVDanmuManagerDelegate,
                   public zvDanmakuManageViewDelegate {
  PLATFORM_CLASS(ZVChatView, View)
 public:
  static constexpr size_t kMaxRows = 500;
  static constexpr const char* kCellIdentifier = "ZVChatCell";

  explicit ZVChatView(platform::ui::Rect frame = {});
  explicit ZVChatView(platform::ui::FromNib);
  ~ZVChatView() override;
  void awakeFromNib() override;

  std::shared_ptr<platform::ui::Label> labOnline;
  std::shared_ptr<platform::ui::TableView> tableView;
  std::weak_ptr<ZVChatViewDelegate> danmuDelegate;
  double cellTextVerticalMargin = 2.0;
  double danmakuFontSize = 16.0;
  std::string danmakuDefaultColorString = "ffffff";
  std::vector<ZVDanMuModelPtr> arrayDanmuModel;
  std::vector<ZVCoreTextDataPtr> arrayChat;
  bool isAutoScrolling = true;
  int64_t maxReadDanmakuIndex = 0;
  std::weak_ptr<platform::ui::ViewController> ownerViewController;
  bool hasNewMessage = false;
  std::shared_ptr<GCDTimer> gcdTimer;
  double lastWidth = 0;
  int64_t lastCellCount = 0;
  // The row the sender popup acts on, its layout, and the auto-scrolling it interrupted.
  ZVDanMuModelPtr selectedDanmuModel;
  ZVCoreTextDataPtr selectedTextData;
  bool lastIsAutoScrolling = true;

  int64_t danmakuUnReadNumber() const { return danmakuUnReadNumber_; }
  // Stands for observing the unread count: called on each change.
  std::function<void(int64_t)> onDanmakuUnReadNumberChanged;

  // Width follows the table on every access.
  ZVFrameParserConfig& danmuFrameParserConfig();
  virtual ZVFrameParserConfig& giftFrameParserConfig() { return danmuFrameParserConfig(); }

  void initViews();
  void cleanChats();
  void refreshChatTable(const ZVDanMuModelPtr& model);
  virtual void reloadChatTable();
  void scrollToTableBottom();
  virtual bool checkIfFilteredDanmakuModelForShow(const ZVDanMuModelPtr& model);
  void notifyDanmakuWhenAppInBackground(const ZVDanMuModelPtr& model);
  // The alert text of a row by the background mode (0 all, 1 gifts, 2 none); "" for none.
  static std::string backgroundAlertText(const ZVDanMuModel& model, int64_t mode);
  bool isDanmuManagementSupported(const ZVDanMuModel& model) const;
  void removeAdministratorInformationForModel(const ZVDanMuModel& model);
  void initTimer();
  void resumeTimer();
  void releaseTimer();
  virtual void initTableViewStyle();
  void setExtraCellLineHidden(platform::ui::TableView& table);
  virtual void updateMaxVisibleIndexPath();

  // Where a gesture recognizer asks this view: every touch but one on a button.
  bool gestureRecognizerShouldReceiveTouch(platform::ui::GestureRecognizer* recognizer,
                                           const platform::ui::Touch& touch) const;

  void layoutSubviews() override;

  int numberOfRows(platform::ui::TableView&, int section) override;
  platform::ui::TableViewCellPtr cellForRow(platform::ui::TableView&, platform::ui::IndexPath ip) override;
  std::optional<double> heightForRow(platform::ui::TableView&, platform::ui::IndexPath ip) override;
  // A tap on a row opens the sender popup.
  void didSelectRow(platform::ui::TableView& table, platform::ui::IndexPath ip) override;

  // The sender popup's content while one is open: loaded on first use (the portrait popup for
  // the exact class, the plain one for a subclass), released when the popup has closed.
  std::shared_ptr<zvDanmakuManageView> danmakuManageView();
  bool hasDanmakuManageView() const { return danmakuManageView_ != nullptr; }
  ZVDanMuModelPtr danmuModelForSetupDanmakuManageView() override { return selectedDanmuModel; }
  void setAdministrator() override;
  void hideUser() override;
  void reportIllegalDanmu() override;
  void danmakuManageViewDismissCompleted() override;
  // True when the report went out (the success alert is up); false after the toast.
  bool reportIllegalDanmuToServer();
  void deleteIllegalDanmuInLocal();
  void resumeAutoScrolling();

  // The danmaku manager's callbacks. Each one's work runs on the main thread: at once when it
  // arrives there, otherwise queued in arrival order without waiting.
  bool answers(ZVDanmuDelegateOp op) const override;
  void danmuOtherError(const std::string& text) override;
  void connectToServerSuccess() override;
  void connectToServerFailure() override;
  void connectServerDisconnect() override;
  void connectionLasted() override;
  void chatBack() override;
  void senddanmufail(const std::string& text) override;
  void setAdministratorSuccessWithUserName(const std::string& nickName, const std::string& uid, bool isCancel) override;
  void socketDanmuDidRead(const std::string& text, const std::string& uid, const std::string& ic,
                          const std::string& nickName, const std::string& chatmsgID, uint64_t identity,
                          bool isPayMessage, bool isNotManager, int64_t userLevel, uint64_t bestDeserveLevel,
                          uint64_t deserveLevel, int64_t giftLevel, int color) override;
  void socketDanmuHasNewUserEnter(const std::string& nickName, const std::string& uid, int64_t userLevel,
                                  uint64_t identity, bool isNotManager, uint64_t bestDeserveLevel,
                                  uint64_t deserveLevel, int64_t giftLevel) override;
  void socketUserLevelUpgradeWithUserName(const std::string& nickName, int64_t userLevel) override;
  void socketUserSendGift(const std::string& giftId, const std::string& nickName, const std::string& sid,
                          const std::string& ic, int64_t userLevel, uint64_t identity, bool isNotManager,
                          int hits) override;
  void socketDanmuReceiveJiaHu(const std::string& nickName, const std::string& sid, uint64_t identity,
                               const std::string& icon, int64_t userLevel, int lev, int hits) override;
  void socketWeekRankLvlUp(const ZVDanMuModelPtr& model) override;
  void socketAchieveGiftTitleWithUserName(const std::string& nickName, const std::string& uid, int64_t giftLevel,
                                          const ZVDanMuModelPtr& model) override;
  void socketDanmuReceiveGiftAiring(const std::string& sender, const std::string& owner, const std::string& rid,
                                    const std::string& gift) override;
  void socketRoomNoticeRoomEndLive(const std::string& rid, int64_t reason, int64_t endLive, int64_t endCode) override;
  void socketDanmuNoticeRoomEndLive(const std::string& rid, int64_t reason, int64_t endLive, int64_t endCode) override;
  void socketKeepLive(const std::string& uc) override;
  void socketRoomWeekRank(const ZVRankList& week, const ZVRankList& total, const ZVRankList& day) override;
  void startShowingShowTime(const ZVNumber& showTime) override;
  void endShowingShowTime() override;
  void socketRoomHasIllegal(uint64_t illIdenType, const std::string& content) override;
  void socketRoomIllegalPass(uint64_t illIdenType) override;

  // "房间被自己关闭" and the others, by end code.
  static std::string closedRoomText(int64_t endCode);
  // "%lld", or "%.f万" from 10001 on.
  static std::string audienceText(int64_t count);

 protected:
  // The application delegate's background flag; tests stand in for it.
  virtual bool isApplicationInBackground() const;
  ZVCoreTextDataPtr layoutRow(const ZVDanMuModel& model);
  void setDanmakuUnReadNumber(int64_t n);

 private:
  void onMain(std::function<void(ZVChatView&)> work);
  void addNotice(const std::string& text);
  void roomEndLive(int64_t reason, int64_t endLive, int64_t endCode);
  template <class F>
  void forward(F&& call) {
    if (auto d = danmuDelegate.lock()) call(*d);
  }

  // Lives exactly as long as the view; ticks and the table hold it weakly, since the view
  // makes both before anyone holds it.
  std::shared_ptr<ZVChatView*> alive_ = std::make_shared<ZVChatView*>(this);
  std::shared_ptr<ZVFrameParserConfig> danmuFrameParserConfig_;
  std::shared_ptr<zvDanmakuManageView> danmakuManageView_;
  int64_t danmakuUnReadNumber_ = 0;
  // Main thread: one failure notice per outage, one line when chat is back.
  ZVDanmuConnectionNotice connectionNotice_;
};
