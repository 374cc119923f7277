// Background alerts: by the stored mode, a row that is stored raises a local notification
// with a body only; a hidden sender's chat raises none.
#include <gtest/gtest.h>

#include <algorithm>

#include "danmaku/chat/zv_chat_view.h"
#include "danmaku/core/danmuku_manager_dictionary.h"
#include "foundation/app/zv_preference_keys.h"
#include "foundation/app/zv_preferences.h"
#include "platform/services/journal.h"
#include "tests/support/ui/ui_harness.h"

namespace {

// The test chooses "in the background" through this override instead of through the application's
// real state.
class BackgroundChatView : public ZVChatView {
 public:
  using ZVChatView::ZVChatView;
  bool background = true;

 protected:
  bool isApplicationInBackground() const override { return background; }
};

// Each local notification is recorded in the "local_notifications" journal, and its detail is the
// body text. feed clears the journal first, so every call sees only its own alerts.
std::vector<std::string> alerts() {
  std::vector<std::string> out;
  for (const auto& e : platform::services::journalOf("local_notifications")) out.push_back(e.detail);
  return out;
}

TEST(ChatBackgroundTest, AlertsByModeWithTheLongGiftTextFromTwoHits) {
  testsupport::UiHarness harness;
  zvDanmukuManagerDictionary::sharedInstance().removeAllRecords();
  auto view = std::make_shared<BackgroundChatView>(platform::ui::Rect(0, 0, 320, 400));
  // One round contains a system message, a chat, two gifts with 3 hits and 1 hit, and a level-up.
  // The level-up never appears in any mode's alerts.
  auto feed = [&] {
    platform::services::clearJournal();
    view->danmuOtherError("弹幕连接成功");
    view->socketDanmuDidRead("你好", "1", "", "小明", "m", 0, false, true, 5, 0, 0, 0, 0);
    view->socketUserSendGift("none", "土豪", "2", "", 10, 0, true, 3);
    view->socketUserSendGift("none", "路人", "3", "", 10, 0, true, 1);
    view->socketUserLevelUpgradeWithUserName("升级者", 30);
    return alerts();
  };
  // These gifts give an empty gift name in the alert text, which is why there is a double space
  // before "3连击" and a trailing space after "赠送给主播".
  const std::vector<std::string> all{"弹幕连接成功", "小明:你好", "土豪 赠送给主播  3连击", "路人 赠送给主播 "};
  const std::vector<std::string> gifts{"土豪 赠送给主播  3连击", "路人 赠送给主播 "};
  ZVPreferences::removeObjectForKey(ZVPreferenceKeys::kBackgroundReceiveDanmu);
  EXPECT_EQ(feed(), all) << "absent counts as all";
  // Mode "0" alerts for everything, "1" only for gifts, and "2" for nothing. The unknown mode "7"
  // also alerts for nothing, while an absent key behaves like "0".
  const std::pair<const char*, std::vector<std::string>> cases[] = {{"0", all}, {"1", gifts}, {"2", {}}, {"7", {}}};
  for (const auto& [mode, expected] : cases) {
    ZVPreferences::setObject(mode, ZVPreferenceKeys::kBackgroundReceiveDanmu);
    EXPECT_EQ(feed(), expected) << mode;
  }
  ZVPreferences::setObject("0", ZVPreferenceKeys::kBackgroundReceiveDanmu);
  view->background = false;
  EXPECT_TRUE(feed().empty()) << "in the foreground";

  view->background = true;
  // Hiding the sender with suid "1" removes only that sender's chat alert, and the gifts still
  // alert.
  zvDanmukuManagerDictionary::sharedInstance().setHiddenForRecordWithSuid(std::string("1"), true);
  auto shown = feed();
  EXPECT_EQ(std::count(shown.begin(), shown.end(), "小明:你好"), 0) << "a hidden sender's chat raises no alert";
  ZVDanMuModel named;
  named.type = 1;
  named.userName = "甲";
  named.giftName = "飞机";
  named.hits = 2;
  // With 2 hits the text ends in the count and 连击. With 1 hit it ends at the gift name.
  EXPECT_EQ(ZVChatView::backgroundAlertText(named, 1), "甲 赠送给主播 飞机 2连击");
  named.hits = 1;
  EXPECT_EQ(ZVChatView::backgroundAlertText(named, 0), "甲 赠送给主播 飞机");
  view.reset();
  // The mode key is removed so that later tests start from "absent".
  ZVPreferences::removeObjectForKey(ZVPreferenceKeys::kBackgroundReceiveDanmu);
}

}  // namespace
