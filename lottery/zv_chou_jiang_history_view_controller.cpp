/*
 * Shows the lottery history as a paged, pull-to-refresh table. viewDidLoad builds the table and
 * refresh controls, loadData asks the API for page `page`, and answered merges the reply into
 * dataArray and updates the footer and the empty or fail views. Each entry is one section, and
 * rowsOf derives that section's rows from the entry's fields. A Winners row embeds a second
 * TableView tagged kWinnerTableTag plus the section, and each data source method checks the tag to
 * serve either the outer list or one entry's winners. page and allCount are shared by the refresh
 * blocks, loadData and answered.
 */
#include "lottery/zv_chou_jiang_history_view_controller.h"

#include <algorithm>
#include <cstdio>

#include "foundation/api/api_service.h"
#include "foundation/strings/zv_received_text.h"
#include "foundation/strings/zv_string_helpers.h"
#include "foundation/ui/progress.h"
#include "foundation/ui/zv_color.h"
#include "lottery/lottery_record.h"
#include "platform/base/log.h"
#include "platform/ui/screen.h"
#include "platform/ui/text_input.h"

using namespace platform::ui;
using platform::Json;

namespace {

Color hex(const char* c) { return zv::colorWithHexString(c); }
double screenWidth() { return Screen::main().bounds().width(); }

// Gives every text in the list the same look: a clear background, the 14-point system font, and
// the given hex colour and alignment.
std::shared_ptr<Label> label(Rect frame, const std::string& text, const char* color, TextAlignment align) {
  auto l = std::make_shared<Label>(frame);
  l->setBackgroundColor(Color::clear());
  l->setText(text);
  l->setFont(Font::system(14));
  l->setTextColor(hex(color));
  l->setTextAlignment(align);
  return l;
}

// Builds the same label, with its first headChars characters in the head colour and the rest in
// the tail colour; the plain text is set first, then replaced by the styled one.
std::shared_ptr<Label> accentedLabel(Rect frame, const std::string& text, size_t headChars, const char* head,
                                     const char* tail, TextAlignment align) {
  auto l = label(frame, text, tail, align);
  auto t = zvlottery::splitStyled(text, headChars, Font::system(14), hex(head), Font::system(14), hex(tail));
  t.alignment = align;
  l->setAttributedText(t);
  return l;
}

}  // namespace

void zvChouJiangHistoryViewController::viewDidLoad() {
  ZVBaseViewController::viewDidLoad();
  setTitle("历史查询");
  dataArray.clear();
  auto self = selfAs<zvChouJiangHistoryViewController>();
  // The screen's view is already laid out below the bar here, so the list takes all of it.
  tableView = std::make_shared<TableView>(view()->bounds(), TableStyle::Plain);
  tableView->setAutoresizingMask(autoresizing::FlexibleWidth | autoresizing::FlexibleHeight);
  tableView->allowsSelection = false;
  tableView->setBackgroundColor(Color::white());
  auto empty = std::make_shared<View>(Rect());
  empty->setBackgroundColor(Color::clear());
  tableView->setTableFooterView(empty);
  tableView->setDataSource(std::static_pointer_cast<TableDataSource>(self));
  tableView->setTableDelegate(std::static_pointer_cast<TableDelegate>(self));
  view()->addSubview(tableView);
  setupRefresh();
  // page starts at 1, and the loading HUD stays up until answered hides it.
  page = 1;
  zv::showLoadingHud(*view(), true);
  loadData();
}

void zvChouJiangHistoryViewController::setupRefresh() {
  // The blocks capture the controller weakly, so the controls it holds do not keep it alive
  // through their blocks.
  std::weak_ptr<zvChouJiangHistoryViewController> weak = selfAs<zvChouJiangHistoryViewController>();
  refreshHeader = std::make_shared<ZVRefreshGifHeader>();
  zv::setRefreshHeaderZVGif(*refreshHeader);
  // Pull-down goes back to page 1; answered then clears dataArray before adding the reply.
  refreshHeader->refreshingBlock = [weak] {
    if (auto s = weak.lock()) {
      s->page = 1;
      s->loadData();
    }
  };
  tableView->addSubview(refreshHeader);
  refreshFooter = std::make_shared<ZVRefreshFooter>();
  // Load-more advances page before loading; if that request fails, answered steps page back.
  refreshFooter->refreshingBlock = [weak] {
    if (auto s = weak.lock()) {
      s->page += 1;
      s->loadData();
    }
  };
  tableView->addSubview(refreshFooter);
}

