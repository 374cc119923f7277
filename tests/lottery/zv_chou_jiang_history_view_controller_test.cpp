/*
 * Checks the lottery history screen against lotteries seeded in the API simulator. Each lottery
 * becomes a table section whose rows, heights and labels depend on the fields it has. The
 * load-more footer fetches pages of ten, and a failed page is asked for again. A page longer than
 * asked for is cut to the page size. Footer visibility and no-more-data state follow the total.
 * open() pushes the screen and waits until its loading overlay is gone.
 */
#include "lottery/zv_chou_jiang_history_view_controller.h"

#include "foundation/ui/fail_view.h"
#include "foundation/ui/progress.h"
#include "lottery_fixture.h"

namespace {

using namespace platform::ui;
using platform::Json;

class HistoryTest : public LotteryTest {
 protected:
  std::shared_ptr<zvChouJiangHistoryViewController> open() {
    auto s = push<zvChouJiangHistoryViewController>("zvChouJiangHistoryViewController");
    // EXPECT rather than ASSERT: a timeout is reported, but the screen is still returned to the
    // caller.
    EXPECT_TRUE(waitFor([&] { return !s->view()->viewWithTag(zv::kLoadingHudTag); }));
    return s;
  }
  // Winner n has nickname "观众n" and code "50n", for example "501" for the first.
  static Json winners(int n) {
    Json list = Json::array();
    for (int i = 1; i <= n; ++i) list.push_back(Json{{"nickname", "观众" + std::to_string(i)}, {"dj_pwd", "50" + std::to_string(i)}});
    return list;
  }
  // Labels of a row, in order.
  static std::vector<std::string> rowTexts(TableView& table, IndexPath ip) {
    // Returns an empty list when the row's cell is not loaded, so callers scroll the row into view
    // first.
    std::vector<std::string> out;
    auto cell = table.cellForRow(ip);
    if (cell)
      for (auto& v : cell->contentView()->subviews())
        if (auto* l = dynamic_cast<Label*>(v.get())) out.push_back(l->text());
    return out;
  }
  void fill(int n) {
    // Each seeded lottery gets a set_time one day later than the previous one, starting 2025-12-01
    // 10:00, which fixes the list order. All share the same window and condition.
    for (int i = 0; i < n; ++i) {
      sim_->addLottery("anchor", Json{{"set_time", local(2025, 12, 1, 10, 0, 0) + i * 86400},
                                      {"start_time", local(2025, 12, 1, 5, 0, 0)},
                                      {"end_time", local(2025, 12, 1, 9, 30, 0)},
                                      {"silver", 100}});
    }
  }
};

TEST_F(HistoryTest, RowsHeightsAndHeaders) {
  // Listed newest first: E, D, C, B, A.
  const int64_t today = wall();
  // The set_time values place the lotteries 3 days, 2 days, 1 day and 60 seconds before the
  // harness's now, and at now itself.
  sim_->addLottery("anchor", Json{{"set_time", today - 86400 * 3}, {"start_time", local(2025, 12, 28, 5, 0, 0)},
                                  {"end_time", local(2025, 12, 29, 18, 30, 0)}});
  sim_->addLottery("anchor", Json{{"set_time", today - 86400 * 2}, {"gold_diff", "0.5"}});
  sim_->addLottery("anchor", Json{{"set_time", today - 86400}, {"silver", "200"}});
  sim_->addLottery("anchor", Json{{"set_time", today - 60}, {"silver", 100}, {"gold_diff", 1.5}, {"user_list", winners(4)}});
  sim_->addLottery("anchor", Json{{"set_time", today}, {"user_list", winners(2)}});
  auto s = open();
  TableView& t = *s->tableView;
  // There is one section per lottery.
  ASSERT_EQ(t.numberOfSections(), 5);
  EXPECT_TRUE(hasText("历史查询"));
  EXPECT_TRUE(hasText("今天"));
  // A section's last row is 52 points per winner, up to three. Two winners give 104 and four give
  // 156 with scrolling. Sections without winners end on a 44-point row.
  struct Case {
    int section;
    int rows;
    double lastHeight;
    std::vector<std::string> row2;
  } cases[] = {
      {0, 4, 104, {"幸运观众名单及口令："}},
      {1, 6, 156, {"筛选条件", "累积送晶豆超过100"}},
      {2, 3, 44, {"筛选条件", "累积送晶豆超过200"}},
      {3, 3, 44, {"筛选条件", "累积送金贝超过0.5"}},
      {4, 2, 44, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.section);
    EXPECT_EQ(t.numberOfRows(c.section), c.rows);
    EXPECT_EQ(t.rectForRow({c.section, c.rows - 1}).height(), c.lastHeight);
    // Scrolling the last row into view makes its cell exist before rowTexts reads row 2.
    t.scrollToRow({c.section, c.rows - 1}, ScrollPosition::Bottom, false);
    h.settle();
    if (c.rows > 2) {
      EXPECT_EQ(rowTexts(t, {c.section, 2}), c.row2);
    }
  }
  t.scrollToRow({4, 0}, ScrollPosition::Top, false);
  h.settle();
  // The oldest lottery, section 4, is the only one with its own window, so its two rows show start
  // and end time and date.
  EXPECT_EQ(rowTexts(t, {4, 0}), (std::vector<std::string>{"筛选时段", "05:00", "2025-12-28"}));
  EXPECT_EQ(rowTexts(t, {4, 1}), (std::vector<std::string>{"18:30", "至  2025-12-29"}));
  auto end = t.cellForRow({4, 1});
  auto* to = dynamic_cast<Label*>(end->contentView()->subviews().back().get());
  // The end-date label uses attributed text whose first run is the "至" prefix.
  ASSERT_TRUE(to && to->attributedText());
  EXPECT_EQ(to->attributedText()->runs()[0].text, "至");
  EXPECT_EQ(rowTexts(t, {3, 2}), (std::vector<std::string>{"筛选条件", "累积送金贝超过0.5"}));
  EXPECT_EQ(t.numberOfRows(3), 3);  // no 晶豆 row

  // The winner tables: tag 1000 + section, 52 points a winner, scrolling past three.
  t.scrollToRow({1, 5}, ScrollPosition::Bottom, false);
  h.settle();
  auto cell = t.cellForRow({1, 5});
  ASSERT_TRUE(cell);
  // The inner winner table carries tag 1000 + section, so section 1 is 1001.
  auto* inner = dynamic_cast<TableView*>(cell->contentView()->viewWithTag(1001));
  ASSERT_TRUE(inner);
  EXPECT_TRUE(inner->scrollEnabled);
  EXPECT_EQ(inner->numberOfRows(0), 4);
  EXPECT_EQ(inner->rectForRow({0, 3}).height(), 52);
  EXPECT_EQ(rowTexts(*inner, {0, 0}), (std::vector<std::string>{"观众:  观众1", "口令:  501"}));
  t.scrollToRow({0, 3}, ScrollPosition::Bottom, false);
  h.settle();
  // Section 0 has two winners, which fit without scrolling.
  auto* small = dynamic_cast<TableView*>(t.cellForRow({0, 3})->contentView()->viewWithTag(1000));
  ASSERT_TRUE(small);
  EXPECT_FALSE(small->scrollEnabled);
  t.setContentOffset({0, 0});
  h.settle();
  h.snapshot("lottery_history_list");
  // Five lotteries are fewer than one page, so the footer hides.
  EXPECT_TRUE(s->refreshFooter->isHidden());  // five lotteries: nothing more to load
}

TEST_F(HistoryTest, PagingWithAFailureInBetween) {
  fill(25);
  auto s = open();
  // The first answer brings one page of ten while allCount holds the total of 25.
  EXPECT_EQ(s->dataArray.size(), 10u);
  EXPECT_EQ(s->allCount, 25);
  EXPECT_FALSE(s->refreshFooter->isHidden());
  EXPECT_EQ(sim_->requestsFor("applivecompanion/getLotteryHistory").back().param("pageSize"), "10");

  s->refreshFooter->beginRefreshing();
  ASSERT_TRUE(waitFor([&] { return s->dataArray.size() == 20; }));
  EXPECT_EQ(s->page, 2);

  // The fault makes the getLotteryHistory answer an error 500 with that message.
  sim_->setFault("applivecompanion/getLotteryHistory", zvsim::ApiFault{.error = 500, .msg = "服务繁忙"});
  s->refreshFooter->beginRefreshing();
  ASSERT_TRUE(waitFor([&] { return s->view()->viewWithTag(zv::kFailViewTag) != nullptr; }));
  EXPECT_EQ(hudText(*s->view()), "服务繁忙");
  // The failed load adds nothing and takes nothing away.
  EXPECT_EQ(s->dataArray.size(), 20u);
  // The page that failed is asked for again by the next load-more.
  EXPECT_EQ(s->page, 2);
  // The page counter still reads 2, while the failed request asked for page 3.
  EXPECT_EQ(sim_->requestsFor("applivecompanion/getLotteryHistory").back().param("page"), "3");
  h.snapshot("lottery_history_failure");

  s->refreshFooter->beginRefreshing();
  ASSERT_TRUE(waitFor([&] { return s->dataArray.size() == 25; }));
  EXPECT_EQ(sim_->requestsFor("applivecompanion/getLotteryHistory").back().param("page"), "3");
  // With 25 of 25 loaded, the footer switches to no more data.
  EXPECT_EQ(s->refreshFooter->state(), ZVRefreshFooterStateNoMoreData);

  // Retry starts again from the first page, which replaces the list; more can be loaded again.
  s->reqAagin(nullptr);
  // The retry removes the fail view at once, before its answer arrives.
  EXPECT_FALSE(s->view()->viewWithTag(zv::kFailViewTag));
  ASSERT_TRUE(waitFor([&] { return s->dataArray.size() == 10; }));
  EXPECT_EQ(s->page, 1);
  EXPECT_FALSE(s->refreshFooter->isHidden());
  EXPECT_EQ(s->refreshFooter->state(), ZVRefreshFooterStateIdle);
}

TEST_F(HistoryTest, APageLongerThanAskedForKeepsThePageSize) {
  Json list = Json::array();
  // 100000 entries are returned with a matching total.
  for (int i = 0; i < 100000; ++i) list.push_back(Json{{"n", i}});
  sim_->setFault("applivecompanion/getLotteryHistory", zvsim::ApiFault{.data = Json{{"total", 100000}, {"list", list}}});
  auto s = open();
  // Only the first ten entries, n = 0 to 9, are kept.
  ASSERT_EQ(s->dataArray.size(), 10u);
  EXPECT_EQ(platform::member(s->dataArray.front(), "n"), Json(0));
  EXPECT_EQ(platform::member(s->dataArray.back(), "n"), Json(9));
  EXPECT_FALSE(s->refreshFooter->isHidden());
}

TEST_F(HistoryTest, FooterAndEmptyHistory) {
  // With 0 lotteries: empty view and hidden footer. With 9, less than a page: hidden footer. With
  // exactly 10: footer shown but no more data. With 11: footer shown and idle.
  struct Case {
    int lotteries;
    bool hidden;
    bool noMore;
    bool noData;
  } cases[] = {{0, true, true, true}, {9, true, true, false}, {10, false, true, false}, {11, false, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lotteries);
    // A new simulator for each case keeps lotteries from the previous case from piling up. The
    // session token is reissued against it.
    sim_->stop();
    sim_ = std::make_unique<zvsim::ApiSimulator>(zvsim::ApiSimulatorOptions{});
    ASSERT_TRUE(sim_->start());
    platform::Settings::patchForTests(Json{{"api", {{"base_url", sim_->baseURL()}}}});
    sim_->addUser("anchor", "0123456789abcdef0123456789abcdef", true);
    ZVSessionStore::sharedInstance().userModel()->token = sim_->signIn("anchor");
    fill(c.lotteries);
    auto s = open();
    EXPECT_EQ(s->refreshFooter->isHidden(), c.hidden);
    // A hidden footer goes back to idle by itself.
    if (!c.hidden) {
      EXPECT_EQ(s->refreshFooter->state() == ZVRefreshFooterStateNoMoreData, c.noMore);
    }
    EXPECT_EQ(s->tableView->viewWithTag(zv::kNoDataViewTag) != nullptr, c.noData);
    if (c.noData) h.snapshot("lottery_history_empty");
    // Popping back to the hub releases the screen before the next case pushes a new one.
    nav_->popToViewController(hub_.get(), false);
    h.settle();
  }
}

}  // namespace
