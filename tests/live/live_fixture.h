#pragma once
// A live screen against the real peers: a test subclass of the camera screen base with a plain
// layout (preview, controls, live button, labels, chat area), presented inside a navigation
// controller over a root screen, the simulator, danmaku servers and nginx from LivePeers, the
// synthetic camera and microphone, and the main loop on a manual clock.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "foundation/api/click_log.h"
#include "foundation/ui/navigation_view_controller.h"
#include "foundation/ui/progress.h"
#include "foundation/ui/progress_hud.h"
#include "foundation/ui/zv_toast.h"
#include "live/recorder_end_count_view.h"
#include "live/zv_illegal_views.h"
#include "live/zv_portrait_play_end_view.h"
#include "live/zv_record_view_controller.h"
#include "live/zv_start_live_reminder.h"
#include "platform/base/settings.h"
#include "platform/dispatch/run_loop.h"
#include "platform/net/reachability.h"
#include "platform/services/photo_library.h"
#include "platform/ui/alert.h"
#include "platform/ui/application.h"
#include "tests/support/live/live_peers.h"
#include "tests/support/ui/ui_harness.h"

namespace livetest {

namespace ui = platform::ui;

// The camera screen under test.
class LiveTestScreen : public zvRecordViewController, public ui::AlertViewDelegate {
  PLATFORM_CLASS(LiveTestScreen, zvRecordViewController)
 public:
  std::shared_ptr<ui::Button> live, back, danmu, expand;
  std::shared_ptr<ui::Label> speed, audience;
  std::shared_ptr<ui::View> controls, area, preview;
  std::shared_ptr<ZVChatView> chat;
  std::shared_ptr<ui::ImageView> expandImage;
  std::shared_ptr<ui::Button> notice;
  std::shared_ptr<ZVStartLiveReminder> reminder;
  int successToasts = 0;

  void loadView() override;
  void viewDidLoad() override;
  // The reminder wired as the camera screens wire it.
  void streamStateDidChange(unsigned long state, int32_t info, bool keep,
                            const std::optional<std::string>& content) override;
  void endCountRecorderTime() override;
  void viewWillDisappear(bool animated) override;
  void alertViewClickedButton(ui::AlertView&, int index) override { reminder->alertViewClickedButtonAtIndex(index); }
  void showSuccessToast() override {
    ++successToasts;
    zvRecordViewController::showSuccessToast();
  }
};

class LiveFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Makes the screen (parameters as the set-up screen would set them) and presents it.
  std::shared_ptr<LiveTestScreen> present(const std::function<void(LiveTestScreen&)>& set = {});
  // The landscape camera screen itself, made by its registered name and presented the same way;
  // a small picture unless `param` is given.
  std::shared_ptr<BaseRecordViewController> presentLandscape(std::shared_ptr<ZVVideoParam> param = nullptr);
  // Runs the main loop until the condition holds: answers and engine reports come in real time,
  // virtual time moves only to timers due meanwhile and by `bound` at most; the wait gives up
  // only once `bound` has passed in real time too.
  bool waitFor(const std::function<bool()>& done, std::chrono::seconds bound = std::chrono::seconds(30));
  // The live button, then the connected state with the room opened.
  bool goLive(LiveTestScreen& screen);
  bool isLive(LiveTestScreen& screen) const;
  // Stops through the live button and its alert; waits for the summary.
  bool stopByButton(LiveTestScreen& screen);
  // Waits until the camera preview has drawn a few pictures, so that a snapshot shows a settled one.
  bool waitForPicture(BaseRecordViewController& screen);

  // The text overlay's text on the screen's view, or "" when none.
  static std::string toastText(ui::View& view);
  bool hudUp(LiveTestScreen& screen) const;
  size_t count(const std::string& action) const { return peers.count(action); }
  std::string lastParam(const std::string& action, const std::string& key) const;
  bool sentParam(const std::string& action, size_t index, const std::string& key) const;
  // The danmaku server's clients logged in on the main link.
  int danmakuLogins() const;
  // One client logged in and the manager holds the server's answer: from here on every message
  // the server pushes reaches the manager (the server counts a login once its answer is written).
  bool danmakuLoggedIn() const;
  // The danmaku manager's and library's log lines, for a failure message.
  std::string danmakuLog() const;
  // The push's log lines (how it started, stalled or ended), for a failure message.
  std::string pushLog() const;
  // Summaries on the screen's view.
  static int summaries(BaseRecordViewController& screen);
  // Click records queued so far (as the click log holds them).
  static platform::Json clickRecords();
  void showInNavigation(const std::shared_ptr<BaseRecordViewController>& screen);
 public:
  static platform::Json clickRecordsForTests() { return clickRecords(); }

 protected:
  // Log lines or queued clicks that carry the stream key.
  std::vector<std::string> leaks() const;

  testsupport::UiHarness h;
  testsupport::LivePeers peers;
  std::shared_ptr<platform::net::FakeReachabilityProbe> probe;
  std::shared_ptr<ZVBaseViewController> root;
  std::shared_ptr<zvNavigationViewController> nav;
};

}  // namespace livetest