void zvChouJiangHistoryViewController::loadData() {
  std::weak_ptr<zvChouJiangHistoryViewController> weak = selfAs<zvChouJiangHistoryViewController>();
  // The reply is dropped if the screen is gone by then; otherwise answered handles both success
  // and failure.
  ZVAPIService::getLotteryHistory(zvlottery::sessionToken(), static_cast<int>(page), kPageSize,
                                  [weak](bool ok, const std::string& msg, const ZVAPIData& data) {
                                    if (auto s = weak.lock()) s->answered(ok, msg, data);
                                  });
}

void zvChouJiangHistoryViewController::answered(bool ok, const std::string& msg, const ZVAPIData& data) {
  // Every reply, good or bad, first hides the HUD and ends both refresh animations.
  zv::showLoadingHud(*view(), false);
  refreshHeader->endRefreshing();
  refreshFooter->endRefreshing();
  const Json* payload = data.json();
  if (ok && payload && payload->is_object()) {
    // Only a first-page reply replaces the list; later pages append to it.
    if (page == 1) dataArray.clear();
    allCount = platform::intValue(platform::member(*payload, "total"));
    const Json& list = platform::member(*payload, "list");
    if (list.is_array()) {
      // A page holds what was asked for: each entry becomes a section with a header view.
      size_t taken = 0;
      for (const auto& item : list) {
        // At most kPageSize entries are kept from one reply, and entries that are not objects are
        // skipped without counting toward that limit.
        if (taken == static_cast<size_t>(kPageSize)) break;
        if (!item.is_object()) continue;
        dataArray.push_back(item);
        ++taken;
      }
      if (list.size() > static_cast<size_t>(kPageSize))
        platform::logf("[getLotteryHistory] a page of %zu entries, the first %d kept", list.size(), kPageSize);
    }
    // The empty view shows when total is 0 or no entries are held, even if total is positive.
    if (allCount != 0 && !dataArray.empty()) {
      zv::showNoDataView(*tableView, false);
    } else {
      zv::showNoDataViewType(*tableView, true, 0);
    }
  } else {
    zv::showFailView(*view(), true, std::static_pointer_cast<zv::ZVFailViewDelegate>(selfAs<zvChouJiangHistoryViewController>()));
    zv::showTextHUD(*view(), ok ? std::string(kZVResultErrorText) : msg);
    // A page that did not come is asked for again by the next load-more.
    if (page > 1) page -= 1;
  }
  // With 9 or fewer entries the footer is hidden. With more, it is shown again only while page *
  // 10 is below the total; on page 2 of a total of 25, 20 < 25, so it shows.
  if (dataArray.size() <= 9) {
    refreshFooter->setHidden(true);
  } else if (page * kPageSize < allCount) {
    // A fresh first page of a long history offers more again.
    refreshFooter->setHidden(false);
  }
  // Once the pages asked for cover the total, as on page 3 of 25 (30 ≥ 25), the footer reports
  // that there is no more data.
  if (page * kPageSize >= allCount) refreshFooter->noticeNoMoreData();
  tableView->reloadData();
}

// Retry from the fail view: hides it, shows the HUD and starts again from page 1.
void zvChouJiangHistoryViewController::reqAagin(Button*) {
  zv::showFailView(*view(), false, nullptr);
  zv::showLoadingHud(*view(), true);
  page = 1;
  loadData();
}

// ---- table ----

const Json& zvChouJiangHistoryViewController::winnersOf(const Json& item) const {
  return platform::member(item, "user_list");
}

