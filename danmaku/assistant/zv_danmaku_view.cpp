/*
 * Specializes the chat view for the assistant. Every incoming model passes
 * checkIfFilteredDanmakuModelForShow. Type 1 models feed the gift panes and the vibration and
 * never enter the chat list. Type 2 lines are checked against the settings, which are loaded on
 * first use into settings_; all other models go to the base class. reloadChatTable also redraws
 * the all-gifts pane. A bubble in the bottom-right corner shows the unread counter, and tapping it
 * reloads the list and jumps to the bottom.
 */
#include "danmaku/assistant/zv_danmaku_view.h"

#include <cstdio>
#include <vector>

#include "danmaku/richtext/zv_rich_text_view.h"
#include "foundation/shell/rank_manager.h"
#include "foundation/ui/zv_color.h"
#include "platform/services/vibration.h"
#include "platform/ui/image_view.h"

using platform::ui::Color;
using platform::ui::IndexPath;
using platform::ui::Rect;
using platform::ui::TableView;
using platform::ui::TableViewCell;

namespace {

constexpr double kBubbleSide = 28;
constexpr double kBubbleInset = 10;

// The text as UTF-16 code units: a character outside the basic plane counts as its two halves.
std::vector<char16_t> utf16Units(const std::string& text) {
  std::vector<char16_t> units;
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  size_t i = 0, n = text.size();
  while (i < n) {
    uint32_t c = s[i];
    size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || i + len > n) {
      units.push_back(0xFFFD);
      ++i;
      continue;
    }
    // Keeps the lead byte's payload bits: 0x1F for 2-byte sequences, 0x0F for 3-byte and 0x07 for
    // 4-byte.
    if (len > 1) c &= 0xFF >> (len + 1);
    for (size_t k = 1; k < len; ++k) c = (c << 6) | (s[i + k] & 0x3F);
    i += len;
    if (c >= 0x10000) {
      // 0x1F600 - 0x10000 = 0xF600, whose high ten bits (0x3D) and low ten bits (0x200) give D83D
      // and DE00.
      c -= 0x10000;
      units.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      units.push_back(static_cast<char16_t>(c));
    }
  }
  return units;
}

}  // namespace

zvDanmakuView::zvDanmakuView(Rect frame) : ZVChatView(frame) {
  // The base styles its table while it is being made, before this class's override counts.
  initTableViewStyle();
  tableView->registerCell(kCellIdentifier, [] {
    return std::make_shared<TableViewCell>(platform::ui::CellStyle::Default, kCellIdentifier);
  });
  auto ranks = ZVRankManager::sharedManager();
  // The shared rank manager loads its rule only when it has none yet, so making several panes
  // loads it once.
  if (!ranks->hasLoadRule()) ranks->loadRankRule();
  // Runs the counter setup once per pane: the counter starts at 0, the bubble is built hidden, and
  // every later change of the counter hides or retitles the bubble.
  if (!isNotificationInited) {
    isNotificationInited = true;
    setDanmakuUnReadNumber(0);
    initUnreadView();
    showOrHideDanmakuUnReadView();
    onDanmakuUnReadNumberChanged = [this](int64_t) { showOrHideDanmakuUnReadView(); };
  }
}

void zvDanmakuView::initTableViewStyle() {
  zvStyleAssistantTable(*tableView);
  separatorInset = {0, 0, 0, 0};
  // The text's top offset inside each cell, which cellForRow uses.
  cellTextVerticalMargin = 8.0;
  danmakuFontSize = 14.0;
  danmakuDefaultColorString = "333333";
}

zvDanmakuAssistSettingModel& zvDanmakuView::danmakuAsssitSettingModel() {
  // The first access loads the stored settings; later calls reuse that copy until
  // reloadDanmakuAsssitSettingModel replaces it.
  if (!settings_) reloadDanmakuAsssitSettingModel();
  return *settings_;
}

void zvDanmakuView::reloadDanmakuAsssitSettingModel() { settings_ = zvDanmakuAssistSettingModel::load(); }

