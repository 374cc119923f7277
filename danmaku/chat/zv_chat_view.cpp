/*
 * Keeps two parallel vectors: arrayDanmuModel holds each shown message and arrayChat its laid-out
 * text. refreshChatTable filters a message, appends its row, trims the oldest rows past kMaxRows
 * and sets hasNewMessage. A 0.2 s timer on the global queue hops to the main queue and reloads the
 * table only when that flag is set. Sender records in the shared manager registry are added as
 * rows enter and removed as rows are trimmed. All rows are laid out again when the width changes.
 */
#include "danmaku/chat/zv_chat_view.h"

#include <algorithm>
#include <cstdio>

#include "danmaku/core/danmuku_manager_dictionary.h"
#include "danmaku/richtext/zv_frame_parser.h"
#include "danmaku/richtext/zv_rich_text_view.h"
#include "foundation/app/zv_preference_keys.h"
#include "foundation/app/zv_preferences.h"
#include "foundation/dispatch/zv_dispatch_queue.h"
#include "foundation/shell/app_delegate.h"
#include "platform/base/value.h"
#include "platform/services/local_notifications.h"

using platform::ui::Color;
using platform::ui::IndexPath;
using platform::ui::Rect;
using platform::ui::TableView;
using platform::ui::TableViewCell;
using platform::ui::TableViewCellPtr;

namespace {
constexpr uint64_t kTickNanoseconds = 200'000'000;

// Rows without a sender (system lines) carry an empty uid; the registry keeps no record for them.
zvDanmukuManagerDictionary::Uid senderOf(const ZVDanMuModel& model) {
  if (model.suid.empty()) return std::nullopt;
  return model.suid;
}
}

ZVChatView::ZVChatView(Rect frame) : View(frame) { initViews(); }

// The nib path builds nothing here; initViews runs later in awakeFromNib.
ZVChatView::ZVChatView(platform::ui::FromNib) : View(Rect{}) {}

void ZVChatView::awakeFromNib() {
  View::awakeFromNib();
  initViews();
}

ZVChatView::~ZVChatView() {
  // Resetting alive_ first makes every queued tick and every weak table link fail to lock before
  // teardown. The registry is then cleared of all records, not only this view's senders.
  alive_.reset();
  releaseTimer();
  zvDanmukuManagerDictionary::sharedInstance().removeAllRecords();
}

ZVFrameParserConfig& ZVChatView::danmuFrameParserConfig() {
  if (!danmuFrameParserConfig_) {
    danmuFrameParserConfig_ = std::make_shared<ZVFrameParserConfig>();
    danmuFrameParserConfig_->fontSize = danmakuFontSize;
    // Font size and isInLiveRoom are fixed when the config is first made. Only the width follows
    // the table.
    danmuFrameParserConfig_->isInLiveRoom = isMemberOf("ZVChatView");
  }
  // The width is the table width minus 20, matching the 10-pt side insets in cellForRow. A 375-pt
  // table gives 355; with no table the width is -20.
  danmuFrameParserConfig_->width = (tableView ? tableView->bounds().size.width : 0) - 20;
  return *danmuFrameParserConfig_;
}

void ZVChatView::initViews() {
  isAutoScrolling = true;
  arrayChat.clear();
  arrayDanmuModel.clear();
  tableView = std::make_shared<TableView>(bounds(), platform::ui::TableStyle::Plain);
  setExtraCellLineHidden(*tableView);
  initTableViewStyle();
  // Aliases the life token: the table's weak links end with the view.
  std::shared_ptr<ZVChatView> self(alive_, this);
  tableView->setDataSource(std::static_pointer_cast<platform::ui::TableDataSource>(self));
  tableView->setTableDelegate(std::static_pointer_cast<platform::ui::TableDelegate>(self));
  tableView->registerCell(kCellIdentifier, [] {
    return std::make_shared<TableViewCell>(platform::ui::CellStyle::Default, kCellIdentifier);
  });
  tableView->setAutoresizingMask(platform::ui::autoresizing::FlexibleWidth | platform::ui::autoresizing::FlexibleHeight);
  addSubview(tableView);
  // Starts the tick only if none is running.
  resumeTimer();
}

void ZVChatView::initTableViewStyle() {
  tableView->setBackgroundColor(Color::clear());
  tableView->separatorStyle = platform::ui::SeparatorStyle::None;
  cellTextVerticalMargin = 2.0;
  danmakuFontSize = 16.0;
  danmakuDefaultColorString = "ffffff";
}

void ZVChatView::setExtraCellLineHidden(TableView& table) {
  auto footer = std::make_shared<View>(Rect{});
  footer->setBackgroundColor(Color::clear());
  table.setTableFooterView(footer);
}

