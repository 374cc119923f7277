/*
 * Drives the room title or notice editor. layoutForm builds the views in loadView. viewDidLoad
 * then sets texts by textType, wires the button, text delegate, background tap and keyboard
 * observers, starts read-only and loads the current text: the title with its review state, or the
 * notice. placeForm is the one place that sets vertical positions, and it runs again on each
 * keyboard show or hide. The first button tap only enters editing; the next decodes, bounds and
 * submits the text, and a successful answer returns the editor to read-only.
 */
#include "setup/zv_room_text_edit_view_controller.h"

#include <algorithm>
#include <cstdio>

#include "foundation/api/api_service.h"
#include "foundation/api/session_store.h"
#include "foundation/ui/progress.h"
#include "foundation/ui/zv_color.h"
#include "foundation/ui/zv_toast.h"
#include "platform/store/notification_center.h"
#include "platform/ui/control.h"
#include "platform/ui/keyboard.h"
#include "setup/setup_form.h"
#include "setup/setup_request.h"

using namespace platform::ui;
using platform::Json;

namespace {

Color hex(const char* c) { return zv::colorWithHexString(c); }

constexpr const char* kTitleNote =
    "说明:\n\t好的直播标题更加吸引人气，您提交的房间名将通过快速审核，将会有1～2分钟延迟";
constexpr const char* kNoticeNote =
    "说明:\n\t您可以填写直播公告作为直播间的说明，比如直播时间，预告等；或者留下自己的微博和粉丝群号";

std::string twoLines(const std::string& first, const std::string& second) { return first + "\n\n" + second; }

// Replaces only the first "%@", and a pattern without one comes back unchanged:
// filled("*新标题(%@)待审核", "abc") gives "*新标题(abc)待审核".
std::string filled(const char* pattern, const std::string& value) {
  std::string out = pattern;
  auto at = out.find("%@");
  if (at != std::string::npos) out.replace(at, 2, value);
  return out;
}

std::string member(const Json& object, const char* key) { return platform::stringValue(platform::member(object, key)); }

// A title or notice of the platform's, as every screen shows it.
zv::received::Text roomText(const std::string& text) {
  return zv::received::decoded(text, zv::received::Field::Broadcast);
}

// The warning and note labels are created with y and height 0 because placeForm gives them their
// real frames; zero lines lets the text wrap to the frame.
std::shared_ptr<Label> noteLabel(Rect frame, const char* color) {
  auto l = std::make_shared<Label>(frame);
  l->setFont(Font::system(13));
  l->setTextColor(hex(color));
  l->setNumberOfLines(0);
  l->setAutoresizingMask(autoresizing::FlexibleWidth);
  return l;
}

}  // namespace

// Counts by the UTF-8 lead byte only: a 1-, 2- or 3-byte sequence is one UTF-16 unit, and a 4-byte
// one is a surrogate pair of two. For example, "ab" plus one 3-byte CJK character plus one 4-byte
// emoji gives 1+1+1+2 = 5 units, just enough for the title minimum.
size_t ZVRoomTextEditViewController::utf16Length(const std::string& text) {
  size_t units = 0;
  for (size_t i = 0; i < text.size();) {
    auto lead = static_cast<unsigned char>(text[i]);
    size_t len = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    units += len == 4 ? 2 : 1;
    i += len;
  }
  return units;
}

void ZVRoomTextEditViewController::loadView() {
  // The base view must exist before layoutForm reads its bounds for the widths.
  ViewController::loadView();
  layoutForm();
}

