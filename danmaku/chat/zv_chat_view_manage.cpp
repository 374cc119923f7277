// The chat view's side of the sender popup: a tap on a manageable row opens it, and the three
// actions it reports come back here.
#include <algorithm>

#include "danmaku/chat/zv_chat_view.h"
#include "danmaku/chat/zv_danmaku_manage_flow.h"

void ZVChatView::didSelectRow(platform::ui::TableView& table, platform::ui::IndexPath ip) {
  table.deselectRow(ip, true);
  if (!zvmanage::networkReachable(*this)) return;
  if (ip.row < 0) return;
  auto i = static_cast<size_t>(ip.row);
  if (i >= arrayDanmuModel.size() || i >= arrayChat.size() || !arrayDanmuModel[i]) return;
  const auto& model = arrayDanmuModel[i];
  if (!zvmanage::opensPopupFor(*model, isDanmuManagementSupported(*model))) return;

  selectedDanmuModel = model;
  selectedTextData = arrayChat[i];
  lastIsAutoScrolling = isAutoScrolling;
  isAutoScrolling = false;

  auto view = danmakuManageView();
  view->setHidden(false);
  std::weak_ptr<ZVChatView*> weakSelf = alive_;
  zvmanage::present(view, !isMemberOf("ZVChatView"), [weakSelf] {
    if (auto self = weakSelf.lock()) (*self)->danmakuManageViewDismissCompleted();
  });
}

std::shared_ptr<zvDanmakuManageView> ZVChatView::danmakuManageView() {
  if (!danmakuManageView_) {
    danmakuManageView_ = zvDanmakuManageView::loadFromLayout(isMemberOf("ZVChatView")
                                                                 ? ZVPortraitLiveDanmakuManageView::kLayoutName
                                                                 : zvDanmakuManageView::kLayoutName);
    std::shared_ptr<ZVChatView> self(alive_, this);
    danmakuManageView_->delegate = std::static_pointer_cast<zvDanmakuManageViewDelegate>(self);
  }
  return danmakuManageView_;
}

void ZVChatView::setAdministrator() {
  if (selectedDanmuModel) zvmanage::toggleAdministrator(*selectedDanmuModel);
}

void ZVChatView::hideUser() {
  if (selectedDanmuModel) zvmanage::toggleHidden(*selectedDanmuModel);
}

void ZVChatView::reportIllegalDanmu() {
  auto owner = ownerViewController.lock();
  if (!owner || !selectedDanmuModel) return;
  std::weak_ptr<ZVChatView*> weakSelf = alive_;
  zvmanage::confirmReport(*owner, *selectedDanmuModel, [weakSelf] {
    auto self = weakSelf.lock();
    if (!self) return;
    // The report goes out first; the line leaves the list only once it did.
    if ((*self)->reportIllegalDanmuToServer()) (*self)->deleteIllegalDanmuInLocal();
  });
}

bool ZVChatView::reportIllegalDanmuToServer() {
  auto owner = ownerViewController.lock();
  if (!owner || !selectedDanmuModel) return false;
  return zvmanage::sendReport(*owner, *this, *selectedDanmuModel);
}

void ZVChatView::deleteIllegalDanmuInLocal() {
  // By identity: rows may have come and gone since the popup opened, and a model already
  // pushed out of the list removes nothing.
  auto it = std::find(arrayDanmuModel.begin(), arrayDanmuModel.end(), selectedDanmuModel);
  if (!selectedDanmuModel || it == arrayDanmuModel.end()) return;
  auto index = it - arrayDanmuModel.begin();
  arrayDanmuModel.erase(it);
  if (static_cast<size_t>(index) < arrayChat.size()) arrayChat.erase(arrayChat.begin() + index);
  if (maxReadDanmakuIndex >= 1) --maxReadDanmakuIndex;
  tableView->reloadData();
  updateMaxVisibleIndexPath();
}

void ZVChatView::danmakuManageViewDismissCompleted() {
  if (danmakuManageView_) {
    danmakuManageView_->removeFromSuperview();
    danmakuManageView_.reset();
  }
  resumeAutoScrolling();
}

void ZVChatView::resumeAutoScrolling() { isAutoScrolling = lastIsAutoScrolling; }
