// The danmaku input bar: its frames, the emoticon keyboard's pages, both delete paths and
// sending through the delegate.
#include <gtest/gtest.h>

#include "danmaku/core/danmu_manager.h"
#include "danmaku/overlays/zv_dm_input_bar.h"
#include "danmaku/richtext/zv_frame_parser.h"
#include "platform/base/settings.h"
#include "platform/store/notification_center.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/application.h"
#include "platform/ui/label.h"
#include "platform/ui/screen.h"
#include "tests/support/ui/ui_harness.h"

namespace {

using platform::ui::Button;
using platform::ui::Rect;
using platform::ui::View;

// Fake delegate that records every text the bar sends and keeps the latest completion, so each
// test decides when a send finishes. Its view is the one the bar is handed as its host view.
class Host : public ZVDmInputBarDelegate {
 public:
  explicit Host(std::shared_ptr<View> view) : view(std::move(view)) {}
  void dmDidSend(const std::string& text, std::function<void(bool)> completion) override {
    sent.push_back(text);
    // Only the newest completion is kept. A send that arrives before the previous one is answered
    // replaces it.
    pending = std::move(completion);
  }
  View* inputBarHostView() override { return view.get(); }
  std::shared_ptr<View> view;
  std::vector<std::string> sent;
  std::function<void(bool)> pending;
};

// Collects the face scroll view's direct subviews tagged kPageTag, in subview order. Any other
// subview the scroll view holds is skipped, so indexes here count pages only.
std::vector<View*> pages(ZVDmInputBar& bar) {
  std::vector<View*> out;
  for (auto& v : bar.faceScroll->subviews())
    if (v->tag() == ZVDmInputBar::kPageTag) out.push_back(v.get());
  return out;
}

// The emoticon map must not be empty, because begin() of an empty map cannot be dereferenced.
std::string firstCode() { return ZVFrameParser::emoticonMap().begin()->first; }

class DmInputBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // 375 by 667 points is the portrait screen that the frame numbers in these tests are built
    // from.
    root = std::make_shared<View>(Rect(0, 0, 375, 667));
    ui.window()->addSubview(root);
    host = std::make_shared<Host>(root);
    bar = ZVDmInputBar::create();
    bar->delegate = host;
  }
  // The screen ends editing when it goes.
  void TearDown() override { bar->dismiss(); }
  // Members are destroyed in reverse order, so the harness and its window outlive bar, host and
  // root.
  testsupport::UiHarness ui;
  std::shared_ptr<View> root;
  std::shared_ptr<Host> host;
  std::shared_ptr<ZVDmInputBar> bar;
};

TEST_F(DmInputBarTest, BarFramesBelowTheScreen) {
  // Before showUp the bar waits just below the screen at y 667, full width and 42 tall. The field
  // is 375 - 128 = 247 wide.
  EXPECT_EQ(bar->frame(), Rect(0, 667, 375, 42));
  EXPECT_EQ(bar->textField->frame(), Rect(10, 6, 375 - 128, 30));
  EXPECT_EQ(bar->textField->placeholder(), "请输入弹幕");
  EXPECT_EQ(bar->textField->returnKeyType, platform::ui::ReturnKey::Send);
  // The field's accessory view is the bar only while it is shown. dismiss detaches it again.
  bar->showUp();
  EXPECT_EQ(bar->textField->inputAccessoryView.get(), bar.get());
  bar->dismiss();
  EXPECT_EQ(bar->textField->inputAccessoryView, nullptr);
  // The send button starts at 375 - 72 = 303 and is 66 wide, so it ends 6 points from the right
  // edge. The face button starts at 375 - 84 - 30 = 261.
  EXPECT_EQ(bar->sendButton->frame(), Rect(375 - 72, 6, 66, 30));
  EXPECT_EQ(bar->sendButton->titleLabel()->text(), "发送");
  EXPECT_EQ(bar->faceButton->frame(), Rect(375 - 84 - 30, 3, 24, 24));
}