std::vector<zvChouJiangHistoryViewController::Row> zvChouJiangHistoryViewController::rowsOf(const Json& item) const {
  // Start and End rows are always present. Silver appears only when silver > 0 and Gold only when
  // gold_diff > 0. The heading and the embedded list appear only when user_list is a non-empty
  // array. For example, silver 0, gold_diff 0.5 and two winners give Start, End, Gold,
  // WinnersHeading, Winners.
  std::vector<Row> rows{Row::Start, Row::End};
  if (platform::intValue(platform::member(item, "silver")) > 0) rows.push_back(Row::Silver);
  if (platform::doubleValue(platform::member(item, "gold_diff")) > 0) rows.push_back(Row::Gold);
  const Json& winners = winnersOf(item);
  if (winners.is_array() && !winners.empty()) {
    rows.push_back(Row::WinnersHeading);
    rows.push_back(Row::Winners);
  }
  return rows;
}

int zvChouJiangHistoryViewController::numberOfSections(TableView& table) {
  // Tags from kWinnerTableTag upward mark an embedded winners table, which always has one section.
  if (table.tag() >= kWinnerTableTag) return 1;
  return static_cast<int>(dataArray.size());
}

int zvChouJiangHistoryViewController::numberOfRows(TableView& table, int section) {
  if (table.tag() >= kWinnerTableTag) {
    // The tag minus 1000 is the outer section, so section 2's winners table has tag 1002; an index
    // past dataArray gives no rows.
    size_t i = static_cast<size_t>(table.tag() - kWinnerTableTag);
    return i < dataArray.size() ? static_cast<int>(winnersOf(dataArray[i]).size()) : 0;
  }
  return static_cast<int>(rowsOf(dataArray[static_cast<size_t>(section)]).size());
}

std::optional<double> zvChouJiangHistoryViewController::heightForRow(TableView& table, IndexPath ip) {
  if (table.tag() >= kWinnerTableTag) return 52.0;
  const Json& item = dataArray[static_cast<size_t>(ip.section)];
  auto rows = rowsOf(item);
  if (rows[static_cast<size_t>(ip.row)] == Row::Winners) {
    // Each winner takes 52 points, capped at 156 so at most three show at once; five winners still
    // give 156.
    return std::min(156.0, 52.0 * static_cast<double>(winnersOf(item).size()));
  }
  return 44.0;
}

std::optional<double> zvChouJiangHistoryViewController::heightForHeader(TableView& table, int) {
  return table.tag() >= kWinnerTableTag ? 0.0 : 44.0;
}

ViewPtr zvChouJiangHistoryViewController::viewForHeader(TableView& table, int section) {
  if (table.tag() >= kWinnerTableTag) return nullptr;
  double w = screenWidth();
  auto v = std::make_shared<View>(Rect(0, 0, w, 44));
  v->setBackgroundColor(hex("#eeeeee"));
  // The header shows the entry's set_time as a date, or 今天 when it equals today's date in the same
  // format.
  std::string day = zv::getTime(platform::member(dataArray[static_cast<size_t>(section)], "set_time"), "yyyy-MM-dd");
  if (day == zv::currentTimeWithFormat("yyyy-MM-dd")) day = "今天";
  v->addSubview(label(Rect(12, 0, w - 24, 44), day, "#333333", TextAlignment::Left));
  return v;
}

