/*
 * Carries out the steps behind the sender popup for any list that opens it: the network check,
 * showing the popup, the manager and hide toggles, and the two-step report. The toggles and the
 * report go through the shared sender registry and the danmaku manager, both reached as shared
 * instances. In each of them, an empty sender or message id is passed on as no id at all.
 */
#include "danmaku/chat/zv_danmaku_manage_flow.h"

#include <optional>
#include <string>

#include "danmaku/core/danmu_manager.h"
#include "danmaku/core/danmuku_manager_dictionary.h"
#include "foundation/app/zv_device_info.h"
#include "foundation/ui/compatible_alert.h"
#include "foundation/ui/progress.h"

namespace zvmanage {

namespace {

// An empty string becomes nullopt, so the registry and the manager see a missing id rather than an
// empty one.
std::optional<std::string> idOf(const std::string& text) {
  if (text.empty()) return std::nullopt;
  return text;
}

std::string formatReportQuestion(const ZVDanMuModel& model) {
  return "是否举报[" + model.userName + "]发送的弹幕:[" + model.content + "]?";
}

}  // namespace

bool networkReachable(platform::ui::View& toastHost) {
  // A reachability of zero counts as no network; any other value lets the caller go on.
  if (ZVDeviceInfo::currentReachability() != 0) return true;
  zv::showTextHUD(toastHost, kNoNetworkText);
  return false;
}

bool opensPopupFor(const ZVDanMuModel& model, bool managementSupported) {
  // Both conditions must hold: a row the list can manage whose sender id is empty still opens
  // nothing.
  return managementSupported && !model.suid.empty();
}

std::shared_ptr<platform::ui::Popup> present(const std::shared_ptr<zvDanmakuManageView>& view, bool dimmed,
                                             std::function<void()> dismissed) {
  platform::ui::Popup::Options options;
  // The mask is present either way, so touches outside the content never reach the screen below;
  // only its alpha changes.
  options.maskAlpha = dimmed ? 0.5 : 0.0;
  options.dismissOnMaskTouch = true;
  auto popup = platform::ui::Popup::wrap(view, options);
  // Set before show(), so the callback is in place for any dismissal, including a touch on the
  // mask.
  popup->didFinishDismissing = std::move(dismissed);
  popup->show();
  return popup;
}

void toggleAdministrator(const ZVDanMuModel& model) {
  auto suid = idOf(model.suid);
  // The current role is passed as it stands; the manager decides from it whether to appoint or
  // remove.
  bool isManager = zvDanmukuManagerDictionary::sharedInstance().isManagerForRecordWithSuid(suid);
  ZVDanmuManager::sharedInstance()->setAdministrator(suid, isManager);
}

void toggleHidden(const ZVDanMuModel& model) {
  auto& registry = zvDanmukuManagerDictionary::sharedInstance();
  auto suid = idOf(model.suid);
  // Reads the sender's hidden flag and writes back its opposite, so two taps restore the first
  // state.
  registry.setHiddenForRecordWithSuid(suid, !registry.isHiddenForRecordWithSuid(suid));
}

void confirmReport(platform::ui::ViewController& owner, const ZVDanMuModel& model, std::function<void()> confirmed) {
  ZVCompatibleAlertController::showAlertViewWithTitle("", formatReportQuestion(model), std::string("取消"), nullptr,
                                                      std::string("举报"), std::move(confirmed), &owner);
}

bool sendReport(platform::ui::ViewController& owner, platform::ui::View& toastHost, const ZVDanMuModel& model) {
  // On failure only the toast shows and false goes back, so the chat view keeps the line in its
  // list.
  if (!ZVDanmuManager::sharedInstance()->reportIllDanmu(idOf(model.suid), idOf(model.chatmsgid))) {
    zv::showTextHUD(toastHost, kNoNetworkText);
    return false;
  }
  ZVCompatibleAlertController::showAlertViewWithTitle(
      "您已成功举报弹幕", "超管在后台确认该弹幕违规后，会对弹幕发言人进行相应处理。", std::string("确定"), nullptr,
      std::nullopt, nullptr, &owner);
  return true;
}

}  // namespace zvmanage