void ZVChatView::cleanChats() {
  arrayChat.clear();
  arrayDanmuModel.clear();
  // The read index goes back to 0, but registry records for the removed senders stay.
  maxReadDanmakuIndex = 0;
  tableView->reloadData();
}

ZVCoreTextDataPtr ZVChatView::layoutRow(const ZVDanMuModel& model) {
  // Type 1 rows use giftFrameParserConfig, which a subclass may override. By default it returns
  // the danmu config.
  const ZVFrameParserConfig& config = model.type == 1 ? giftFrameParserConfig() : danmuFrameParserConfig();
  return ZVFrameParser::layoutDataForDanmu(model, config, danmakuDefaultColorString);
}

void ZVChatView::refreshChatTable(const ZVDanMuModelPtr& model) {
  if (!model) return;
  // Restarts the tick if it was released, for example a second after a disconnect.
  if (!gcdTimer) resumeTimer();
  if (checkIfFilteredDanmakuModelForShow(model)) return;
  arrayChat.push_back(layoutRow(*model));
  // The model was already appended by checkIfFilteredDanmakuModelForShow, so both vectors have
  // grown. At 501 rows the front row of each is dropped, bringing the count back to 500. The
  // front's registry record goes first, and the read index moves down to stay on the same row.
  if (arrayChat.size() > kMaxRows) {
    removeAdministratorInformationForModel(*arrayDanmuModel.front());
    arrayChat.erase(arrayChat.begin());
    arrayDanmuModel.erase(arrayDanmuModel.begin());
    if (maxReadDanmakuIndex >= 1) --maxReadDanmakuIndex;
  }
  hasNewMessage = true;
  if (isDanmuManagementSupported(*model))
    zvDanmukuManagerDictionary::sharedInstance().addOrUpdateRecordWithSuid(senderOf(*model), !model->isNotManager);
}

bool ZVChatView::checkIfFilteredDanmakuModelForShow(const ZVDanMuModelPtr& model) {
  // Only type 2 lines from hidden senders are dropped; nothing is appended for them.
  if (model->type == 2 && !model->suid.empty() &&
      zvDanmukuManagerDictionary::sharedInstance().isHiddenForRecordWithSuid(senderOf(*model)))
    return true;
  // This push is half of the parallel pair; refreshChatTable appends the layout. Any override must
  // keep that order, or the two vectors drift apart.
  arrayDanmuModel.push_back(model);
  notifyDanmakuWhenAppInBackground(model);
  return false;
}

bool ZVChatView::isApplicationInBackground() const {
  auto app = ZVAppDelegate::shared();
  return app && app->isBackGround();
}

std::string ZVChatView::backgroundAlertText(const ZVDanMuModel& model, int64_t mode) {
  auto giftText = [&] {
    char hits[16];
    std::snprintf(hits, sizeof hits, "%d", model.hits);
    std::string text = model.userName + " 赠送给主播 " + model.giftName;
    // A hit count of 2 or more adds the count suffix; a single hit shows the plain line.
    return model.hits >= 2 ? text + " " + hits + "连击" : text;
  };
  // Mode 0 alerts for types 0, 2 and 1. Mode 1 alerts for gifts only. Every other mode or type
  // gives "", which posts nothing.
  if (mode == 0) {
    if (model.type == 0) return model.content;
    if (model.type == 2) return model.userName + ":" + model.content;
    if (model.type == 1) return giftText();
  } else if (mode == 1 && model.type == 1) {
    return giftText();
  }
  return "";
}

void ZVChatView::notifyDanmakuWhenAppInBackground(const ZVDanMuModelPtr& model) {
  if (!isApplicationInBackground()) return;
  // A text of an integer; absent counts as 0 (all messages).
  int64_t mode = platform::intValue(ZVPreferences::objectForKey(ZVPreferenceKeys::kBackgroundReceiveDanmu));
  std::string text = backgroundAlertText(*model, mode);
  if (!text.empty()) platform::services::postLocalNotification(text);
}

bool ZVChatView::isDanmuManagementSupported(const ZVDanMuModel& model) const {
  // Types 1 to 3 qualify, and only with identity 0 or 1.
  return model.type >= 1 && model.type <= 3 && model.identity <= 1;
}

void ZVChatView::removeAdministratorInformationForModel(const ZVDanMuModel& model) {
  if (isDanmuManagementSupported(model)) zvDanmukuManagerDictionary::sharedInstance().removeRecordWithSuid(senderOf(model));
}

void ZVChatView::initTimer() {
  gcdTimer = std::make_shared<GCDTimer>(*ZVDispatchQueue::globalQueue());
  // The tick holds the life token weakly, so ticks after destruction do nothing.
  std::weak_ptr<ZVChatView*> weakSelf = alive_;
  gcdTimer->event(
      [weakSelf] {
        ZVDispatchQueue::executeOnMainQueue([weakSelf] {
          if (auto self = weakSelf.lock()) (*self)->reloadChatTable();
        });
      },
      kTickNanoseconds);
}