// The form top to bottom: heading, input, review warning, note, button; a tap on the
// background closes the keyboard.
void ZVRoomTextEditViewController::layoutForm() {
  View& root = *view();
  root.setBackgroundColor(hex("eeeeee"));
  const double width = root.bounds().width();
  const double margin = 15;
  const double inner = width - 2 * margin;

  labelHeader = std::make_shared<Label>(Rect(margin, 15, inner, 20));
  labelHeader->setFont(Font::system(15));
  labelHeader->setTextColor(hex("333333"));
  labelHeader->setAutoresizingMask(autoresizing::FlexibleWidth);
  root.addSubview(labelHeader);

  // Starts at the title's 80; for a notice, viewDidLoad raises it to kNoticeInputHeight before
  // placeForm reads it.
  inputHeightConstraint = 80;
  tvInput = std::make_shared<PlaceholderTextView>(Rect(margin, 45, inner, inputHeightConstraint));
  tvInput->setFont(Font::system(15));
  tvInput->setBackgroundColor(Color::white());
  tvInput->setCornerRadius(4);
  tvInput->setAutoresizingMask(autoresizing::FlexibleWidth);
  // Return ends the editing here (no line breaks), so the key says so.
  tvInput->returnKeyType = ReturnKey::Done;
  root.addSubview(tvInput);

  labelWarning = noteLabel(Rect(margin, 0, inner, 0), "ec6941");
  root.addSubview(labelWarning);
  labelNote = noteLabel(Rect(margin, 0, inner, 0), "999999");
  root.addSubview(labelNote);

  btnOK = std::make_shared<Button>(Rect(margin, 0, inner, 44));
  btnOK->setTitleColor(Color::white());
  btnOK->setAutoresizingMask(autoresizing::FlexibleWidth);
  root.addSubview(btnOK);
}

void ZVRoomTextEditViewController::viewDidLoad() {
  ZVBaseViewController::viewDidLoad();
  auto self = selfAs<ZVRoomTextEditViewController>();

  zvsetup::styleSubmitButton(*btnOK, 6);
  btnOK->addTarget<ZVRoomTextEditViewController>(self, TouchUpInside,
                                                 [](ZVRoomTextEditViewController& s, Control&) { s.onBtnOK(); });

  tvInput->setDelegate(std::static_pointer_cast<TextViewDelegate>(self));
  tap_ = zvsetup::addBackgroundTap(self);

  // textType 0 is the title, and any other value, not only 1, takes the notice branch.
  if (textType == 0) {
    setTitle("房间标题");
    labelHeader->setText("房间标题:");
    labelWarning->setText(kTitleWarning);
    labelNote->setText(kTitleNote);
  } else {
    setTitle("房间公告");
    labelHeader->setText("房间公告:");
    labelWarning->setText("");
    labelNote->setText(kNoticeNote);
    tvInput->setPlaceholderFont(Font::system(14));
    tvInput->setPlaceholderColor(hex("999999"));
    // Set before the load, so a failed load still shows what to type.
    tvInput->setPlaceholder("请输入房间公告");
    inputHeightConstraint = kNoticeInputHeight;
  }
  placeForm();
  // The keyboard would cover the button of the tall notice input: the input gives way.
  std::weak_ptr<ZVRoomTextEditViewController> weak = self;
  auto& center = platform::NotificationCenter::defaultCenter();
  // Hide also reruns placeForm, which then finds no keyboard and restores the full
  // inputHeightConstraint; the weak capture keeps the observers from holding the controller.
  for (const char* name : {kKeyboardWillShowNotification, kKeyboardWillHideNotification}) {
    center.addObserver(std::static_pointer_cast<ViewController>(self), name, [weak](const platform::Notification&) {
      if (auto s = weak.lock()) s->placeForm();
    });
  }

  // Read-only before the load, so the button reads 修改 and no keyboard covers the form while the
  // text arrives.
  setEdit(false);
  if (textType == 0) {
    loadTitleReview();
  } else {
    loadNotice();
  }
}

// Warning and note follow the input, whatever its height; while the keyboard is up the input is
// shortened (down to kMinimumInputHeight) so that the button stays above the keyboard.
void ZVRoomTextEditViewController::placeForm() {
  Rect input = tvInput->frame();
  input.size.height = inputHeightConstraint;
  const double warning = textType == 0 ? 72 : 0;
  // The button's bottom as the lines below will place it: input bottom, 10, warning, 10, note 60,
  // 20, button height.
  const double buttonBottom = input.maxY() + 10 + warning + 10 + 60 + 20 + btnOK->frame().height();
  if (Keyboard::shared().isVisible()) {
    const double keyboardTop = view()->convertPointFrom({0, Keyboard::shared().frame().minY()}, nullptr).y;
    const double over = buttonBottom + 10 - keyboardTop;
    // Notice example: the input at y 45 and height 220 ends at 265, so buttonBottom =
    // 265+10+0+10+60+20+44 = 409. With the keyboard top at 300, over = 119 and the height becomes
    // max(80, 101) = 101. A title at height 80 can never shrink.
    if (over > 0) input.size.height = std::max(kMinimumInputHeight, input.height() - over);
  }
  tvInput->setFrame(input);
  double y = input.maxY() + 10;
  // Both labels take the warning's width, which layoutForm set and FlexibleWidth keeps.
  const double inner = labelWarning->frame().width();
  labelWarning->setFrame(Rect(input.minX(), y, inner, warning));
  y = labelWarning->frame().maxY() + 10;
  labelNote->setFrame(Rect(input.minX(), y, inner, 60));
  Rect button = btnOK->frame();
  button.origin.y = labelNote->frame().maxY() + 20;
  btnOK->setFrame(button);
}