// In landscape the screen's sides swap: the bar spans the long side and waits below the short one.
TEST_F(DmInputBarTest, LandscapeBarSpansTheLongSide) {
  platform::ui::Application::shared().setStatusBarOrientation(platform::ui::Orientation::LandscapeRight);
  ASSERT_EQ(platform::ui::Screen::main().bounds().size, (platform::ui::Size{667, 375}));
  // A new bar is created after the rotation so that its frames are computed from the 667 by 375
  // landscape bounds.
  auto wide = ZVDmInputBar::create();
  wide->delegate = host;
  EXPECT_EQ(wide->frame(), Rect(0, 375, 667, 42));
  EXPECT_EQ(wide->textField->frame(), Rect(10, 6, 667 - 128, 30));
  EXPECT_EQ(wide->sendButton->frame(), Rect(667 - 72, 6, 66, 30));
  EXPECT_EQ(wide->faceButton->frame(), Rect(667 - 84 - 30, 3, 24, 24));
  EXPECT_EQ(wide->faceView()->frame().width(), 667);
  wide->showUp();
  EXPECT_TRUE(wide->isInputing());
  EXPECT_EQ(wide->frame().width(), 667);
  // The keyboard frame includes the accessory, so the bar fills its top 42 points and its bottom
  // edge is the keyboard's y plus 42.
  EXPECT_EQ(wide->frame().maxY(), platform::ui::Keyboard::shared().frame().y() + 42);
  wide->dismiss();
}

// Before system 8.0 the field and then the bar take the focus first; the field ends with it.
TEST_F(DmInputBarTest, OldSystemsFocusTheFieldThenTheBarFirst) {
  // Each case pairs a system version with the keyboard show and hide notifications that one showUp
  // must post.
  struct Case {
    const char* version;
    std::vector<std::string> keyboard;
  };
  const Case cases[] = {
      {"9.3", {"show"}},
      {"8.0", {"show"}},
      {"7.1", {"show", "hide", "show"}},
  };
  // The observers are registered under this token for the rest of the test. Their lambdas write
  // into the local events vector.
  auto owner = std::make_shared<int>(0);
  std::vector<std::string> events;
  auto& nc = platform::NotificationCenter::defaultCenter();
  nc.addObserver(owner, platform::ui::kKeyboardDidShowNotification,
                 [&events](const platform::Notification&) { events.push_back("show"); });
  nc.addObserver(owner, platform::ui::kKeyboardDidHideNotification,
                 [&events](const platform::Notification&) { events.push_back("hide"); });
  for (const auto& c : cases) {
    // Sets the system version the bar reads for this case. Only 7.1 gets the extra hide and show.
    platform::Settings::patchForTests({{"app", {{"system_version", c.version}}}});
    events.clear();
    bar->showUp();
    EXPECT_EQ(events, c.keyboard) << c.version;
    EXPECT_TRUE(bar->textField->isFirstResponder()) << c.version;
    // 409 = 667 - 216 - 42: a 216-point keyboard with the 42-point bar on top.
    EXPECT_EQ(bar->frame(), Rect(0, 409, 375, 42)) << c.version;
    bar->dismiss();
  }
}