void ZVChatView::resumeTimer() {
  // Idempotent: a running timer is kept, not replaced.
  if (gcdTimer) return;
  initTimer();
  gcdTimer->start();
}

void ZVChatView::releaseTimer() {
  if (gcdTimer) gcdTimer->destroy();
  gcdTimer.reset();
}

void ZVChatView::reloadChatTable() {
  // Ticks with no new rows do nothing. Scrolling is skipped while the user drags or when
  // auto-scrolling is off.
  if (!hasNewMessage) return;
  tableView->reloadData();
  hasNewMessage = false;
  if (!tableView->isDragging() && isAutoScrolling) scrollToTableBottom();
  setNeedsDisplay();
}

void ZVChatView::scrollToTableBottom() {
  // lastCellCount is the count numberOfRows last reported. Zero rows means no scroll.
  if (lastCellCount <= 0) return;
  tableView->scrollToRow(IndexPath{0, static_cast<int>(lastCellCount - 1)}, platform::ui::ScrollPosition::Bottom, false);
}

void ZVChatView::setDanmakuUnReadNumber(int64_t n) {
  // The callback fires only when the count actually changes.
  if (n == danmakuUnReadNumber_) return;
  danmakuUnReadNumber_ = n;
  if (onDanmakuUnReadNumberChanged) onDanmakuUnReadNumberChanged(n);
}

void ZVChatView::updateMaxVisibleIndexPath() {
  auto visible = tableView->indexPathsForVisibleRows();
  int64_t last = 0;
  for (const auto& ip : visible) last = std::max<int64_t>(last, ip.row);
  // The read index only grows, up to the last visible row. For example, 120 rows with row 99
  // visible last gives 120 - 1 - 99 = 20 unread. A negative result, such as an empty table, is not
  // reported.
  if (last > maxReadDanmakuIndex) maxReadDanmakuIndex = last;
  int64_t unread = static_cast<int64_t>(arrayChat.size()) - 1 - maxReadDanmakuIndex;
  if (unread >= 0) setDanmakuUnReadNumber(unread);
}

bool ZVChatView::gestureRecognizerShouldReceiveTouch(platform::ui::GestureRecognizer*,
                                                     const platform::ui::Touch& touch) const {
  // Touches on a button go to the button; every other touch reaches the recognizer.
  return !(touch.view && touch.view->isKindOf("Button"));
}

void ZVChatView::layoutSubviews() {
  View::layoutSubviews();
  double width = bounds().size.width;
  // Layout reruns only on a width change. The first layout always differs from the initial 0.
  if (width == lastWidth) return;
  lastWidth = width;
  if (arrayChat.empty()) return;
  arrayChat.clear();
  // Every row is laid out again from its model at the new width.
  for (const auto& model : arrayDanmuModel) arrayChat.push_back(layoutRow(*model));
  tableView->reloadData();
}

int ZVChatView::numberOfRows(TableView&, int) {
  // Caches the count for scrollToTableBottom.
  lastCellCount = static_cast<int64_t>(arrayChat.size());
  return static_cast<int>(lastCellCount);
}

std::optional<double> ZVChatView::heightForRow(TableView&, IndexPath ip) {
  // Out-of-range or missing rows get height 0. Otherwise, for example, 40 + 2 × 2 = 44.
  if (ip.row < 0 || static_cast<size_t>(ip.row) >= arrayChat.size() || !arrayChat[ip.row]) return 0.0;
  return arrayChat[ip.row]->height + 2 * cellTextVerticalMargin;
}

TableViewCellPtr ZVChatView::cellForRow(TableView& table, IndexPath ip) {
  auto cell = table.dequeueReusableCell(kCellIdentifier);
  cell->selectionStyle = platform::ui::CellSelectionStyle::None;
  cell->setBackgroundColor(Color::clear());
  auto content = cell->contentView();
  auto old = content->subviews();
  // Reused cells still hold the previous row's text view, so all subviews are cleared first.
  for (auto& v : old) v->removeFromSuperview();
  size_t row = static_cast<size_t>(ip.row);
  // The row must exist in both vectors; otherwise the cell is returned empty.
  if (ip.row >= 0 && row < arrayChat.size() && row < arrayDanmuModel.size() && arrayChat[row]) {
    const auto& data = arrayChat[row];
    auto text = std::make_shared<ZVRichTextView>(
        Rect(10, cellTextVerticalMargin, table.bounds().size.width - 20, data->height));
    text->setBackgroundColor(Color::clear());
    text->setData(data);
    content->addSubview(text);
  }
  return cell;
}