bool zvDanmakuView::isAlertWhenReceiveingGift() { return danmakuAsssitSettingModel().alertWhenReceiveingGift; }

void zvDanmakuView::setIsAlertWhenReceiveingGift(bool alert) {
  auto& settings = danmakuAsssitSettingModel();
  settings.alertWhenReceiveingGift = alert;
  settings.store();
}

bool zvDanmakuView::checkIfFilteredDanmakuForDanmakuModel(const ZVDanMuModel& model) {
  // Only type 2 lines from others are candidates: the user's own lines and identity 2 senders are
  // never hidden.
  if (model.type != 2 || model.isSelf || model.identity == 2) return false;
  const auto& settings = danmakuAsssitSettingModel();
  // A negative level becomes a huge unsigned value here, so it never falls below the setting.
  if (static_cast<uint64_t>(model.userLevel) < settings.userLevel) return true;
  if (model.deserveLevel < settings.paidMembershipLevel) return true;
  // With the manager-identity switch on, senders of identity 0 are hidden.
  if (settings.roomManagerIdentity && model.identity == 0) return true;
  if (!settings.removeMeaninglessDanmaku) return false;
  auto units = utf16Units(model.content);
  // A line counts as meaningless when it has three or more UTF-16 units that are all equal. "aaa"
  // is hidden, while "aa" and "aab" are shown. Two equal emoji give D83D DE00 D83D DE00, which are
  // not all equal, so they are shown.
  if (units.size() < 3) return false;
  for (char16_t u : units)
    if (u != units.front()) return false;
  return true;
}

bool zvDanmakuView::checkIfFilteredGiftToNotifyForDanmakuModel(const ZVDanMuModel& model) {
  if (model.type != 1) return false;
  const auto& settings = danmakuAsssitSettingModel();
  // With the alert switch off, no gift vibrates.
  if (!settings.alertWhenReceiveingGift) return false;
  // Each gift type has its own threshold; types other than 1 and 2 never vibrate.
  if (model.giftType == 1) return model.giftPrice >= static_cast<double>(settings.jingdouGreaterThanOrEqualToValue);
  if (model.giftType == 2) return model.giftPrice >= settings.jinbeiGreaterThanOrEqualToValue;
  return false;
}

bool zvDanmakuView::checkIfGreatGiftForDanmakuModel(const ZVDanMuModel& model) {
  // A type 2 gift priced at 50 qualifies; one priced at 49.9 appears only in the all-gifts pane.
  return model.type == 1 && model.giftType == 2 && model.giftPrice >= kGreatGiftPrice;
}

bool zvDanmakuView::checkIfFilteredDanmakuModelForShow(const ZVDanMuModelPtr& model) {
  // Gifts always return true, so they never enter the chat list. First they raise the background
  // notice, then go to the all-gifts pane, then may vibrate, and last go to the great-gift pane.
  if (model->type == 1) {
    notifyDanmakuWhenAppInBackground(model);
    if (giftView) giftView->refreshGiftTable(model);
    if (checkIfFilteredGiftToNotifyForDanmakuModel(*model)) platform::services::vibrate();
    if (checkIfGreatGiftForDanmakuModel(*model) && greatGiftView) greatGiftView->refreshGiftTable(model);
    return true;
  }
  if (model->type == 2 && checkIfFilteredDanmakuForDanmakuModel(*model)) return true;
  return ZVChatView::checkIfFilteredDanmakuModelForShow(model);
}

void zvDanmakuView::reloadChatTable() {
  ZVChatView::reloadChatTable();
  updateMaxVisibleIndexPath();
  // The all-gifts pane only queues rows; it is redrawn here, on the chat pane's own reload.
  if (giftView) giftView->reloadGiftTable();
  setNeedsDisplay();
}

void zvDanmakuView::scrollViewDidScroll(platform::ui::ScrollView& scrollView) {
  // Reacts only to this pane's table, and only while it holds chat rows.
  if (&scrollView == tableView.get() && !arrayChat.empty()) updateMaxVisibleIndexPath();
}