TEST_F(DmInputBarTest, PagesOfSeventeenEndInTheDeleteKey) {
  struct Case {
    int codes;
    std::vector<std::vector<int64_t>> tags;  // per page, in slot order
  };
  // Expected tags for one page. Key tags are indexes into the sorted faceKeys, followed by the
  // delete key's tag.
  auto range = [](int from, int to) {
    std::vector<int64_t> out;
    for (int i = from; i < to; ++i) out.push_back(i);
    out.push_back(ZVDmInputBar::kDeleteTag);
    return out;
  };
  // 17 codes fill one page exactly. 18 spill a single key plus its own delete key onto a second
  // page. 34 fill two pages.
  for (const Case& c : {Case{17, {range(0, 17)}}, Case{18, {range(0, 17), range(17, 18)}},
                        Case{34, {range(0, 17), range(17, 34)}}}) {
    std::vector<std::string> keys;
    // The codes are fed in descending order so that the sort buildFaceView applies can be seen in
    // faceKeys.
    for (int i = c.codes - 1; i >= 0; --i) keys.push_back("[emot:k" + std::to_string(1000 + i) + "]");
    bar->buildFaceView(keys, 375);
    EXPECT_TRUE(std::is_sorted(bar->faceKeys.begin(), bar->faceKeys.end()));
    auto ps = pages(*bar);
    ASSERT_EQ(ps.size(), c.tags.size()) << c.codes;
    // Each page is one screen width wide, laid side by side along x.
    EXPECT_DOUBLE_EQ(bar->faceScroll->contentSize().width, 375.0 * static_cast<double>(ps.size()));
    EXPECT_EQ(bar->pageControl->numberOfPages, static_cast<int>(ps.size()));
    for (size_t p = 0; p < ps.size(); ++p) {
      std::vector<int64_t> tags;
      for (auto& k : ps[p]->subviews()) tags.push_back(k->tag());
      EXPECT_EQ(tags, c.tags[p]) << c.codes << " codes, page " << p;
      EXPECT_DOUBLE_EQ(ps[p]->frame().x(), 375.0 * static_cast<double>(p));
    }
  }
  // The key gap at width 320: (320 - 210) / 7.
  bar->buildFaceView({"[emot:a0001]", "[emot:a0002]"}, 320);
  // g = 110 / 7 ≈ 15.71, so the second key sits at 35 + 2g ≈ 66.43.
  double g = 110.0 / 7;
  auto* second = pages(*bar)[0]->subviews()[1].get();
  EXPECT_NEAR(second->frame().x(), 35 + 2 * g, 1e-9);
  EXPECT_NEAR(g, 15.71, 0.01);
  // The page control is 120 wide and centred: (320 - 120) / 2 = 100.
  EXPECT_EQ(bar->pageControl->frame(), Rect(100, 145, 120, 20));
  auto* send = bar->faceView()->viewWithTag(ZVDmInputBar::kFaceSendTag);
  ASSERT_NE(send, nullptr);
  // The face view's own send button is 55 wide and starts 65 from the right edge: 320 - 65 = 255.
  EXPECT_EQ(send->frame(), Rect(320 - 65, 5, 55, 32));
  // An offset of one full page width reports page 1 on the dots.
  bar->faceScroll->setContentOffset({320, 0});
  EXPECT_EQ(bar->pageControl->currentPage, 1);
}

TEST_F(DmInputBarTest, DraggingTheEmoticonsTurnsWholePagesAndMovesTheDots) {
  std::vector<std::string> keys;
  for (int i = 0; i < 40; ++i) keys.push_back("[emot:k" + std::to_string(1000 + i) + "]");
  bar->buildFaceView(keys, 375);
  root->addSubview(bar->faceView());
  // 40 keys at 17 per page need ceil(40 / 17) = 3 pages.
  ASSERT_EQ(bar->pageControl->numberOfPages, 3);
  // A drag of just over half a page.
  bar->faceScroll->drag(200, 0);
  ui.settle();
  // After settling, the offset snaps to a whole page, 375, rather than staying at the dragged 200.
  EXPECT_EQ(bar->faceScroll->contentOffset().x, 375);
  EXPECT_EQ(bar->pageControl->currentPage, 1);
  // A shorter drag of 100 points still advances a whole page, to 750.
  bar->faceScroll->drag(100, 0);
  ui.settle();
  EXPECT_EQ(bar->faceScroll->contentOffset().x, 750);
  EXPECT_EQ(bar->pageControl->currentPage, 2);
  // A drag in the opposite direction turns back one page, to 375.
  bar->faceScroll->drag(-300, 0);
  ui.settle();
  EXPECT_EQ(bar->faceScroll->contentOffset().x, 375);
  EXPECT_EQ(bar->pageControl->currentPage, 1);
}

