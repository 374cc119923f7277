/*
 * Builds the chat input bar, which rides the keyboard as the text field's accessory only while the
 * field is edited. Its emoticon keyboard is built on first use from the parser's emoticon map and
 * swapped in as the field's input view by the face button. Emoticon codes go in and out whole:
 * face keys append a code only if it fits the limit, while the delete key and a backspace on a
 * code's closing ']' both remove the whole code. Both send buttons and the Return key dismiss the
 * keyboard and hand the text to the delegate, whose callback clears the field.
 */
#include "danmaku/overlays/zv_dm_input_bar.h"

#include <algorithm>
#include <cmath>

#include "danmaku/core/danmu_manager.h"
#include "danmaku/richtext/zv_frame_parser.h"
#include "foundation/ui/zv_color.h"
#include "foundation/ui/zv_image.h"
#include "platform/ui/image.h"
#include "platform/ui/screen.h"
#include "platform/ui/window.h"

using platform::ui::Button;
using platform::ui::Color;
using platform::ui::Control;
using platform::ui::Image;
using platform::ui::Rect;
using platform::ui::View;
namespace control_state = platform::ui::control_state;

namespace {
// The most characters the line takes, typed, pasted or by emoticon keys: whatever they are, the
// whole line fits what the danmaku link sends (four bytes a character at most).
constexpr size_t kMaxCharacters = ZVDanmuManager::kChatLimitBytes / 4;

// True only when the text is exactly one code of the emoticon map.
bool isMapCode(const std::string& text) {
  const auto& map = ZVFrameParser::emoticonMap();
  return map.find(text) != map.end();
}
// The last `count` characters of the text, when it has that many.
std::string lastCharacters(const std::string& text, size_t count) {
  // Counts characters the platform's way, not bytes; a text shorter than count gives an empty
  // result.
  size_t n = platform::ui::characterCount(text);
  if (n < count) return {};
  return platform::ui::substringCharacters(text, {n - count, count});
}
}  // namespace

std::shared_ptr<ZVDmInputBar> ZVDmInputBar::create() {
  // build calls shared_from_this, which cannot work inside the constructor, so the bar is built
  // only after make_shared.
  auto bar = std::make_shared<ZVDmInputBar>();
  bar->build();
  return bar;
}

ZVDmInputBar::ZVDmInputBar() = default;

void ZVDmInputBar::build() {
  auto screen = platform::ui::Screen::main().bounds();  // already in the interface's orientation
  double w = screen.width();
  // Placed just below the screen; as the field's accessory it moves with the keyboard.
  setFrame(Rect(0, screen.height(), w, kHeight));
  setBackgroundColor(Color::clear());

  auto backdrop = std::make_shared<View>(bounds());
  backdrop->setBackgroundColor(Color(0, 0, 0, 0.5));
  addSubview(backdrop);
  // The white box behind the field and the face button; w − 84 leaves room for the send button at
  // w − 72.
  auto inner = std::make_shared<View>(Rect(6, 6, w - 84, 30));
  inner->setBackgroundColor(Color::white());
  inner->setCornerRadius(6);
  inner->setClipsToBounds(true);
  addSubview(inner);

  // Ends at 10 + w − 128 = w − 118, ten points before the face button at 6 + w − 114 = w − 108.
  textField = std::make_shared<platform::ui::TextField>(Rect(10, 6, w - 128, 30));
  textField->setIdentifier("textField");
  textField->setPlaceholder("请输入弹幕");
  textField->returnKeyType = platform::ui::ReturnKey::Send;
  // Caps typing and pasting; emoticon keys check the same limit in faceBtnClick.
  textField->maxLength = kMaxCharacters;
  textField->setDelegate(std::static_pointer_cast<ZVDmInputBar>(shared_from_this()));
  addSubview(textField);

  faceButton = std::make_shared<Button>(Rect(inner->bounds().width() - 30, 3, 24, 24));
  faceButton->setIdentifier("faceButton");
  faceButton->setImage(Image::named("btn_vdo_face"));
  faceButton->setImage(Image::named("btn_vdo_face_click"), control_state::Highlighted);
  faceButton->setImage(Image::named("btn_keyboard"), control_state::Selected);
  auto self = std::static_pointer_cast<ZVDmInputBar>(shared_from_this());
  faceButton->addTarget<ZVDmInputBar>(self, platform::ui::TouchUpInside,
                                      [](ZVDmInputBar& bar, Control&) { bar.faceInputBtnClick(); });
  inner->addSubview(faceButton);

  sendButton = std::make_shared<Button>(Rect(w - 72, 6, 66, 30));
  sendButton->setIdentifier("sendButton");
  sendButton->setCornerRadius(6);
  sendButton->setClipsToBounds(true);
  sendButton->titleLabel()->setFont(platform::ui::Font::system(14));
  sendButton->setTitle("发送");
  sendButton->setTitleColor(Color::white());
  zv::setBackgroundColor(*sendButton, zv::colorWithHexString("#208CF1"), control_state::Normal);
  zv::setBackgroundColor(*sendButton, zv::colorWithHexString("#1A70CE"), control_state::Highlighted);
  // Does what the Return key does.
  sendButton->addTarget<ZVDmInputBar>(self, platform::ui::TouchUpInside,
                                      [](ZVDmInputBar& bar, Control&) { bar.textFieldShouldReturn(*bar.textField); });
  addSubview(sendButton);
}

