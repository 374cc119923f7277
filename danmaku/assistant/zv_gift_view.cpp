/*
 * Holds the all-gifts pane's rows as parallel arrays: each model in arrayGiftModel and its layout
 * in arrayGift at the same index. refreshGiftTable moves work to the main thread, appends to both
 * arrays and sets hasNewMessage. reloadGiftTable, driven by the chat pane's reload, then redraws.
 * Tapping a row stores the selection, pauses auto scrolling and opens the manage popup; the
 * popup's actions work on selectedDanmuModel, and its dismissal drops the popup and resumes
 * scrolling. The shared manager dictionary gains or loses a record as supported rows enter or
 * leave.
 */
#include "danmaku/assistant/zv_gift_view.h"

#include <algorithm>

#include "danmaku/chat/zv_danmaku_manage_flow.h"
#include "danmaku/core/danmuku_manager_dictionary.h"
#include "foundation/ui/fail_view.h"

using platform::ui::IndexPath;
using platform::ui::Rect;

namespace {

zvDanmukuManagerDictionary::Uid senderOf(const ZVDanMuModel& model) {
  // An empty sender id becomes no id.
  if (model.suid.empty()) return std::nullopt;
  return model.suid;
}

}  // namespace

zvGiftView::zvGiftView(Rect frame) : zvBaseGiftView(frame) {}

void zvGiftView::refreshGiftTable(const ZVDanMuModelPtr& model) {
  if (!model) return;
  // The model is captured by value, so it outlives the caller until the main-thread work runs.
  onMain([model](zvBaseGiftView& v) { static_cast<zvGiftView&>(v).addGift(model); });
}

void zvGiftView::addGift(const ZVDanMuModelPtr& model) {
  arrayGiftModel.push_back(model);
  arrayGift.push_back(layoutGift(*model));
  // The 501st gift drops row 0 from both arrays, along with its sender's manager record.
  if (arrayGift.size() > kMaxRows) {
    removeAdministratorInformationForModel(*arrayGiftModel.front());
    arrayGift.erase(arrayGift.begin());
    arrayGiftModel.erase(arrayGiftModel.begin());
  }
  hasNewMessage = true;
  if (isDanmuManagementSupported(*model))
    zvDanmukuManagerDictionary::sharedInstance().addOrUpdateRecordWithSuid(senderOf(*model), !model->isNotManager);
}

void zvGiftView::reloadGiftTable() {
  showOrHideEmptyStates();
  // Redraws only when rows arrived. The last row is scrolled into view only while the user is not
  // dragging and auto scrolling is on.
  if (hasNewMessage) {
    hasNewMessage = false;
    tableView->reloadData();
    if (!tableView->isDragging() && isAutoScrolling && !arrayGift.empty())
      tableView->scrollToRow(IndexPath{0, static_cast<int>(arrayGift.size() - 1)}, platform::ui::ScrollPosition::Bottom,
                             false);
  }
  setNeedsDisplay();
}

void zvGiftView::showOrHideEmptyStates() { zv::showNoDataViewTips(*this, arrayGift.empty(), kEmptyTips); }

bool zvGiftView::isDanmuManagementSupported(const ZVDanMuModel& model) const {
  // Only types 1 to 3 whose identity is 0 or 1 are tracked or managed.
  return model.type >= 1 && model.type <= 3 && model.identity <= 1;
}

void zvGiftView::removeAdministratorInformationForModel(const ZVDanMuModel& model) {
  if (isDanmuManagementSupported(model)) zvDanmukuManagerDictionary::sharedInstance().removeRecordWithSuid(senderOf(model));
}

void zvGiftView::didSelectRow(platform::ui::TableView& table, IndexPath ip) {
  table.deselectRow(ip, true);
  if (!zvmanage::networkReachable(*this)) return;
  size_t row = static_cast<size_t>(ip.row);
  // Both arrays are checked so a stale tap can't read past either.
  if (ip.row < 0 || row >= arrayGiftModel.size() || row >= arrayGift.size()) return;
  const auto& model = arrayGiftModel[row];
  if (!zvmanage::opensPopupFor(*model, isDanmuManagementSupported(*model))) return;
  selectedDanmuModel = model;
  selectedTextData = arrayGift[row];
  // Scrolling stays paused while the popup is up so the list does not move; the dismissal callback
  // resumes it.
  isAutoScrolling = false;
  auto view = danmakuManageView();
  view->setHidden(false);
  auto token = lifeToken();
  // The completion holds the pane only through its life token; if the pane is gone, nothing runs.
  zvmanage::present(view, true, [token] {
    if (auto self = token.lock()) static_cast<zvGiftView*>(*self)->danmakuManageViewDismissCompleted();
  });
}

std::shared_ptr<zvDanmakuManageView> zvGiftView::danmakuManageView() {
  if (!danmakuManageView_) {
    danmakuManageView_ = zvDanmakuManageView::loadFromLayout(zvDanmakuManageView::kLayoutName);
    danmakuManageView_->delegate =
        std::static_pointer_cast<zvDanmakuManageViewDelegate>(std::static_pointer_cast<zvGiftView>(aliveSelf()));
  }
  return danmakuManageView_;
}

void zvGiftView::setAdministrator() {
  if (selectedDanmuModel) zvmanage::toggleAdministrator(*selectedDanmuModel);
}

void zvGiftView::hideUser() {
  if (selectedDanmuModel) zvmanage::toggleHidden(*selectedDanmuModel);
}

void zvGiftView::danmakuManageViewDismissCompleted() {
  // The popup's view is dropped so the next tap builds a fresh one.
  if (danmakuManageView_) {
    danmakuManageView_->removeFromSuperview();
    danmakuManageView_.reset();
  }
  resumeAutoScrolling();
}

void zvGiftView::reportIllegalDanmu() {
  auto owner = ownerViewController.lock();
  if (!owner || !selectedDanmuModel) return;
  auto token = lifeToken();
  zvmanage::confirmReport(*owner, *selectedDanmuModel, [token] {
    auto self = token.lock();
    if (!self) return;
    // The report goes out first; the row leaves the list only once it did.
    auto* pane = static_cast<zvGiftView*>(*self);
    if (pane->reportIllegalDanmuToServer()) pane->deleteIllegalDanmuInLocal();
  });
}

bool zvGiftView::reportIllegalDanmuToServer() {
  auto owner = ownerViewController.lock();
  if (!owner || !selectedDanmuModel) return false;
  return zvmanage::sendReport(*owner, *this, *selectedDanmuModel);
}

// By identity and index, so that the model and its layout always leave together.
void zvGiftView::deleteIllegalDanmuInLocal() {
  auto it = std::find(arrayGiftModel.begin(), arrayGiftModel.end(), selectedDanmuModel);
  // If the 500-row cap already trimmed the selected model, it is not found and nothing is removed.
  if (!selectedDanmuModel || it == arrayGiftModel.end()) return;
  size_t index = static_cast<size_t>(it - arrayGiftModel.begin());
  arrayGiftModel.erase(it);
  if (index < arrayGift.size()) arrayGift.erase(arrayGift.begin() + static_cast<std::ptrdiff_t>(index));
  tableView->reloadData();
}
