#pragma once
// "历史查询": the streamer's past lotteries, ten to a page in the platform's order: the day each
// was set, its window, its conditions and its winners with their redeem codes. Each lottery
// with winners holds a small table of them (tag 1000 + its section).

#include <memory>
#include <vector>

#include "foundation/api/api_result.h"
#include "foundation/ui/base_view_controller.h"
#include "foundation/ui/fail_view.h"
#include "foundation/ui/refresh_control.h"
#include "platform/base/value.h"
#include "platform/ui/table_view.h"

class zvChouJiangHistoryViewController : public ZVBaseViewController,
                                         public platform::ui::TableDataSource,
                                         public platform::ui::TableDelegate,
                                         public zv::ZVFailViewDelegate {
  PLATFORM_CLASS(zvChouJiangHistoryViewController, ZVBaseViewController)
 public:
  static constexpr int kPageSize = 10;
  static constexpr int64_t kWinnerTableTag = 1000;

  std::shared_ptr<platform::ui::TableView> tableView;
  std::vector<platform::Json> dataArray;
  int64_t page = 1;
  int64_t allCount = 0;
  std::shared_ptr<ZVRefreshGifHeader> refreshHeader;
  std::shared_ptr<ZVRefreshFooter> refreshFooter;

  void viewDidLoad() override;
  void loadData();
  void setupRefresh();
  bool answersReqAagin() const override { return true; }
  void reqAagin(platform::ui::Button* sender) override;

  int numberOfSections(platform::ui::TableView&) override;
  int numberOfRows(platform::ui::TableView&, int section) override;
  platform::ui::TableViewCellPtr cellForRow(platform::ui::TableView&, platform::ui::IndexPath ip) override;
  std::optional<double> heightForRow(platform::ui::TableView&, platform::ui::IndexPath ip) override;
  std::optional<double> heightForHeader(platform::ui::TableView&, int section) override;
  platform::ui::ViewPtr viewForHeader(platform::ui::TableView&, int section) override;

 private:
  void answered(bool ok, const std::string& msg, const ZVAPIData& data);
  // The rows of one lottery, in order.
  enum class Row { Start, End, Silver, Gold, WinnersHeading, Winners };
  std::vector<Row> rowsOf(const platform::Json& item) const;
  const platform::Json& winnersOf(const platform::Json& item) const;
};