const platform::ui::ViewPtr& ZVDmInputBar::faceView() {
  // Built once, at the bar's width at that first call.
  if (!faceView_) {
    std::vector<std::string> keys;
    for (const auto& [code, name] : ZVFrameParser::emoticonMap()) keys.push_back(code);
    buildFaceView(std::move(keys), bounds().width());
  }
  return faceView_;
}

void ZVDmInputBar::buildFaceView(std::vector<std::string> keys, double w) {
  // Sorted so that key order, and the indexes used as tags, do not depend on the map's iteration
  // order.
  std::sort(keys.begin(), keys.end());
  faceKeys = std::move(keys);
  faceView_ = std::make_shared<View>(Rect(0, 0, w, kFaceHeight));
  faceView_->setBackgroundColor(Color::white());

  faceScroll = std::make_shared<platform::ui::ScrollView>(Rect(0, 10, w, 130));
  faceScroll->pagingEnabled = true;
  faceScroll->showsHorizontalScrollIndicator = false;
  faceScroll->showsVerticalScrollIndicator = false;
  faceScroll->setDelegate(std::static_pointer_cast<ZVDmInputBar>(shared_from_this()));
  int n = static_cast<int>(faceKeys.size());
  // Rounds up, so a remainder gets a page of its own.
  int pages = (n + kKeysPerPage - 1) / kKeysPerPage;
  faceScroll->setContentSize({pages * w, 130});
  // Six 35-point keys take 210 points and the rest splits into seven equal gaps; at w = 375 each
  // gap is about 23.6, so column c sits at 35c + 23.6(c + 1).
  double gap = (w - 210) / 7;
  auto self = std::static_pointer_cast<ZVDmInputBar>(shared_from_this());
  for (int page = 0; page < pages; ++page) {
    auto pageView = std::make_shared<View>(Rect(page * w, 0, w, 130));
    pageView->setTag(kPageTag);
    int first = page * kKeysPerPage, count = std::min(kKeysPerPage, n - first);
    // The codes fill slots 0 to count − 1 in rows of six, 48 points apart, and the delete key
    // takes slot count, right after the page's last code.
    for (int slot = 0; slot <= count; ++slot) {  // the slot after the last code: delete
      int r = slot / 6, c = slot % 6;
      auto key = std::make_shared<Button>(Rect(35 * c + gap * (c + 1), 48 * r, 35, 35));
      if (slot == count) {
        key->setTag(kDeleteTag);
        key->setImage(Image::named("emotion_del_normal"));
      } else {
        int index = first + slot;
        // The tag is the code's index into faceKeys, which faceBtnClick reads back.
        key->setTag(index);
        key->setImage(Image::named(ZVFrameParser::emoticonMap().count(faceKeys[static_cast<size_t>(index)])
                                       ? ZVFrameParser::emoticonMap().at(faceKeys[static_cast<size_t>(index)])
                                       : std::string()));
      }
      key->addTarget<ZVDmInputBar>(self, platform::ui::TouchUpInside,
                                   [](ZVDmInputBar& bar, Control& k) { bar.faceBtnClick(k); });
      pageView->addSubview(key);
    }
    faceScroll->addSubview(pageView);
  }
  faceView_->addSubview(faceScroll);

  // Kept in step with the scroll by scrollViewDidScroll.
  pageControl = std::make_shared<platform::ui::PageControl>(Rect((w - 120) / 2, 145, 120, 20));
  pageControl->numberOfPages = pages;
  pageControl->currentPage = 0;
  pageControl->pageIndicatorTintColor = zv::colorWithHexString("9c9b9b");
  pageControl->currentPageIndicatorTintColor = zv::colorWithHexString("474747");
  faceView_->addSubview(pageControl);

  // Bottom strip whose send button calls sendBtnClick.
  auto strip = std::make_shared<View>(Rect(0, 168, w, 42));
  strip->setBackgroundColor(Color::white());
  auto line = std::make_shared<View>(Rect(0, 0, w, 1));
  line->setBackgroundColor(zv::colorWithHexString("d3d3d3"));
  strip->addSubview(line);
  auto send = std::make_shared<Button>(Rect(w - 65, 5, 55, 32));
  send->setTitle("发送");
  send->titleLabel()->setFont(platform::ui::Font::system(12));
  send->setTitleColor(Color::white());
  zv::setBackgroundColor(*send, zv::colorWithHexString("ff7700"), control_state::Normal);
  zv::setBackgroundColor(*send, zv::colorWithHexString("ff5500"), control_state::Highlighted);
  send->setCornerRadius(6);
  send->setClipsToBounds(true);
  send->setTag(kFaceSendTag);
  send->addTarget<ZVDmInputBar>(self, platform::ui::TouchUpInside,
                                [](ZVDmInputBar& bar, Control&) { bar.sendBtnClick(); });
  strip->addSubview(send);
  faceView_->addSubview(strip);
}

