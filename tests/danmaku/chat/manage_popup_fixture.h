#pragma once
// The chat view on a screen that owns it (for the report alerts), a network probe the test
// drives, and the sender popup opened by tapping rows, in virtual time.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "danmaku/chat/zv_chat_view.h"
#include "danmaku/core/danmuku_manager_dictionary.h"
#include "platform/net/reachability.h"
#include "platform/ui/popup.h"
#include "tests/support/ui/ui_harness.h"

namespace managetest {

inline ZVDanMuModelPtr row(const std::string& uid, const std::string& text, int64_t type = 2, uint64_t identity = 0) {
  auto m = std::make_shared<ZVDanMuModel>();
  m->type = type;
  m->suid = uid;
  m->userName = uid.empty() ? "" : "观众" + uid;
  m->userLevel = 25;
  m->content = text;
  m->identity = identity;
  m->isNotManager = identity != 1;
  m->chatmsgid = uid.empty() ? "" : "msg-" + uid + "-" + text;
  m->ic = uid.empty() ? "" : "avatar/" + uid;
  if (type == 1) {
    m->giftName = "鱼丸";
    m->hits = 1;
  }
  return m;
}

// A chat list held by its screen, as the live screens hold theirs.
class ManagePopupWorld {
 public:
  explicit ManagePopupWorld(testsupport::UiHarness& harness) : harness_(harness) {}

  template <class View = ZVChatView>
  void setUp() {
    zvDanmukuManagerDictionary::sharedInstance().removeAllRecords();
    probe_ = std::make_shared<platform::net::FakeReachabilityProbe>(platform::net::ReachabilityStatus::WiFi);
    platform::net::Reachability::setProbe(probe_);
    owner_ = std::make_shared<platform::ui::ViewController>();
    harness_.show(owner_);
    chat_ = std::make_shared<View>(platform::ui::Rect(0, 0, 320, 400));
    chat_->ownerViewController = owner_;
    owner_->view()->addSubview(chat_);
    harness_.settle();
  }
  void tearDown() {
    if (chat_) chat_->removeFromSuperview();
    chat_.reset();
    owner_.reset();
    platform::net::Reachability::setProbe(nullptr);
    zvDanmukuManagerDictionary::sharedInstance().removeAllRecords();
  }

  // Adds the rows and lets the tick draw them.
  void show(std::initializer_list<ZVDanMuModelPtr> models) {
    for (const auto& m : models) chat_->refreshChatTable(m);
    harness_.step(0.2);
  }
  // A finger on the row's cell, through the window's hit testing.
  bool tapRow(int index) {
    auto cell = chat_->tableView->cellForRow(platform::ui::IndexPath{0, index});
    if (!cell) {
      chat_->tableView->scrollToRow(platform::ui::IndexPath{0, index}, platform::ui::ScrollPosition::Middle, false);
      harness_.settle();
      cell = chat_->tableView->cellForRow(platform::ui::IndexPath{0, index});
    }
    return cell && harness_.tap(cell.get());
  }
  platform::ui::Popup* popup() const {
    for (const auto& v : harness_.window()->subviews())
      if (v->isKindOf("Popup")) return static_cast<platform::ui::Popup*>(v.get());
    return nullptr;
  }
  // Lets a bounce in or out finish.
  void settleAnimations() { harness_.step(0.5); }
  // Taps the row and answers the popup's content once it has bounced in (null: none opened).
  zvDanmakuManageView* open(int index) {
    tapRow(index);
    settleAnimations();
    auto* p = popup();
    return p ? platform::ui::viewAs<zvDanmakuManageView>(p->content()) : nullptr;
  }
  int rowIndexOf(const ZVDanMuModelPtr& m) const {
    for (size_t i = 0; i < chat_->arrayDanmuModel.size(); ++i)
      if (chat_->arrayDanmuModel[i] == m) return static_cast<int>(i);
    return -1;
  }

  testsupport::UiHarness& harness_;
  std::shared_ptr<platform::net::FakeReachabilityProbe> probe_;
  std::shared_ptr<platform::ui::ViewController> owner_;
  std::shared_ptr<ZVChatView> chat_;
};

}  // namespace managetest