TableViewCellPtr zvChouJiangHistoryViewController::cellForRow(TableView& table, IndexPath ip) {
  auto cell = table.dequeueReusableCell("cell");
  if (!cell) cell = std::make_shared<TableViewCell>(CellStyle::Default, "cell");
  View& content = *cell->contentView();
  // Reused cells are emptied first because every row adds its views afresh; the subviews are
  // copied before the loop, since removal changes the list being walked.
  for (auto sub : std::vector<ViewPtr>(content.subviews())) sub->removeFromSuperview();
  double w = screenWidth();

  if (table.tag() >= kWinnerTableTag) {
    const Json& winner = winnersOf(dataArray[static_cast<size_t>(table.tag() - kWinnerTableTag)])[static_cast<size_t>(ip.row)];
    using zv::received::Field;
    // Both the nickname and the redeem code are bounded as Name fields before display.
    std::string name = zv::received::bounded(platform::stringValue(platform::member(winner, "nickname")), Field::Name);
    std::string code = zv::received::bounded(platform::stringValue(platform::member(winner, "dj_pwd")), Field::Name);
    content.addSubview(label(Rect(0, 10, w - 24, 15), "观众:  " + name, "#333333", TextAlignment::Left));
    // The first 2 characters, 口令, take the accent colour.
    content.addSubview(accentedLabel(Rect(0, 30, w - 24, 15), "口令:  " + code, 2, "#EC6941", "#333333",
                                     TextAlignment::Left));
    return cell;
  }

  const Json& item = dataArray[static_cast<size_t>(ip.section)];
  auto rows = rowsOf(item);
  Row row = rows[static_cast<size_t>(ip.row)];
  // The outer table's height always has a value, so it is read directly; titles fill that height.
  double h = *heightForRow(table, ip);
  auto title = [&](const std::string& text) { content.addSubview(label(Rect(12, 0, w - 24, h), text, "#333333", TextAlignment::Left)); };
  auto value = [&](Rect frame, const std::string& text) {
    content.addSubview(label(frame, text, "#999999", TextAlignment::Right));
  };
  char buf[128];
  switch (row) {
    case Row::Start:
      title("筛选时段");
      value(Rect(12, 0, w - 24, h), zv::getTime(platform::member(item, "start_time"), "HH:mm"));
      value(Rect(60, 0, w - 120, h), zv::getTime(platform::member(item, "start_time"), "yyyy-MM-dd"));
      break;
    case Row::End:
      value(Rect(12, 0, w - 24, h), zv::getTime(platform::member(item, "end_time"), "HH:mm"));
      // Only the first character, 至, is accented.
      content.addSubview(accentedLabel(Rect(60, 0, w - 120, h),
                                       "至  " + zv::getTime(platform::member(item, "end_time"), "yyyy-MM-dd"), 1,
                                       "#EC6941", "#999999", TextAlignment::Right));
      break;
    case Row::Silver:
      title("筛选条件");
      std::snprintf(buf, sizeof buf, "累积送晶豆超过%lld",
                    static_cast<long long>(platform::intValue(platform::member(item, "silver"))));
      value(Rect(12, 0, w - 24, h), buf);
      break;
    case Row::Gold:
      // A Gold row at index 2 means there was no Silver row, so it carries the 筛选条件 heading
      // itself; after Silver, it sits at index 3 without a heading.
      if (ip.row == 2) title("筛选条件");
      std::snprintf(buf, sizeof buf, "累积送金贝超过%.1f", platform::doubleValue(platform::member(item, "gold_diff")));
      value(Rect(12, 0, w - 24, h), buf);
      break;
    case Row::WinnersHeading: title("幸运观众名单及口令："); break;
    case Row::Winners: {
      auto winners = std::make_shared<TableView>(Rect(12, 0, w - 24, h), TableStyle::Plain);
      // The tag ties the inner table back to this section's entry in every data source call.
      winners->setTag(kWinnerTableTag + ip.section);
      winners->separatorStyle = SeparatorStyle::None;
      winners->allowsSelection = false;
      // Only more than three winners exceed the 156-point cap, so only then can the inner list
      // scroll.
      winners->scrollEnabled = winnersOf(item).size() > 3;
      auto self = selfAs<zvChouJiangHistoryViewController>();
      winners->setDataSource(std::static_pointer_cast<TableDataSource>(self));
      // The same controller serves the inner table, and the tag checks above tell the two tables
      // apart.
      winners->setTableDelegate(std::static_pointer_cast<TableDelegate>(self));
      content.addSubview(winners);
      winners->reloadData();
      break;
    }
  }
  return cell;
}
