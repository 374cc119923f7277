/*
 * Runs the great-gift pane's rows. Each incoming model reaches checkIfMultiHitGift through onMain,
 * which either replaces a matching row in place or appends a new one. arrayGiftModel and arrayGift
 * are parallel vectors kept index for index. Each model's gcdTimerIndex is the key of its
 * countdown timer in dictTimers. When a new row would make more than kMaxRows, the earliest-shown
 * row is evicted and its key reused. Timer fires come back on the main queue and remove the row
 * holding their key, but only while that timer is still the one stored under the key.
 */
#include "danmaku/assistant/zv_great_gift_view.h"

#include "foundation/ui/zv_color.h"
#include "platform/dispatch/clock.h"

using platform::ui::IndexPath;
using platform::ui::Rect;
using platform::ui::TableView;

namespace {
double nowSeconds() { return std::chrono::duration<double>(platform::dispatch::now()).count(); }
}  // namespace

zvGreatGiftView::zvGreatGiftView(Rect frame) : zvBaseGiftView(frame) {}

// Destroys every live timer so none fires into a view that is going away.
zvGreatGiftView::~zvGreatGiftView() {
  for (auto& [key, timer] : dictTimers) timer->destroy();
  dictTimers.clear();
}

void zvGreatGiftView::refreshGiftTable(const ZVDanMuModelPtr& model) {
  if (!model) return;
  // Null models are dropped before anything is queued. onMain hands over the base view, which is
  // cast back to this class.
  onMain([model](zvBaseGiftView& v) { static_cast<zvGreatGiftView&>(v).checkIfMultiHitGift(model); });
}

void zvGreatGiftView::reloadGiftTable() {
  onMain([](zvBaseGiftView& v) {
    v.tableView->reloadData();
    v.setNeedsLayout();
  });
}

void zvGreatGiftView::layoutSubviews() {
  Rect t = tableView->frame();
  // The table takes its content height, and the pane then takes the table's height. Three 40-pt
  // rows give a 120-pt pane, and an empty table gives a zero-height pane.
  tableView->setFrame(Rect(t.x(), t.y(), t.width(), tableView->contentSize().height));
  Rect f = frame();
  setFrame(Rect(f.x(), f.y(), f.width(), tableView->frame().height()));
  zvBaseGiftView::layoutSubviews();
}

platform::ui::TableViewCellPtr zvGreatGiftView::cellForRow(TableView& table, IndexPath ip) {
  auto cell = zvBaseGiftView::cellForRow(table, ip);
  // Every row from the base cell is tinted with the same colour at half alpha.
  cell->contentView()->setBackgroundColor(zv::colorWithHexString("#FFEEEE").withAlpha(0.5));
  return cell;
}

bool zvGreatGiftView::checkIfMultiHitGiftWithGift(const ZVDanMuModel& a, const ZVDanMuModel& b) {
  // Only type 1 rows match; socketUserSendGift and socketDanmuReceiveJiaHu build their rows with
  // type 1. A match needs the same sender and the same giftID, so a different gift from the same
  // sender gets its own row.
  return a.type == 1 && b.type == 1 && a.suid == b.suid && a.giftID == b.giftID;
}

void zvGreatGiftView::checkIfMultiHitGift(const ZVDanMuModelPtr& model) {
  // The first matching row wins; at most one row is replaced per model.
  for (size_t i = 0; i < arrayGiftModel.size(); ++i) {
    if (checkIfMultiHitGiftWithGift(*arrayGiftModel[i], *model)) {
      manageShowingMultiHitGift(model, i);
      return;
    }
  }
  manageNotMultiHitGift(model);
}

void zvGreatGiftView::manageShowingMultiHitGift(const ZVDanMuModelPtr& model, size_t index) {
  // The new model inherits the old row's key. Replacing both vectors at the same index keeps them
  // aligned, and resumeTimerWithIndex destroys the old timer and starts a fresh 15 s countdown.
  model->gcdTimerIndex = arrayGiftModel[index]->gcdTimerIndex;
  auto layout = layoutGift(*model);
  model->startShowingDate = nowSeconds();
  arrayGiftModel[index] = model;
  arrayGift[index] = layout;
  resumeTimerWithIndex(model->gcdTimerIndex);
  reloadGiftTable();
}

