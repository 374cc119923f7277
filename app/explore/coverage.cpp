// What a run reached: the screens, and the parts that come and go over them (popups, panels,
// bars, sheets, summaries), each with the screen it showed over.

#include <cstdlib>

#include "app/explore/session.h"
#include "platform/services/journal.h"
#include "platform/ui/alert.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/finders.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_input.h"

using namespace platform::ui;

namespace explore {

namespace {

bool findAncestorKind(View& v, const char* kind) {
  for (View* up = v.superview(); up; up = up->superview())
    if (up->isKindOf(kind)) return true;
  return false;
}

// Parts of screens that come and go over them (popups, panels, bars), by their view class: each
// is noted with the screen it showed over, so a run says which it opened.
const char* const kParts[] = {"zvDanmakuManageView",  "ZVPortraitLiveDanmakuManageView", "ZVDmInputBar",
                              "RecorderShareView",    "ZVPortraitRankList",              "AnchorInfoView",
                              "BeautySetView",        "VerticalBeautySetView",           "RecorderEndCountView",
                              "ZVPortraitPlayEndView", "cjDateSelectView",               "recordSelectView",
                              "phoneConfirmView",     "ZVPortraitIllegalView",           "ZVLandscapeIllegalView",
                              "zvSetGuideView",       "ZVSystemBroadcastView",           "ZVBroadcastDmView",
                              "zvDanmakuLandscapeTipView", "zvGreatGiftView",           "XFocusPointView",
                              "LiveCountDownView",    "ZVZanView",                       "zvComboListView",
                              "GiftAnimationView",    "ZVRankDayIconListView",           "ZVRankDayUserInfoView",
                              "cameraSelectView",     "ZVThirdLiveCategoryView",         "PortraitCameraLiveSetView",
                              "PortraitLiveCategoryCollectionView", "choujiangFooterView", "choujiangResultView",
                              "choujiangProgressView",
                              // The chat list of the live screens and the assistant, its rich-text
                              // rows, the assistant's chat and gift panes.
                              "ZVChatView", "ZVRichTextView", "zvDanmakuView", "zvGiftView"};
// Parts that are one state of a part above, by the identifier of a view that shows only then.
const std::pair<const char*, const char*> kPartStates[] = {{"passText", "violation pass"}};
// The question a report of a chat line asks: noted as a part when it shows.
constexpr const char* kReportQuestion = "是否举报";

// The rows of each list in view below `v`, in the order of the tree.
void listRows(View& v, std::vector<int>& rows) {
  if (v.isHidden() || v.alpha() < 0.01) return;
  if (auto* table = dynamic_cast<TableView*>(&v)) {
    int n = 0;
    for (int s = 0; s < table->numberOfSections(); ++s) n += table->numberOfRows(s);
    rows.push_back(n);
  } else if (auto* grid = dynamic_cast<CollectionView*>(&v)) {
    int n = 0;
    for (int s = 0; s < grid->numberOfSections(); ++s) n += grid->numberOfItems(s);
    rows.push_back(n);
  }
  for (const auto& sub : v.subviews()) listRows(*sub, rows);
}

// The characters of the texts in view below `v`: labels' and those typed in fields.
int64_t charsShown(View& v) {
  if (v.isHidden() || v.alpha() < 0.01) return 0;
  const std::string* text = nullptr;
  if (auto* label = dynamic_cast<Label*>(&v)) text = &label->text();
  else if (auto* field = dynamic_cast<TextField*>(&v)) text = &field->text();
  else if (auto* view = dynamic_cast<TextView*>(&v)) text = &view->text();
  int64_t n = 0;
  if (text)
    for (const unsigned char c : *text) n += (c & 0xC0) != 0x80;
  for (const auto& sub : v.subviews()) n += charsShown(*sub);
  return n;
}

Shown shownOf(ViewController& vc) {
  Shown shown;
  if (!vc.isViewLoaded()) return shown;
  listRows(*vc.view(), shown.rows);
  shown.texts = static_cast<int>(visibleTexts(*vc.view()).size());
  shown.chars = charsShown(*vc.view());
  return shown;
}

}  // namespace

void Explorer::noteScreen() {
  ViewController* vc = frontScreen();
  if (!vc) return;
  reached_.insert(vc->className());
  const std::string over = std::string(" on ") + vc->className();
  if (const ShownAlert a = shownAlert(); a && a.message.rfind(kReportQuestion, 0) == 0)
    parts_.insert("report question" + over);
  if (Window* w = keyWindow()) noteParts(*w, over);
  noteShares(over);
  noteOpening(*vc);
}

void Explorer::noteShares(const std::string& over) {
  // The share panel's other half is no view: the start hands the chosen platform to the share
  // service, whose report of the share's end lets the broadcast go on. Both are read from what
  // the service was told (the journal keeps its newest entries: a step is noted with the screen
  // in front when it is first seen).
  for (const auto& e : platform::services::journalOf("share")) {
    if (!sharesSeen_.insert(e.call + "\t" + e.detail).second) continue;
    const std::string platform = e.detail.substr(0, e.detail.find(' '));
    if (e.call == "share") parts_.insert("share to " + platform + over);
    if (e.call == "share_finished") parts_.insert("share report of " + platform + over);
  }
}

void Explorer::noteParts(View& v, const std::string& over) {
  if (v.isHidden() || v.alpha() < 0.01) return;
  // With the walk's trace on, where each part first showed (after which action).
  auto note = [&](const std::string& part) {
    if (parts_.insert(part).second && std::getenv("ZVLIVE_EXPLORE_TRACE"))
      say("explore: part %s first seen after act %d\n", part.c_str(), actions_);
  };
  for (const char* part : kParts)
    if (v.isMemberOf(part)) note(std::string(part) + over);
  for (const auto& [id, part] : kPartStates)
    if (v.identifier() == id) note(part + over);
  // The chat input bar's emoticon keyboard: the keys its field types with in place of the
  // system's, in the window while they show.
  if (auto* field = dynamic_cast<TextField*>(&v); field && field->inputView && field->inputView->window() &&
                                                  isVisibleInTree(field->inputView.get()) &&
                                                  findAncestorKind(v, "ZVDmInputBar"))
    parts_.insert("emoticon keyboard" + over);
  for (const auto& sub : v.subviews()) noteParts(*sub, over);
}

void Explorer::noteOpening(ViewController& vc) {
  // The capture sessions a screen runs are noted while it is in front: its close is read once the
  // engine has let them go.
  for (auto& open : openScreens_)
    if (open.screen.lock().get() == &vc) noteEngines(open, vc);
  std::erase_if(openedScreens_, [](const auto& seen) { return seen.expired(); });
  for (const auto& seen : openedScreens_)
    if (seen.lock().get() == &vc) return;
  openedScreens_.push_back(vc.weak_from_this());
  openingPath_.emplace(vc.className(), std::make_pair(screenKey(), path_));
  // What the earlier openings of its screen kept was read as each closed (a screen's memory while
  // it runs, a live screen's frames in flight, is none of it): judged now, with this screen in
  // front and the path that opened it.
  size_t opening = 0;
  if (auto grown = memory_.opened(vc.className(), heldBeforeAction_, &opening)) finding("memory", *grown);
  openScreens_.push_back({vc.weak_from_this(), vc.className(), opening, {}});
  noteEngines(openScreens_.back(), vc);
  noteContent(vc);
}

void Explorer::noteContent(ViewController& vc) {
  const std::string name = vc.className();
  const auto at = openingCauses_.find(name);
  const bool caused = at == openingCauses_.end() || at->second != causes_;
  openingCauses_[name] = causes_;
  const Shown shown = shownOf(vc);
  lastOpening_ = {vc.weak_from_this(), name, shown, causes_};
  if (auto grown = content_.opened(name, shown, caused)) finding("content", *grown);
}

void Explorer::noteContentAlone() {
  auto vc = lastOpening_.screen.lock();
  if (!vc || vc.get() != frontScreen() || causes_ != lastOpening_.causes) return;
  if (const Shown now = shownOf(*vc); !(now == lastOpening_.shown)) {
    content_.changedAlone(lastOpening_.name, lastOpening_.shown, now);
    lastOpening_.shown = now;
  }
}

}  // namespace explore