void zvDanmakuView::reloadAndScrollToTableBottom() {
  reloadChatTable();
  scrollToTableBottom();
}

void zvDanmakuView::initUnreadView() {
  danmakuUnreadView = std::make_shared<View>(Rect(0, 0, kBubbleSide, kBubbleSide));
  auto picture = std::make_shared<platform::ui::ImageView>(platform::ui::Image::named("弹幕指示"));
  picture->setFrame(Rect(0, 0, kBubbleSide, kBubbleSide));
  danmakuUnreadView->addSubview(picture);
  // The button is 3 points shorter than the bubble and centered 3 points above its middle, which
  // moves the count toward the bubble's top.
  danmakuUnreadButton = platform::ui::Button::make(Rect(0, 0, kBubbleSide, kBubbleSide - 3));
  danmakuUnreadButton->setCenter({kBubbleSide / 2, kBubbleSide / 2 - 3});
  danmakuUnreadButton->setTitleFont(platform::ui::Font::system(10));
  danmakuUnreadButton->setTitleColor(zv::colorWithHexString("#FFFFFF"));
  danmakuUnreadButton->setTitleColor(zv::colorWithHexString("#DDDDDD"), platform::ui::control_state::Highlighted);
  danmakuUnreadButton->addAction(platform::ui::TouchUpInside, [this](platform::ui::Control&) {
    reloadAndScrollToTableBottom();
  });
  danmakuUnreadView->addSubview(danmakuUnreadButton);
  addSubview(danmakuUnreadView);
  layoutUnreadView();
}

void zvDanmakuView::layoutUnreadView() {
  if (!danmakuUnreadView) return;
  Rect b = bounds();
  // The bubble sits 10 points in from the bottom-right corner: for 320x200 bounds, its origin is
  // (282, 162).
  danmakuUnreadView->setFrame(Rect(b.width() - kBubbleInset - kBubbleSide, b.height() - kBubbleInset - kBubbleSide,
                                   kBubbleSide, kBubbleSide));
  // Brought to the front on each layout so the table never covers it.
  bringSubviewToFront(danmakuUnreadView.get());
}

void zvDanmakuView::layoutSubviews() {
  ZVChatView::layoutSubviews();
  // Laid out after the base so the bubble follows size changes.
  layoutUnreadView();
}

void zvDanmakuView::showOrHideDanmakuUnReadView() {
  if (!danmakuUnreadView) return;
  int64_t count = danmakuUnReadNumber();
  // Counts below 1 hide the bubble; above 99 the title is "99+", so 7 shows "7" and 150 shows
  // "99+".
  if (count < 1) {
    danmakuUnreadView->setHidden(true);
    return;
  }
  danmakuUnreadView->setHidden(false);
  char title[24];
  std::snprintf(title, sizeof title, "%ld", static_cast<long>(count));
  danmakuUnreadButton->setTitle(count > 99 ? std::string("99+") : std::string(title));
}

platform::ui::TableViewCellPtr zvDanmakuView::cellForRow(TableView& table, IndexPath ip) {
  auto cell = table.dequeueReusableCell(kCellIdentifier);
  cell->selectionStyle = platform::ui::CellSelectionStyle::None;
  cell->setBackgroundColor(Color::clear());
  cell->separatorInset = separatorInset;
  auto content = cell->contentView();
  auto old = content->subviews();
  // Reused cells still hold the previous row's text view, so it is removed before a new one is
  // added.
  for (auto& v : old) v->removeFromSuperview();
  size_t row = static_cast<size_t>(ip.row);
  // A row out of range, or one whose data is null, gets an empty cell.
  if (ip.row < 0 || row >= arrayChat.size() || !arrayChat[row]) return cell;
  const auto& data = arrayChat[row];
  // The text is inset 10 points left and right, and its height is the data's precomputed height.
  auto text = std::make_shared<ZVRichTextView>(
      Rect(10, cellTextVerticalMargin, table.bounds().size.width - 20, data->height));
  text->setBackgroundColor(Color::clear());
  text->setData(data);
  content->addSubview(text);
  return cell;
}