void zvGreatGiftView::manageNotMultiHitGift(const ZVDanMuModelPtr& model) {
  auto layout = layoutGift(*model);
  model->startShowingDate = nowSeconds();
  // The row is appended before a key is chosen, so the size check in
  // showingNotMultiHitGiftImmediately counts this row.
  arrayGiftModel.push_back(model);
  arrayGift.push_back(layout);
  model->gcdTimerIndex = showingNotMultiHitGiftImmediately();
}

int64_t zvGreatGiftView::showingNotMultiHitGiftImmediately() {
  // With the new row included, a size of at most kMaxRows means at most two other rows hold keys,
  // so a free key exists. A size of 4 evicts the earliest row and reuses its key. The new row has
  // just been stamped with the current time, so the scan finds an older one first.
  int64_t key = arrayGiftModel.size() <= kMaxRows ? keyForNewGCDTimer() : removeEarliestShowingModel();
  resumeTimerWithIndex(key);
  reloadGiftTable();
  return key;
}

int64_t zvGreatGiftView::keyForNewGCDTimer() const {
  // Scans keys 0..kMaxRows-1 in order, so freed low keys are reused first.
  for (int64_t k = 0; k < static_cast<int64_t>(kMaxRows); ++k)
    if (!dictTimers.count(k)) return k;
  return -1;
}

void zvGreatGiftView::initializeTimerWithIndex(int64_t key) {
  auto timer = std::make_shared<GCDTimer>();
  dictTimers[key] = timer;
  // The fire captures the life token and a weak handle on this timer only. A fire queued after the
  // view dies does nothing, and the handler can tell whether this timer has since been replaced.
  auto token = lifeToken();
  std::weak_ptr<GCDTimer> identity = timer;
  timer->eventTimeIntervalWithSecsDelaySecs(
      [token, key, identity] {
        ZVDispatchQueue::executeOnMainQueue([token, key, identity] {
          if (auto self = token.lock())
            static_cast<zvGreatGiftView*>(*self)->showingGiftInTopCountdownSecondesWithTimerIndex(key, identity);
        });
      },
      static_cast<float>(kShowingSeconds), static_cast<float>(kShowingSeconds));
}

void zvGreatGiftView::resumeTimerWithIndex(int64_t key) {
  // Any existing timer under the key is destroyed first, so one key never has two running timers.
  if (dictTimers.count(key)) releaseTimerWithIndex(key);
  initializeTimerWithIndex(key);
  dictTimers[key]->start();
}

void zvGreatGiftView::releaseTimerWithIndex(int64_t key) {
  auto it = dictTimers.find(key);
  // A key with no timer is a no-op.
  if (it == dictTimers.end()) return;
  it->second->destroy();
  dictTimers.erase(it);
}

ZVDanMuModelPtr zvGreatGiftView::earliestShowingModel() const {
  ZVDanMuModelPtr earliest;
  for (const auto& m : arrayGiftModel)
    if (!earliest || m->startShowingDate < earliest->startShowingDate) earliest = m;
  return earliest;
}

void zvGreatGiftView::removeRow(size_t index) {
  // Both vectors are erased at the same index so they stay parallel.
  arrayGiftModel.erase(arrayGiftModel.begin() + static_cast<std::ptrdiff_t>(index));
  arrayGift.erase(arrayGift.begin() + static_cast<std::ptrdiff_t>(index));
}

int64_t zvGreatGiftView::removeEarliestShowingModel() {
  auto earliest = earliestShowingModel();
  for (size_t i = 0; i < arrayGiftModel.size(); ++i) {
    // Rows are matched by pointer identity, not by content. The key is read before the row is
    // erased.
    if (arrayGiftModel[i] != earliest) continue;
    int64_t key = earliest->gcdTimerIndex;
    removeRow(i);
    return key;
  }
  // -1 only when the list is empty.
  return -1;
}

void zvGreatGiftView::showingGiftInTopCountdownSecondesWithTimerIndex(int64_t key, const std::weak_ptr<GCDTimer>& fired) {
  auto it = dictTimers.find(key);
  // Drops late fires. For example, a repeat at t=10 s restarts key 1's timer; the old timer's
  // fire, if already queued, finds a different timer in the map and is ignored.
  if (it == dictTimers.end() || it->second != fired.lock()) return;
  for (size_t i = 0; i < arrayGiftModel.size(); ++i) {
    // Only the first row with the key is removed. The timer is released last, so this countdown
    // does not fire again.
    if (arrayGiftModel[i]->gcdTimerIndex != key) continue;
    removeRow(i);
    break;
  }
  reloadGiftTable();
  releaseTimerWithIndex(key);
}
