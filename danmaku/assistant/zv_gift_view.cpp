#include "danmaku/assistant/zv_gift_view.h"

#include <algorithm>

#include "danmaku/core/danmu_manager.h"
#include "danmaku/core/danmuku_manager_dictionary.h"
#include "foundation/app/zv_device_info.h"
#include "foundation/ui/compatible_alert.h"
#include "foundation/ui/fail_view.h"
#include "foundation/ui/zv_toast.h"
#include "platform/base/log.h"

using platform::ui::IndexPath;
using platform::ui::Rect;

namespace {

zvDanmukuManagerDictionary::Uid senderOf(const ZVDanMuModel& model) {
  if (model.suid.empty()) return std::nullopt;
  return model.suid;
}

std::string fill(std::string format, const std::string& a, const std::string& b) {
  format.replace(format.find("%@"), 2, a);
  format.replace(format.find("%@"), 2, b);
  return format;
}

}  // namespace

zvGiftView::zvGiftView(Rect frame) : zvBaseGiftView(frame) {}

void zvGiftView::refreshGiftTable(const ZVDanMuModelPtr& model) {
  if (!model) return;
  onMain([model](zvBaseGiftView& v) { static_cast<zvGiftView&>(v).addGift(model); });
}

void zvGiftView::addGift(const ZVDanMuModelPtr& model) {
  arrayGiftModel.push_back(model);
  arrayGift.push_back(layoutGift(*model));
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
  return model.type >= 1 && model.type <= 3 && model.identity <= 1;
}

void zvGiftView::removeAdministratorInformationForModel(const ZVDanMuModel& model) {
  if (isDanmuManagementSupported(model)) zvDanmukuManagerDictionary::sharedInstance().removeRecordWithSuid(senderOf(model));
}

void zvGiftView::didSelectRow(platform::ui::TableView& table, IndexPath ip) {
  table.deselectRow(ip, true);
  if (ZVDeviceInfo::currentReachability() == 0) {
    ZVToast::showWithText("网络断开连接,请稍候再试");
    return;
  }
  size_t row = static_cast<size_t>(ip.row);
  if (ip.row < 0 || row >= arrayGiftModel.size() || row >= arrayGift.size()) return;
  if (!isDanmuManagementSupported(*arrayGiftModel[row])) return;
  selectedDanmuModel = arrayGiftModel[row];
  selectedTextData = arrayGift[row];
  isAutoScrolling = false;
  showDanmakuManageView();
}

void zvGiftView::showDanmakuManageView() {}

void zvGiftView::setAdministrator() {
  if (!selectedDanmuModel) return;
  auto uid = senderOf(*selectedDanmuModel);
  bool isManager = zvDanmukuManagerDictionary::sharedInstance().isManagerForRecordWithSuid(uid);
  ZVDanmuManager::sharedInstance()->setAdministrator(uid, isManager);
}

void zvGiftView::hideUser() {
  if (!selectedDanmuModel) return;
  auto& registry = zvDanmukuManagerDictionary::sharedInstance();
  auto uid = senderOf(*selectedDanmuModel);
  registry.setHiddenForRecordWithSuid(uid, !registry.isHiddenForRecordWithSuid(uid));
}

void zvGiftView::danmakuManageViewDismissCompleted() { resumeAutoScrolling(); }

void zvGiftView::reportIllegalDanmu() {
  auto owner = ownerViewController.lock();
  if (!owner || !selectedDanmuModel) return;
  auto token = lifeToken();
  ZVCompatibleAlertController::showAlertViewWithTitle(
      "", fill("是否举报[%@]发送的弹幕:[%@]?", selectedDanmuModel->userName, selectedDanmuModel->content),
      std::string("取消"), nullptr, std::string("举报"),
      [token] {
        if (auto self = token.lock()) {
          auto* pane = static_cast<zvGiftView*>(*self);
          if (pane->reportIllegalDanmuToServer()) pane->deleteIllegalDanmuInLocal();
        }
      },
      owner.get());
}

// The report goes out when the user confirms it, and success is shown only once it was sent,
// so the row never disappears for a report that never left.
bool zvGiftView::reportIllegalDanmuToServer() {
  if (!selectedDanmuModel) return false;
  auto optional = [](const std::string& s) { return s.empty() ? std::optional<std::string>{} : std::optional{s}; };
  if (!ZVDanmuManager::sharedInstance()->reportIllDanmu(optional(selectedDanmuModel->suid),
                                                        optional(selectedDanmuModel->chatmsgid))) {
    platform::logf("[zvGiftView] the report could not be sent");
    return false;
  }
  if (auto owner = ownerViewController.lock())
    ZVCompatibleAlertController::showAlertViewWithTitle(
        "您已成功举报弹幕", "超管在后台确认该弹幕违规后，会对弹幕发言人进行相应处理。", std::string("确定"), nullptr,
        std::nullopt, nullptr, owner.get());
  return true;
}

// By index, so that the model and its layout always leave together.
void zvGiftView::deleteIllegalDanmuInLocal() {
  auto it = std::find(arrayGiftModel.begin(), arrayGiftModel.end(), selectedDanmuModel);
  if (it == arrayGiftModel.end()) return;
  size_t index = static_cast<size_t>(it - arrayGiftModel.begin());
  arrayGiftModel.erase(it);
  if (index < arrayGift.size()) arrayGift.erase(arrayGift.begin() + static_cast<std::ptrdiff_t>(index));
  tableView->reloadData();
}