void ZVRoomTextEditViewController::setEdit(bool edit) {
  edit_ = edit;
  tvInput->editable = edit;
  tvInput->setTextColor(hex(edit ? "333333" : "999999"));
  btnOK->setTitle(edit ? "提交" : "修改");
  if (edit) {
    // Taken from the current text, so text already over the bound gives no toast until it drops
    // below the bound and passes it again.
    overBound_ = passesBound();
    tvInput->becomeFirstResponder();
  } else {
    tvInput->resignFirstResponder();
  }
}

// Shows the session's stored title at once, then asks for its review state. The answer changes
// nothing unless it succeeded, is an object and has "on" equal to 1.
void ZVRoomTextEditViewController::loadTitleReview() {
  auto room = ZVSessionStore::sharedInstance().zvRoomModel();
  tvInput->setText(room ? zvShown(room->room_name).str() : std::string());
  zv::showProgress(*view(), true);
  std::weak_ptr<ZVRoomTextEditViewController> weak = selfAs<ZVRoomTextEditViewController>();
  ZVAPIService::getVerifyRoomName([weak](bool ok, const std::string&, const ZVAPIData& data) {
    auto s = weak.lock();
    if (!s) return;
    zv::showProgress(*s->view(), false);
    const Json* payload = data.json();
    if (!ok || !payload || !payload->is_object()) return;
    if (platform::intValue(platform::member(*payload, "on")) != 1) return;
    const std::string newName = roomText(member(*payload, "new_name")).str();
    // Status 2 and 1 add a line naming the new title under kTitleWarning. Status 0 restores
    // old_name into the session's room and the input. Other values keep the warning viewDidLoad
    // set.
    switch (platform::intValue(platform::member(*payload, "status"))) {
      case 2:
        s->labelWarning->setText(twoLines(kTitleWarning, filled("*新标题(%@)未通过审核", newName)));
        break;
      case 1:
        s->labelWarning->setText(twoLines(kTitleWarning, filled("*新标题(%@)待审核", newName)));
        break;
      case 0: {
        const zv::received::Text oldName = roomText(member(*payload, "old_name"));
        s->labelWarning->setText(kTitleWarning);
        if (auto room = ZVSessionStore::sharedInstance().zvRoomModel()) room->room_name = oldName;
        s->tvInput->setText(oldName.str());
        break;
      }
      default:
        break;
    }
  });
}

// Unlike the title, this load shows no progress; the decoded data string replaces the input text.
void ZVRoomTextEditViewController::loadNotice() {
  ZVAPIService::getRoomShowDetails(zvsetup::answerTo<ZVRoomTextEditViewController>(
      selfAs<ZVRoomTextEditViewController>(), [](ZVRoomTextEditViewController& s, const ZVAPIData& data) {
        s.tvInput->setText(roomText(data.string()).str());
      }));
}

// In read-only mode a tap only switches to editing. In edit mode it closes the keyboard, decodes,
// bounds and submits.
void ZVRoomTextEditViewController::onBtnOK() {
  if (!edit_) {
    setEdit(true);
    return;
  }
  view()->endEditing(true);
  // The streamer's words are sent as every screen will show them: decoded, on one line.
  bool cut = false;
  const zv::received::Text text = zv::received::decoded(tvInput->text(), zv::received::Field::Broadcast, &cut);
  if (cut) {
    // Nothing typed is lost: the input keeps it for the streamer to shorten.
    toast(textType == 0 ? kLengthError : kNoticeLengthError);
    return;
  }
  tvInput->setText(text.str());
  if (textType == 0) {
    // Both ends are allowed: 4 or 21 units are refused, and the editor stays in edit mode with the
    // text kept.
    const size_t units = utf16Length(text.str());
    if (units < 5 || units > kTitleMaxUnits) {
      toast(kLengthError);
      return;
    }
    submitTitle(text);
  } else {
    submitNotice(text);
  }
}

