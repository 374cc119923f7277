#pragma once
// "直播助手": the tools beside a broadcast made from the streamer's PC: the presents page, the
// danmaku assistant, and the lottery with its history (both kept hidden). The room is asked for
// once at loading; the danmaku and lottery entries work only while it is live.

#include <memory>
#include <string>

#include "danmaku/notices/zv_live_assistant_hub.h"
#include "foundation/api/api_result.h"
#include "foundation/api/models.h"
#include "foundation/ui/base_view_controller.h"
#include "foundation/ui/fail_view.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"

class zvLiveAssistantViewController : public ZVBaseViewController,
                                      public ZVLiveAssistantHub,
                                      public zv::ZVFailViewDelegate {
  PLATFORM_CLASS(zvLiveAssistantViewController, ZVBaseViewController)
 public:
  static constexpr const char* kPage = "ioslive_assist";
  static constexpr const char* kPresentScreen = "zvMyPresentViewController";
  static constexpr const char* kDanmakuAssistantScreen = "zvDanmakuAssistantViewController";
  static constexpr const char* kLotterySetScreen = "zvChouJiangSetViewController";
  static constexpr const char* kLotteryRunScreen = "zvChouJiangViewController";
  static constexpr const char* kLotteryHistoryScreen = "zvChouJiangHistoryViewController";

  // Outlets (built by the layout).
  std::shared_ptr<platform::ui::Button> presentBtn, danmuAssistBtn, luckyBtn, historyBtn;
  std::shared_ptr<platform::ui::ImageView> presentImg, danmuAssistImg, luckyImg;
  std::shared_ptr<platform::ui::Label> danmuAssistLab, luckyLab;

  std::shared_ptr<ZVRoomModel> zvRoomModel;
  std::string enterTime;

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillLayoutSubviews() override;

  void loadRoomInfo();
  bool answersReqAagin() const override { return true; }
  void reqAagin(platform::ui::Button* sender) override;

  void toPresent() override;
  void toDanmuAssist();
  void toChouJiang();
  void toHistory();

  // The lottery line for an audience of n while live.
  static std::string luckyText(int64_t online);

 private:
  void roomAnswer(bool success, const std::string& message, const ZVAPIData& data);
  void showRoom(const ZVRoomModel& room);
  void click(const char* event);
};