void ZVDmInputBar::showUp() {
  auto d = delegate.lock();
  // Without a delegate, host view or window, the bar is only taken off its superview.
  View* host = d ? d->inputBarHostView() : nullptr;
  platform::ui::Window* window = host ? host->window() : nullptr;
  removeFromSuperview();
  if (window) window->addSubview(shared_from_this());
  if (platform::ui::Device::current().systemVersionNumber() < 8.0) {
    textField->becomeFirstResponder();
    becomeFirstResponder();
  }
  textField->becomeFirstResponder();
}

void ZVDmInputBar::dismiss() {
  textField->resignFirstResponder();
  resignFirstResponder();
}

// The field holds its accessory strongly and the bar holds the field, so the bar rides the
// keyboard only while the field is edited; otherwise neither could ever go.
bool ZVDmInputBar::textFieldShouldBeginEditing(platform::ui::TextField& field) {
  field.inputAccessoryView = shared_from_this();
  return true;
}

void ZVDmInputBar::textFieldDidEndEditing(platform::ui::TextField& field) { field.inputAccessoryView = nullptr; }

bool ZVDmInputBar::isInputing() const { return textField->isFirstResponder(); }

void ZVDmInputBar::faceInputBtnClick() {
  // Selected means the face keyboard is the field's input view.
  faceButton->setSelected(!faceButton->isSelected());
  textField->inputView = faceButton->isSelected() ? faceView() : nullptr;
  // Resigning, reloading and becoming first responder again makes the field show the new input
  // view.
  textField->resignFirstResponder();
  textField->reloadInputViews();
  textField->becomeFirstResponder();
}

void ZVDmInputBar::faceBtnClick(Control& key) {
  std::string text = textField->text();
  if (key.tag() == kDeleteTag) {
    // Deleting from an empty field does nothing.
    if (text.empty()) return;
    std::string tail = lastCharacters(text, kCodeLength);
    size_t n = platform::ui::characterCount(text);
    // If the last kCodeLength characters form a code, the whole code goes; otherwise, including
    // texts shorter than a code, only the last character goes.
    if (!tail.empty() && tail.back() == ']' && isMapCode(tail))
      text = platform::ui::replaceCharacters(text, {n - kCodeLength, kCodeLength}, "");
    else
      text = platform::ui::replaceCharacters(text, {n - 1, 1}, "");  // the last whole character
  } else if (key.tag() >= 0 && static_cast<size_t>(key.tag()) < faceKeys.size()) {
    const std::string& code = faceKeys[static_cast<size_t>(key.tag())];
    // A code goes in whole or not at all: half of one would be sent as plain text.
    if (platform::ui::characterCount(text) + platform::ui::characterCount(code) > kMaxCharacters) {
      textField->tellLimitReached();
      return;
    }
    text += code;
  }
  textField->setText(text);
}

void ZVDmInputBar::sendBtnClick() { textFieldShouldReturn(*textField); }

bool ZVDmInputBar::textFieldShouldReturn(platform::ui::TextField&) {
  // Dismisses before anything else, even when the text is empty.
  dismiss();
  std::string text = textField->text();
  std::weak_ptr<platform::ui::TextField> field = textField;
  if (auto d = delegate.lock())
    d->dmDidSend(text, [field](bool) {
      if (auto f = field.lock()) f->setText("");
    });
  return true;
}

bool ZVDmInputBar::textFieldShouldChange(platform::ui::TextField& field, platform::ui::TextRange range,
                                         const std::string& replacement) {
  // Only a one-character deletion with room for a whole code before it can remove a code; any
  // other edit goes through as typed.
  if (!replacement.empty() || range.length != 1 || range.location < kCodeLength - 1) return true;
  const std::string& text = field.text();
  if (platform::ui::substringCharacters(text, range) != "]") return true;
  // The code would run from here to the deleted ']' inclusive.
  size_t start = range.location + 1 - kCodeLength;
  if (!isMapCode(platform::ui::substringCharacters(text, {start, kCodeLength}))) return true;
  // Removes the whole code itself and refuses the original one-character deletion.
  field.setText(platform::ui::replaceCharacters(text, {start, kCodeLength}, ""));
  return false;
}

void ZVDmInputBar::scrollViewDidScroll(platform::ui::ScrollView& scroll) {
  // The page changes only when the offset is a whole multiple of the width, that is, at rest on a
  // page: 750 over 375 is page 2. A zero width is ignored.
  auto offset = static_cast<int64_t>(scroll.contentOffset().x);
  auto width = static_cast<int64_t>(scroll.bounds().width());
  if (width <= 0 || offset % width != 0 || pageControl->currentPage == offset / width) return;
  pageControl->currentPage = static_cast<int>(offset / width);
  pageControl->setNeedsDisplay();
}