TEST_F(DmInputBarTest, DeleteRemovesWholeCodesAndWholeCharacters) {
  std::string code = firstCode();
  // The code is 12 characters long, so removing it whole is clearly different from removing one
  // character.
  ASSERT_EQ(platform::ui::characterCount(code), 12u);
  // Called only for its side effect, so the emoticon view exists before faceBtnClick is used.
  bar->faceView();
  Button del;
  del.setTag(ZVDmInputBar::kDeleteTag);
  struct Case {
    std::string before, after;
  } cases[] = {{"hi" + code, "hi"}, {"hi]", "hi"}, {"好😀", "好"}, {"", ""}, {code, ""}};
  for (const auto& c : cases) {
    bar->textField->setText(c.before);
    bar->faceBtnClick(del);
    EXPECT_EQ(bar->textField->text(), c.after) << "delete key: " << c.before;
    // The system keyboard's delete of the last character.
    if (c.before.empty()) continue;
    bar->textField->setText(c.before);
    bar->textField->deleteBackward();
    EXPECT_EQ(bar->textField->text(), c.after) << "keyboard: " << c.before;
  }
  // A key appends its code.
  bar->textField->setText("a");
  Button key;
  // A key's tag is its index into faceKeys, so tag 0 appends faceKeys[0].
  key.setTag(0);
  bar->faceBtnClick(key);
  EXPECT_EQ(bar->textField->text(), "a" + bar->faceKeys[0]);
}

TEST_F(DmInputBarTest, SendingReachesTheDelegateEvenEmptyAndTheFieldEmptiesOnCompletion) {
  bar->showUp();
  EXPECT_EQ(bar->superview(), ui.window().get());
  EXPECT_TRUE(bar->isInputing());
  bar->textField->setText("");
  // Return with empty text still reaches the delegate and ends editing. The bar does not filter
  // empty lines.
  EXPECT_TRUE(bar->textField->pressReturn());
  ASSERT_EQ(host->sent, (std::vector<std::string>{""}));
  EXPECT_FALSE(bar->isInputing());

  bar->showUp();
  bar->textField->setText("主播好");
  // Moves the bar to where the keyboard shows it, so the harness tap lands on the send button.
  bar->setFrame(Rect(0, 400, 375, 42));  // on the keyboard, where a finger reaches it
  ASSERT_TRUE(ui.tap(bar->sendButton.get()));
  ASSERT_EQ(host->sent.size(), 2u);
  EXPECT_EQ(host->sent[1], "主播好");
  // The field keeps its text until the completion runs.
  EXPECT_EQ(bar->textField->text(), "主播好");  // until the delegate is done
  // Even a failed completion (false) empties the field.
  host->pending(false);
  EXPECT_EQ(bar->textField->text(), "");

  // The emoticon keyboard's own send button.
  bar->textField->setText("x");
  // The emoticon keyboard's send path sends the field's current text just like the bar's button
  // does.
  bar->sendBtnClick();
  EXPECT_EQ(host->sent.back(), "x");
}

