#pragma once
// "抽取幸运观众": the run screen of the lottery set up last. It shows the conditions, counts
// down to the end of the window (sending at most three notices to the room meanwhile), then
// polls the platform for the qualifying viewers and the winners so far, and draws further
// winners one at a time.

#include <memory>
#include <string>
#include <vector>

#include "foundation/api/api_result.h"
#include "foundation/ui/base_view_controller.h"
#include "lottery/choujiang_footer_view.h"
#include "lottery/choujiang_result_view.h"
#include "platform/base/value.h"
#include "platform/ui/runtime.h"
#include "platform/ui/table_view.h"

class zvChouJiangViewController : public ZVBaseViewController,
                                  public platform::ui::TableDataSource,
                                  public platform::ui::TableDelegate {
  PLATFORM_CLASS(zvChouJiangViewController, ZVBaseViewController)
 public:
  static constexpr double kCountdownSeconds = 1.0;
  static constexpr double kPollSeconds = 10.0;
  static constexpr int kMaxPolls = 80;
  // Winners listed at most, newest first: each is a label laid out on the main thread, and the
  // list comes from the platform.
  static constexpr size_t kMaxWinnersListed = 200;
  static constexpr const char* kHubClassName = "zvLiveAssistantViewController";

  ~zvChouJiangViewController() override;

  platform::Json cjDic = platform::Json::object();
  int64_t deltaTime = 0;
  int64_t msgSendTimes = 0;
  platform::ui::TimerPtr timer, requestTimer;
  int lunxunCount = 0;
  int64_t choujiangJoinNum = 0;
  std::vector<std::string> luckPersonArray;
  std::vector<std::string> titleArray, titleDetailArray;
  std::shared_ptr<choujiangFooterView> footerView;
  std::shared_ptr<choujiangResultView> choujiangAlert;
  std::shared_ptr<platform::ui::TableView> tableView;
  std::string enterTime;

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void backBtnPressed(platform::ui::Control* sender) override;
  void rightBtnPressed(platform::ui::Control* sender) override;
  void toSet();
  void choujiangClick();
  void timeCount();
  void requestTimeCount();
  void stopLunxunWithMsg(const std::string& message, bool popRoot);

  // The footer's time-line texts.
  static platform::ui::AttributedText countdownText(int64_t seconds);
  static platform::ui::AttributedText joinText(int64_t count);

  int numberOfRows(platform::ui::TableView&, int section) override;
  platform::ui::TableViewCellPtr cellForRow(platform::ui::TableView&, platform::ui::IndexPath ip) override;
  std::optional<double> heightForRow(platform::ui::TableView&, platform::ui::IndexPath ip) override;
  std::optional<double> heightForHeader(platform::ui::TableView&, int) override { return 10.0; }

 private:
  void initTableData();
  choujiangFooterView& footer();
  void fillFooter();
  void startPoll();
  void stopPoll();
  void statusAnswered(bool ok, const std::string& msg, const ZVAPIData& data);
  void winnersAnswered(bool ok, const std::string& msg, const ZVAPIData& data);
  void sendNotice();
  void showResult(const std::string& name);
  std::string lotteryId() const;
  void click(const char* event);
  int64_t secondsLeft() const;
};
