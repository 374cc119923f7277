/*
 * Shows the room held in the session store as four form rows and lets the user change it. Title
 * and notice push the text editor, which reports back through the delegate call. The category row
 * pushes the category picker, whose callback writes the picked ids and names into the session's
 * room model. Labels are filled from the session room on load and on every reappearance, and the
 * notice is also fetched from the server once at load. Rows are tagged in loadView and wired to
 * their actions in viewDidLoad.
 */
#include "setup/zv_apply_room_info_view_controller.h"

#include "foundation/api/api_service.h"
#include "foundation/api/session_store.h"
#include "foundation/strings/zv_received_text.h"
#include "foundation/ui/received_label.h"
#include "foundation/ui/zv_color.h"
#include "platform/ui/navigation_controller.h"
#include "setup/setup_form.h"
#include "setup/setup_request.h"
#include "setup/zv_set_live_category_view_controller.h"

using namespace platform::ui;

namespace {

// A missing id is passed on as an empty string.
std::string orEmpty(const std::optional<std::string>& text) { return text.value_or(""); }

}  // namespace

zv::received::Text ZvApplyRoomInfoViewController::categoryText(const zv::received::Text& second,
                                                              const zv::received::Text& third) {
  return zv::received::joined(second, "-", third);
}

void ZvApplyRoomInfoViewController::loadView() {
  ViewController::loadView();
  View& root = *view();
  const double width = root.bounds().width();
  // Only the id row opens nothing, so it has no arrow and its value runs further to the right.
  labelRoomId = zvsetup::addFormRow(root, 15, 48, "房间号", zvsetup::RowOpens::Nothing).value;
  // Rows step by 49 points: each is 48 high, with a one-point gap that shows the grey background
  // between them.
  auto name = zvsetup::addFormRow(root, 64, 48, "房间标题");
  labelRoomName = name.value;
  auto note = zvsetup::addFormRow(root, 113, 48, "房间公告");
  labelRoomNote = note.value;
  auto type = zvsetup::addFormRow(root, 162, 48, "直播分类");
  labelRoomType = type.value;
  // The last row ends at 162 + 48 = 210, so the button at 240 leaves a 30-point gap.
  btnOK = std::make_shared<Button>(Rect(15, 240, width - 30, 44));
  btnOK->setTitle("确定");
  btnOK->setTitleColor(Color::white());
  btnOK->setAutoresizingMask(autoresizing::FlexibleWidth);
  root.addSubview(btnOK);

  // The rows are owned by the view; their actions go to the screen once it exists.
  name.button->setTag(1);
  note.button->setTag(2);
  type.button->setTag(3);
}

void ZvApplyRoomInfoViewController::viewDidLoad() {
  ZVBaseViewController::viewDidLoad();
  setTitle("直播设置");
  view()->setBackgroundColor(zv::colorWithHexString("eeeeee"));
  zvsetup::styleSubmitButton(*btnOK, 4);
  // selfAs gives the shared pointer that the targets hold; the view is loaded by now, so
  // viewWithTag can find the tagged rows.
  auto self = selfAs<ZvApplyRoomInfoViewController>();
  using Self = ZvApplyRoomInfoViewController;
  auto bind = [&](int64_t tag, void (Self::*action)()) {
    // A tag that finds no button leaves that row without an action.
    if (auto* row = dynamic_cast<Button*>(view()->viewWithTag(tag))) {
      row->addTarget<Self>(self, TouchUpInside, [action](Self& s, Control&) { (s.*action)(); });
    }
  };
  bind(1, &Self::onBtnRoomTitle);
  bind(2, &Self::onBtnRoomNote);
  bind(3, &Self::onBtnRoomType);
  btnOK->addTarget<Self>(self, TouchUpInside, [](Self& s, Control&) { s.onBtnOK(); });

  // The labels show the stored room at once; the request below then replaces only the notice with
  // the server's text.
  fillRoomLabels();
  ZVAPIService::getRoomShowDetails(
      zvsetup::answerTo<Self>(self, [](Self& s, const ZVAPIData& data) {
        zv::setReceivedText(*s.labelRoomNote, zv::received::decoded(data.string(), zv::received::Field::Broadcast));
      }));
}

void ZvApplyRoomInfoViewController::viewWillAppear(bool animated) {
  ZVBaseViewController::viewWillAppear(animated);
  // Reloads from the session store so that values changed by a pushed screen show on return.
  fillRoomLabels();
}

void ZvApplyRoomInfoViewController::fillRoomLabels() {
  auto room = ZVSessionStore::sharedInstance().zvRoomModel();
  if (!room) return;
  using zv::received::Field;
  zv::setReceivedText(*labelRoomId, zvShown(room->room_id, Field::Name));
  zv::setReceivedText(*labelRoomName, zvShown(room->room_name));
  zv::setReceivedText(*labelRoomType, categoryText(zvShown(room->game_name), zvShown(room->child_name)));
}

void ZvApplyRoomInfoViewController::openEditor(uint64_t type) {
  auto editor = std::make_shared<ZVRoomTextEditViewController>();
  editor->textType = type;
  // The editor reports its text through this delegate; textType tells finishWithText which label
  // to set.
  editor->delegate = selfAs<ZvApplyRoomInfoViewController>();
  // Without a navigation controller nothing is pushed and the editor is dropped.
  if (auto* nav = navigationController()) nav->pushViewController(editor, true);
}

void ZvApplyRoomInfoViewController::onBtnRoomTitle() { openEditor(0); }

void ZvApplyRoomInfoViewController::onBtnRoomNote() { openEditor(1); }

void ZvApplyRoomInfoViewController::ZVRoomTextEditViewController_finishWithText(ZVRoomTextEditViewController& editor,
                                                                               const zv::received::Text& text) {
  // Type 0 is the title; any other value goes to the notice label.
  zv::setReceivedText(*(editor.textType == 0 ? labelRoomName : labelRoomNote), text);
}

void ZvApplyRoomInfoViewController::onBtnRoomType() {
  auto room = ZVSessionStore::sharedInstance().zvRoomModel();
  // Without a room on record there are no current values to start from, so the picker is not
  // opened.
  if (!room) return;
  std::weak_ptr<ZvApplyRoomInfoViewController> weak = selfAs<ZvApplyRoomInfoViewController>();
  // The picker starts on the room's current second and third category; its first argument is true
  // here and false on the apply screen.
  auto picker = std::make_shared<ZVSetLiveCategoryViewController>(
      true, orEmpty(room->cate_id), zvShown(room->game_name).str(), orEmpty(room->child_id),
      zvShown(room->child_name).str(),
      [weak](const std::string& secondId, const zv::received::Text& secondName, const std::string& thirdId,
             const zv::received::Text& thirdName) {
        // The room holds the names as shown, like those of its answer; the ids as sent.
        if (auto current = ZVSessionStore::sharedInstance().zvRoomModel()) {
          // The session's room is read again when the callback runs, so the change reaches the
          // room model that is current then, not only the one read above.
          current->cate_id = secondId;
          current->game_name = secondName;
          current->child_id = thirdId;
          current->child_name = thirdName;
        }
        // The label is updated even when the session no longer holds a room, as long as this
        // screen still exists.
        if (auto s = weak.lock()) zv::setReceivedText(*s->labelRoomType, categoryText(secondName, thirdName));
      });
  if (auto* nav = navigationController()) nav->pushViewController(picker, true);
}

void ZvApplyRoomInfoViewController::onBtnOK() { popBack(); }
