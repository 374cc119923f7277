#pragma once
// The steps every list that opens the sender popup shares (the chat view, the assistant's gift
// pane): the network check before opening, the popup itself, the manager and hide toggles
// through the sender registry, and the report with its two alerts. Main thread only.

#include <functional>
#include <memory>

#include "danmaku/chat/zv_danmaku_manage_view.h"
#include "danmaku/core/zv_danmu_model.h"
#include "platform/ui/popup.h"
#include "platform/ui/view_controller.h"

namespace zvmanage {

inline constexpr const char* kNoNetworkText = "网络断开连接,请稍候再试";

// False, with the toast on `toastHost`, when the network probe finds no network.
bool networkReachable(platform::ui::View& toastHost);

// A row whose sender the popup can act on: one the list says is manageable and that names its
// sender (the user's own refused line carries no sender id, and would name nobody).
bool opensPopupFor(const ZVDanMuModel& model, bool managementSupported);

// Shows the popup with the view as its content over the key window: bouncing in and out,
// closed by a touch outside the content. A clear mask still blocks the screen; `dimmed` gives
// it alpha 0.5. `dismissed` runs once the popup has left the screen.
std::shared_ptr<platform::ui::Popup> present(const std::shared_ptr<zvDanmakuManageView>& view, bool dimmed,
                                             std::function<void()> dismissed);

// Appoints the sender when the registry has no manager record for it, else removes it. The
// list changes only when the server confirms.
void toggleAdministrator(const ZVDanMuModel& model);
// Hides the sender's chat from the next line on, or shows it again.
void toggleHidden(const ZVDanMuModel& model);

// "是否举报[name]发送的弹幕:[content]?" with "取消" and "举报"; `confirmed` runs on "举报".
void confirmReport(platform::ui::ViewController& owner, const ZVDanMuModel& model, std::function<void()> confirmed);
// Hands the report to the danmaku manager. Only when it went to a logged-in link does
// "您已成功举报弹幕" show and the answer is true; otherwise the no-network toast shows on
// `toastHost` and the answer is false.
bool sendReport(platform::ui::ViewController& owner, platform::ui::View& toastHost, const ZVDanMuModel& model);

}  // namespace zvmanage