// A success with "on" equal to 1 means the title went to review, so the warning names it and the
// session room is left as it was. Any other success stores the title and tells the delegate.
void ZVRoomTextEditViewController::submitTitle(const zv::received::Text& title) {
  zv::showProgress(*view(), true);
  std::weak_ptr<ZVRoomTextEditViewController> weak = selfAs<ZVRoomTextEditViewController>();
  ZVAPIService::setNewRoomName(title.str(), [weak, title](bool ok, const std::string& msg, const ZVAPIData& data) {
    auto s = weak.lock();
    if (!s) return;
    zv::showProgress(*s->view(), false);
    if (!ok) {
      // The platform puts its reason into the failed result's data; when it does not, the
      // request's own message is all there is to show.
      std::string reason;
      if (auto result = data.result()) {
        if (const Json* inner = result->data.json(); inner && inner->is_object())
          reason = platformReason(member(*inner, "msg"));
      }
      s->toast(reason.empty() ? msg : reason);
      return;
    }
    const Json* payload = data.json();
    // A success without an object body returns to read-only with no toast and no delegate call.
    if (!payload || !payload->is_object()) {
      s->setEdit(false);
      return;
    }
    s->toast(platformReason(member(*payload, "msg")));
    if (platform::intValue(platform::member(*payload, "on")) == 1) {
      s->labelWarning->setText(twoLines(kTitleWarning, filled("*新标题(%@)待审核", title.str())));
    } else {
      if (auto room = ZVSessionStore::sharedInstance().zvRoomModel()) room->room_name = title;
      s->tellDelegate(title);
    }
    s->setEdit(false);
  });
}

void ZVRoomTextEditViewController::submitNotice(const zv::received::Text& notice) {
  ZVAPIService::updateRoomShowDetails(
      notice.str(), zvsetup::answerTo<ZVRoomTextEditViewController>(
                  selfAs<ZVRoomTextEditViewController>(), [notice](ZVRoomTextEditViewController& s, const ZVAPIData& data) {
                    s.toast(platformReason(data.string()));
                    s.tellDelegate(notice);
                    s.setEdit(false);
                  }));
}

// The weak delegate may have expired, or may not adopt the protocol; either way nobody is told.
void ZVRoomTextEditViewController::tellDelegate(const zv::received::Text& text) {
  auto target = delegate.lock();
  if (auto* answering = dynamic_cast<ZVRoomTextEditViewControllerDelegate*>(target.get())) {
    answering->ZVRoomTextEditViewController_finishWithText(*this, text);
  }
}

void ZVRoomTextEditViewController::toast(const std::string& text) { zv::showTextHUD(*view(), text); }

void ZVRoomTextEditViewController::onTap(GestureRecognizer&) { tvInput->resignFirstResponder(); }

// A lone newline, as Return sends it, closes the keyboard and is dropped. Other text, even pasted
// lines, passes through.
bool ZVRoomTextEditViewController::textViewShouldChange(TextView& textView, TextRange, const std::string& text) {
  if (text == "\n") {
    textView.resignFirstResponder();
    return false;
  }
  return true;
}

// The title's 5-unit minimum is no part of this bound; only onBtnOK checks it.
bool ZVRoomTextEditViewController::passesBound() const {
  bool cut = false;
  const zv::received::Text text = zv::received::decoded(tvInput->text(), zv::received::Field::Broadcast, &cut);
  return cut || (textType == 0 && utf16Length(text.str()) > kTitleMaxUnits);
}

std::string ZVRoomTextEditViewController::boundText() const {
  return textType == 0 ? "标题最多 " + std::to_string(kTitleMaxUnits) + " 字"
                       : "公告最多 " + std::to_string(zv::received::limit(zv::received::Field::Broadcast)) + " 字";
}

// Typing the 21st title unit toasts and the 22nd does not. Deleting back to 20 clears overBound_,
// so the next 21st toasts again.
void ZVRoomTextEditViewController::textViewDidChange(TextView&) {
  const bool over = passesBound();
  // Once as it passes, not at every key beyond.
  if (over && !overBound_) ZVToast::showWithText(boundText(), 1.5);
  overBound_ = over;
}

bool ZVRoomTextEditViewController::gestureShouldReceiveTouch(GestureRecognizer&, const Touch& touch) {
  return zvsetup::touchOutsideControls(touch);
}