TEST_F(DmInputBarTest, KeyboardFramesFollowTheToggle) {
  using platform::ui::Keyboard;
  std::vector<std::string> frames;
  auto owner = std::make_shared<int>(0);
  auto& nc = platform::NotificationCenter::defaultCenter();
  for (const char* name : {platform::ui::kKeyboardDidShowNotification, platform::ui::kKeyboardDidHideNotification})
    nc.addObserver(owner, name, [&frames, name](const platform::Notification& n) {
      // Each notification is recorded as its kind, the keyboard's y and its height, e.g. "show 409
      // 258".
      const auto& f = n.userInfo["frame"];
      frames.push_back(std::string(name == platform::ui::kKeyboardDidShowNotification ? "show " : "hide ") +
                       std::to_string(platform::intValue(f["y"])) + " " + std::to_string(platform::intValue(f["height"])));
    });

  // The system keyboard with the bar on top.
  bar->showUp();
  // 258 = 216 + 42: the keyboard plus the bar riding on it.
  EXPECT_EQ(frames, (std::vector<std::string>{"show 409 258"}));
  EXPECT_EQ(Keyboard::shared().frame(), Rect(0, 667 - 216 - 42, 375, 216 + 42));
  EXPECT_EQ(bar->frame(), Rect(0, 409, 375, 42));
  ui.settle();
  ui.snapshot("danmaku_dm_input_bar_system_keyboard");

  // The toggle swaps in the emoticon keyboard while focused: the frames come again.
  frames.clear();
  bar->faceInputBtnClick();
  EXPECT_TRUE(bar->faceButton->isSelected());
  EXPECT_EQ(bar->textField->inputView, bar->faceView());
  EXPECT_TRUE(bar->isInputing());
  // Swapping the input view hides and shows the keyboard again. The hidden frame reports y 667.
  // The face keyboard is 210 + 42 = 252 tall at y 415.
  EXPECT_EQ(frames, (std::vector<std::string>{"hide 667 258", "show 415 252"}));
  EXPECT_EQ(Keyboard::shared().frame(), Rect(0, 667 - 210 - 42, 375, 210 + 42));
  EXPECT_EQ(bar->frame(), Rect(0, 415, 375, 42));
  EXPECT_EQ(bar->faceView()->superview(), ui.window().get());
  // The face view sits under the bar: 415 + 42 = 457, and 210 tall.
  EXPECT_EQ(bar->faceView()->frame(), Rect(0, 457, 375, 210));
  // Its keys take taps where the keyboard shows them.
  bar->textField->setText("");
  auto* firstKey = pages(*bar)[0]->subviews()[0].get();
  ASSERT_NE(firstKey, nullptr);
  ASSERT_TRUE(ui.tap(firstKey));
  EXPECT_EQ(bar->textField->text(), bar->faceKeys[0]);
  ui.settle();
  ui.snapshot("danmaku_dm_input_bar_face_keyboard");

  // And back to the system keyboard.
  frames.clear();
  bar->faceInputBtnClick();
  EXPECT_FALSE(bar->faceButton->isSelected());
  EXPECT_EQ(bar->textField->inputView, nullptr);
  EXPECT_TRUE(bar->isInputing());
  // Returning to the system keyboard restores the 258-point frame and removes the face view from
  // the window.
  EXPECT_EQ(frames, (std::vector<std::string>{"hide 667 252", "show 409 258"}));
  EXPECT_EQ(bar->faceView()->superview(), nullptr);
  EXPECT_EQ(bar->frame(), Rect(0, 409, 375, 42));
  bar->textField->setText("主播晚上好");
  ui.settle();
  ui.snapshot("danmaku_dm_input_bar_text");

  // Sending takes the keyboard down and the bar waits below the screen.
  frames.clear();
  bar->sendBtnClick();
  // Sending ends editing, so only a hide is posted and the bar goes back to y 667.
  EXPECT_EQ(frames, (std::vector<std::string>{"hide 667 258"}));
  EXPECT_EQ(bar->frame(), Rect(0, 667, 375, 42));
  EXPECT_FALSE(Keyboard::shared().isVisible());
}

// The line is bounded so that what is sent is what was typed: a paste goes in as far as the
// danmaku link takes whatever the characters, and an emoticon key goes in whole or not at all.
TEST_F(DmInputBarTest, TheLineStopsWhereTheLinkWouldCutIt) {
  // Builds the face view so that faceKeys[0] exists for the key tagged 0 below.
  bar->faceView();
  bar->showUp();
  std::string flood;
  // 100,000 emoji of four UTF-8 bytes each, far beyond the chat byte limit.
  for (int i = 0; i < 100000; ++i) flood += "😀";
  EXPECT_TRUE(bar->textField->paste(flood));
  // bound is how many characters the paste was allowed to bring in.
  const size_t bound = platform::ui::characterCount(bar->textField->text());
  EXPECT_GT(bound, 100u);
  EXPECT_LE(bar->textField->text().size(), ZVDanmuManager::kChatLimitBytes);
  // The wire text equals the field's text, so nothing is cut between typing and sending.
  EXPECT_EQ(ZVDanmuManager::chatTextForWire(bar->textField->text()), bar->textField->text());
  // A full line refuses any further insert.
  EXPECT_FALSE(bar->textField->insertText("a"));

  // Leaves room for 5 characters. A 12-character code does not fit, so the key adds nothing rather
  // than a partial code.
  bar->textField->setText(platform::ui::substringCharacters(bar->textField->text(), {0, bound - 5}));
  Button key;
  key.setTag(0);
  bar->faceBtnClick(key);
  EXPECT_EQ(platform::ui::characterCount(bar->textField->text()), bound - 5) << "a code of 12 does not fit in 5";
  bar->textField->setText("a");
  bar->faceBtnClick(key);
  EXPECT_EQ(bar->textField->text(), "a" + bar->faceKeys[0]);
}

}  // namespace
