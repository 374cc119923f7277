// The room title and notice editor against the simulator: lengths, review states, the delegate,
// notice load and save, and the return key.

#include "setup/zv_room_text_edit_view_controller.h"

#include "foundation/ui/zv_color.h"
#include "foundation/ui/zv_toast.h"
#include "platform/ui/keyboard.h"
#include "tests/setup/setup_fixture.h"
#include "tests/support/ui/hostile_text.h"

namespace {

constexpr const char* kEdit = "ZVRoomTextEditViewController";
// Request paths that count, waitForRequests and lastParam look up in the simulator's record.
constexpr const char* kSetName = "applivecompanion/setNewRoomName";
constexpr const char* kSetNotice = "applivecompanion/update_room_show_details";
// The fixed warning text. Review states append their line to it after a blank line.
constexpr const char* kWarning = "*新标题通过审核后，需要10分钟才能继续修改";

// A screen that is also the editor's delegate. It records each finish call as "textType:text", so
// tests can check which editor answered and the decoded text it passed.
class ListeningScreen : public ZVBaseViewController, public ZVRoomTextEditViewControllerDelegate {
  PLATFORM_CLASS(ListeningScreen, ZVBaseViewController)
 public:
  // The editor's textType joins the record as a number, giving "0:..." for titles and "1:..." for
  // notices.
  void ZVRoomTextEditViewController_finishWithText(ZVRoomTextEditViewController& editor,
                                                   const zv::received::Text& text) override {
    told.push_back(std::to_string(editor.textType) + ":" + text.str());
  }
  std::vector<std::string> told;
};

class RoomTextEditTest : public SetupTest {
 protected:
  // Pushes a fresh editor of the given type with a new listener, so told always starts empty and
  // the previous listener is dropped. Waits until the screen's loads settle before returning.
  std::shared_ptr<ZVRoomTextEditViewController> open(uint64_t type) {
    listener_ = std::make_shared<ListeningScreen>();
    auto vc = push<ZVRoomTextEditViewController>(kEdit, [&](ZVRoomTextEditViewController& e) {
      e.textType = type;
      e.delegate = listener_;
    });
    EXPECT_TRUE(waitIdle(*vc->view()));
    return vc;
  }
  // Switches to editing, replaces the text and submits.
  void submit(ZVRoomTextEditViewController& vc, const std::string& text) {
    h.step(3);  // the last message overlay goes away
    ASSERT_TRUE(h.tapButton("修改"));
    // Clearing first makes the typed text replace what the view shows instead of adding to it.
    vc.tvInput->setText("");
    h.type(*vc.tvInput, text);
    ASSERT_TRUE(h.tapButton("提交"));
    // Waits so that the checks after a submit see the handled result, whether it was sent or
    // refused.
    EXPECT_TRUE(waitIdle(*vc.view()));
  }
  std::shared_ptr<ListeningScreen> listener_;
};

TEST_F(RoomTextEditTest, TitleScreenStartsViewingWithTheRoomTitle) {
  // Type 0 opens the title screen, filled from the simulator's anchor room name.
  auto vc = open(0);
  EXPECT_EQ(nav_->topViewController()->title(), "房间标题");
  EXPECT_EQ(vc->labelHeader->text(), "房间标题:");
  EXPECT_EQ(vc->labelWarning->text(), kWarning);
  EXPECT_EQ(vc->labelNote->text(),
            "说明:\n\t好的直播标题更加吸引人气，您提交的房间名将通过快速审核，将会有1～2分钟延迟");
  EXPECT_EQ(vc->tvInput->text(), "anchor的直播间");
  EXPECT_FALSE(vc->edit());
  EXPECT_FALSE(vc->tvInput->editable);
  EXPECT_EQ(vc->tvInput->textColor(), zv::colorWithHexString("999999"));
  EXPECT_EQ(vc->btnOK->cornerRadius(), 6);
  h.snapshot("setup_room_title_viewing");

  // The first press only switches to editing; nothing goes out.
  ASSERT_TRUE(h.tapButton("修改"));
  EXPECT_TRUE(vc->edit());
  EXPECT_TRUE(vc->tvInput->editable);
  EXPECT_TRUE(vc->tvInput->isFirstResponder());
  EXPECT_EQ(vc->tvInput->textColor(), zv::colorWithHexString("333333"));
  EXPECT_NE(h.findButton("提交"), nullptr);
  EXPECT_EQ(count(kSetName), 0u);
  h.snapshot("setup_room_title_editing");

  // A tap on the background closes the keyboard; the mode stays.
  h.tap(vc->labelNote.get());
  EXPECT_FALSE(vc->tvInput->isFirstResponder());
  EXPECT_TRUE(vc->edit());
}

// The 5 to 20 bound applies to the decoded text. "a&amp;bcd" decodes to "a&bcd", five characters,
// and is sent. "a&amp;bc" decodes to four characters and is refused, though both are longer as
// typed.
TEST_F(RoomTextEditTest, TitleLengthIsCheckedAfterDecoding) {
  struct Case {
    std::string typed;
    bool sent;
    std::string expected;
  } cases[] = {
      {"四个字儿", false, ""},
      {"五个字标题", true, "五个字标题"},
      {"一二三四五六七八九十一二三四五六七八九十", true, "一二三四五六七八九十一二三四五六七八九十"},
      {"一二三四五六七八九十一二三四五六七八九十一", false, ""},
      {"a&amp;bcd", true, "a&bcd"},
      {"a&amp;bc", false, ""},
  };
  // Each case opens its own editor and pops it afterwards, so delegate records and edit mode never
  // carry over between cases.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    auto vc = open(0);
    // Counting from the earlier total keeps each case's check apart from requests made by earlier
    // cases.
    const size_t before = count(kSetName);
    submit(*vc, c.typed);
    if (c.sent) {
      ASSERT_TRUE(waitForRequests(kSetName, before + 1));
      EXPECT_EQ(lastParam(kSetName, "roomname"), c.expected);
      EXPECT_FALSE(vc->edit());
      EXPECT_EQ(zvShown(sessionRoom()->room_name).str(), c.expected);
      ASSERT_FALSE(listener_->told.empty());
      EXPECT_EQ(listener_->told.back(), "0:" + c.expected);
    } else {
      EXPECT_EQ(count(kSetName), before);
      EXPECT_EQ(hudText(*vc->view()), "标题长度必须为5~20个字！");
      EXPECT_TRUE(vc->edit());
      EXPECT_TRUE(listener_->told.empty());
    }
    // Popping without animation and settling leaves the stack as it was for the next case.
    nav_->popViewController(false);
    h.settle();
  }
}

// With on 1, status 0 swaps the input and the session title for old_name. Statuses 1 and 2 append
// the pending or refused new_name to the warning. With on 0, or an unknown status such as 7, both
// stay as they were.
TEST_F(RoomTextEditTest, ReviewStatesShowUnderTheTitle) {
  struct Case {
    platform::Json review;
    std::string warning;
    std::string input;
  } cases[] = {
      {{{"on", 1}, {"status", 2}, {"old_name", "旧标题"}, {"new_name", "新的好标题"}},
       std::string(kWarning) + "\n\n*新标题(新的好标题)未通过审核", "anchor的直播间"},
      {{{"on", 1}, {"status", 1}, {"old_name", "旧标题"}, {"new_name", "新的好标题"}},
       std::string(kWarning) + "\n\n*新标题(新的好标题)待审核", "anchor的直播间"},
      {{{"on", 1}, {"status", 0}, {"old_name", "审核前的标题"}, {"new_name", "x"}}, kWarning, "审核前的标题"},
      {{{"on", 0}, {"status", 0}, {"old_name", "不该用"}, {"new_name", "x"}}, kWarning, "anchor的直播间"},
      {{{"on", 1}, {"status", 7}, {"old_name", "不该用"}, {"new_name", "x"}}, kWarning, "anchor的直播间"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.review.dump());
    // Reset every round, since a status-0 case overwrites the session title with old_name.
    sessionRoom()->room_name = zv::received::shown("anchor的直播间", zv::received::Field::Broadcast);
    // Each round replaces the simulator's review record before the editor loads it.
    sim_->setRoomField("anchor", "title_review", c.review);
    auto vc = open(0);
    EXPECT_EQ(vc->labelWarning->text(), c.warning);
    EXPECT_EQ(vc->tvInput->text(), c.input);
    EXPECT_EQ(zvShown(sessionRoom()->room_name).str(), c.input);
    if (c.review["status"] == 2) h.snapshot("setup_room_title_refused");
    nav_->popViewController(false);
    h.settle();
  }
}

// A held title: the request goes out, but the session title and the delegate stay unchanged. The
// warning shows the new title as pending, and the screen returns to viewing with 修改 shown again.
TEST_F(RoomTextEditTest, HeldTitleWaitsForReviewWithoutTellingTheDelegate) {
  sim_->setRoomField("anchor", "title_held", true);
  auto vc = open(0);
  submit(*vc, "等待审核的标题");
  ASSERT_TRUE(waitForRequests(kSetName, 1));
  EXPECT_EQ(vc->labelWarning->text(), std::string(kWarning) + "\n\n*新标题(等待审核的标题)待审核");
  EXPECT_EQ(hudText(*vc->view()), "已提交审核");
  EXPECT_EQ(zvShown(sessionRoom()->room_name).str(), "anchor的直播间");
  EXPECT_TRUE(listener_->told.empty());
  EXPECT_FALSE(vc->edit());
  EXPECT_NE(h.findButton("修改"), nullptr);
}

TEST_F(RoomTextEditTest, RefusedTitleShowsTheReasonAndStaysEditing) {
  // The reason inside the failed result's data; without one, the request's own message.
  struct Case {
    const char* shape;
    const char* shown;
  } cases[] = {{"data", "标题含有敏感词"}, {"plain", "标题不合规"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shape);
    sim_->setRoomField("anchor", "title_refused", c.shape);
    auto vc = open(0);
    submit(*vc, "被拒绝的标题");
    EXPECT_EQ(hudText(*vc->view()), c.shown);
    EXPECT_TRUE(vc->edit());
    EXPECT_EQ(vc->tvInput->text(), "被拒绝的标题");
    EXPECT_EQ(zvShown(sessionRoom()->room_name).str(), "anchor的直播间");
    EXPECT_TRUE(listener_->told.empty());
    nav_->popViewController(false);
    h.settle();
  }
}

// The delegate here is a SimRootStandIn instead of a listener, and textType is left unset. The
// save still completes and changes the session title, and the title request path shows that the
// default is the title screen.
TEST_F(RoomTextEditTest, DelegateThatDoesNotAnswerIsLeftAlone) {
  auto silent = std::make_shared<SimRootStandIn>();
  auto vc = push<ZVRoomTextEditViewController>(kEdit, [&](ZVRoomTextEditViewController& e) { e.delegate = silent; });
  ASSERT_TRUE(waitIdle(*vc->view()));
  submit(*vc, "没有人听的标题");
  ASSERT_TRUE(waitForRequests(kSetName, 1));
  EXPECT_EQ(zvShown(sessionRoom()->room_name).str(), "没有人听的标题");
  EXPECT_FALSE(vc->edit());
}

TEST_F(RoomTextEditTest, ReturnKeyEndsEditingWithoutALineBreak) {
  // For both types, the return key reads Done and a typed newline ends editing instead of entering
  // the text.
  for (uint64_t type : {0u, 1u}) {
    SCOPED_TRACE(type);
    auto vc = open(type);
    ASSERT_TRUE(h.tapButton("修改"));
    // The key says what it does: it ends the editing.
    EXPECT_EQ(vc->tvInput->returnKeyType, platform::ui::ReturnKey::Done);
    vc->tvInput->setText("");
    h.type(*vc->tvInput, "第一行");
    // The newline is typed on its own, so the text before it is already in place when the check
    // runs.
    h.type(*vc->tvInput, "\n");
    EXPECT_EQ(vc->tvInput->text(), "第一行");
    EXPECT_FALSE(vc->tvInput->isFirstResponder());
    nav_->popViewController(false);
    h.settle();
  }
}

// While editing, a click in the input places the caret where it lands and a double click selects
// the word there: the background's tap (which ends editing) leaves touches on the input alone.
TEST_F(RoomTextEditTest, AClickInTheInputTypesThereAndADoubleClickSelectsAWord) {
  using namespace platform::ui;
  // The notice screen runs first here, then the title screen, each on a freshly opened editor.
  for (uint64_t type : {1u, 0u}) {
    SCOPED_TRACE(type);
    auto vc = open(type);
    // Lets the message overlay from the load go away before the button is tapped.
    h.step(3);
    ASSERT_TRUE(h.tapButton("修改"));
    auto& input = *vc->tvInput;
    const Font font = input.font();
    // Inside the text area: 5 points in, under the top inset.
    auto at = [&](double x) {
      return input.convertPointTo({input.textContainerInset.left + 5 + x, input.textContainerInset.top + 6}, nullptr);
    };
    input.setText("hello world one two");
    // The tap lands one point before the end of "h", nearer its end than its start, so the caret
    // goes after it at position 1.
    h.window()->tap(at(measureLine("h", font).width - 1));
    EXPECT_TRUE(input.isFirstResponder());
    EXPECT_EQ(input.caretPosition(), 1u);
    h.type(input, "Q");
    EXPECT_EQ(input.text(), "hQello world one two");

    // The point at the end of "hQello wo" falls inside "world", so a double click there selects
    // that word.
    const Point word = at(measureLine("hQello wo", font).width);
    h.step(1);  // apart from the click before
    // The second touch-down carries tap count 2, which makes it a double click at the same point.
    h.window()->touchDown(word, 1);
    h.window()->touchUp(word);
    h.window()->touchDown(word, 2);
    h.window()->touchUp(word);
    EXPECT_TRUE(input.isFirstResponder());
    const TextRange selected = input.selectedRange();
    EXPECT_EQ(substringCharacters(input.text(), selected), "world");

    // A long text, scrolled to its end by the focus: a click in the middle of what shows types
    // there, not at the end.
    std::string longText;
    while (characterCount(longText) < 4000) longText += "直播时间 every night 8点 ";
    input.setText(longText);
    const size_t length = characterCount(input.text());
    // The centre of the input's bounds in window coordinates lies in the middle of the visible
    // part, not at the text's end.
    const Point middle = input.convertPointTo({input.bounds().width() / 2, input.bounds().height() / 2}, nullptr);
    h.step(1);
    h.window()->tap(middle);
    const size_t caret = input.caretPosition();
    EXPECT_GT(caret, 0u);
    EXPECT_LT(caret, length);
    h.type(input, "Q");
    // The Q sits at the caret index read before typing, and the caret moves one past it.
    EXPECT_EQ(substringCharacters(input.text(), {caret, 1}), "Q");
    EXPECT_EQ(input.caretPosition(), caret + 1);
    nav_->popViewController(false);
    h.settle();
  }
}

// The submit's bound is said as the text passes it, once, before 提交: the title's 20 units, the
// notice's length as the screens show it.
TEST_F(RoomTextEditTest, TheSubmitsBoundIsSaidAsTheTextPassesIt) {
  struct Case {
    uint64_t type;
    size_t bound;
    std::string said;
  };
  // The notice's bound is the Broadcast field limit, the same one that bounds shown notices.
  const size_t notice = zv::received::limit(zv::received::Field::Broadcast);
  const Case cases[] = {{0, ZVRoomTextEditViewController::kTitleMaxUnits, "标题最多 20 字"},
                        {1, notice, "公告最多 " + std::to_string(notice) + " 字"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    auto vc = open(c.type);
    h.step(3);
    ASSERT_TRUE(h.tapButton("修改"));
    // Removes toasts left from loading so that liveCount counts only this case's.
    ZVToast::dismissAllForTests();
    // Starting one short of the bound: the first n reaches it with no toast, and the second passes
    // it and shows the bound text. The third, still past, adds no second toast.
    vc->tvInput->setText(std::string(c.bound - 1, 'n'));
    h.type(*vc->tvInput, "n");
    EXPECT_EQ(ZVToast::liveCount(), 0u) << "at the bound";
    h.type(*vc->tvInput, "n");
    auto texts = h.visibleTexts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), c.said), texts.end());
    EXPECT_EQ(vc->boundText(), c.said);
    h.type(*vc->tvInput, "n");
    EXPECT_EQ(ZVToast::liveCount(), 1u) << "once as it passes";
    h.step(3);
    EXPECT_EQ(ZVToast::liveCount(), 0u);
    // Two deletes bring the length back to the bound, so the next n passes it again and the toast
    // comes once more.
    EXPECT_TRUE(vc->tvInput->deleteBackward());
    EXPECT_TRUE(vc->tvInput->deleteBackward());
    h.type(*vc->tvInput, "n");
    EXPECT_EQ(ZVToast::liveCount(), 1u) << "again as it passes again";
    ZVToast::dismissAllForTests();
    nav_->popViewController(false);
    h.settle();
  }
}

TEST_F(RoomTextEditTest, NoticeLoadsAndSaves) {
  auto vc = open(1);
  EXPECT_EQ(nav_->topViewController()->title(), "房间公告");
  EXPECT_EQ(vc->labelHeader->text(), "房间公告:");
  EXPECT_EQ(vc->labelWarning->text(), "");
  EXPECT_EQ(vc->tvInput->text(), "欢迎来到直播间");
  EXPECT_EQ(vc->tvInput->placeholder(), "请输入房间公告");
  EXPECT_EQ(vc->tvInput->frame().height(), 220);
  EXPECT_EQ(vc->tvInput->placeholderColor(), zv::colorWithHexString("999999"));
  h.snapshot("setup_room_notice_viewing");

  // HTML entities are decoded before saving; an empty notice goes out as an empty text.
  submit(*vc, "每晚8点 &lt;开播&gt;");
  ASSERT_TRUE(waitForRequests(kSetNotice, 1));
  EXPECT_EQ(lastParam(kSetNotice, "show_detail"), "每晚8点 <开播>");
  EXPECT_EQ(sim_->room("anchor")["show_details"], "每晚8点 <开播>");
  ASSERT_EQ(listener_->told.size(), 1u);
  EXPECT_EQ(listener_->told[0], "1:每晚8点 <开播>");
  EXPECT_FALSE(vc->edit());

  // An empty submit still sends show_detail, present with an empty value, rather than leaving the
  // parameter out.
  submit(*vc, "");
  ASSERT_TRUE(waitForRequests(kSetNotice, 2));
  EXPECT_TRUE(sim_->requestsFor(kSetNotice).back().has("show_detail"));
  EXPECT_EQ(lastParam(kSetNotice, "show_detail"), "");
  h.step(3);
  h.snapshot("setup_room_notice_empty");
}

// With a keyboard drawn on screen (a desktop window) the tall notice input gives way while the
// keyboard is up, so that "提交" stays wholly above it; it takes its height back after.
TEST_F(RoomTextEditTest, SubmitStaysAboveTheDrawnKeyboard) {
  // Drawn keys are switched on for this test only and set back at its end.
  platform::ui::Keyboard::shared().setDrawsKeys(true);
  auto vc = open(1);
  h.step(3);
  ASSERT_TRUE(h.tapButton("修改"));
  h.settle();
  ASSERT_TRUE(platform::ui::Keyboard::shared().isVisible());
  const auto button = vc->btnOK->convertRectTo(vc->btnOK->bounds(), nullptr);
  // Compared in window coordinates: the button's bottom must not go below the keyboard's top.
  EXPECT_LE(button.maxY(), platform::ui::Keyboard::shared().frame().minY());
  // The input shrinks below the notice height while the keyboard is up, but never under the
  // minimum.
  EXPECT_LT(vc->tvInput->frame().height(), ZVRoomTextEditViewController::kNoticeInputHeight);
  EXPECT_GE(vc->tvInput->frame().height(), ZVRoomTextEditViewController::kMinimumInputHeight);
  h.snapshot("setup_room_notice_editing_drawn_keys");
  vc->tvInput->resignFirstResponder();
  h.settle();
  EXPECT_EQ(vc->tvInput->frame().height(), ZVRoomTextEditViewController::kNoticeInputHeight);
  platform::ui::Keyboard::shared().setDrawsKeys(false);
}

// notice_refused fails both the load and the save. The input starts empty with its placeholder,
// and a refused save keeps the typed text and editing mode without telling the delegate.
TEST_F(RoomTextEditTest, NoticeFailuresShowTheMessage) {
  sim_->setRoomField("anchor", "notice_refused", true);
  auto vc = open(1);
  EXPECT_EQ(hudText(*vc->view()), "公告读取失败");
  EXPECT_EQ(vc->tvInput->text(), "");
  EXPECT_EQ(vc->tvInput->placeholder(), "请输入房间公告") << "kept after a failed load";
  submit(*vc, "新公告");
  ASSERT_TRUE(waitForRequests(kSetNotice, 1));
  EXPECT_EQ(hudText(*vc->view()), "公告保存失败");
  EXPECT_TRUE(vc->edit());
  EXPECT_EQ(vc->tvInput->text(), "新公告");
  EXPECT_TRUE(listener_->told.empty());
}

// What the platform says about the room (the title under review, the title before it, the
// notice, a refusal's reason) shows as one clean line of its bound, whatever it holds.
TEST_F(RoomTextEditTest, HostilePlatformTextsShowAsOneCleanLine) {
  using testsupport::isOneCleanLine;
  using zv::received::Field;
  // Each hostile text is checked three ways: as a refused new title in the warning, as an old
  // title that fills the input and the session title, and as a loaded notice and a save refusal's
  // message.
  for (const auto& hostile : testsupport::hostileTextsEveryKind()) {
    SCOPED_TRACE(hostile.name);
    // The expected text is the decoder's result for a Broadcast field, first checked to be one
    // clean line itself.
    const std::string shown = zv::received::decoded(hostile.text, Field::Broadcast).str();
    ASSERT_TRUE(isOneCleanLine(shown, Field::Broadcast));

    sim_->setRoomField("anchor", "title_review",
                       platform::Json{{"on", 1}, {"status", 2}, {"old_name", "x"}, {"new_name", hostile.text}});
    auto vc = open(0);
    EXPECT_EQ(vc->labelWarning->text(), std::string(kWarning) + "\n\n*新标题(" + shown + ")未通过审核");
    nav_->popViewController(false);
    h.settle();

    sim_->setRoomField("anchor", "title_review",
                       platform::Json{{"on", 1}, {"status", 0}, {"old_name", hostile.text}, {"new_name", "x"}});
    vc = open(0);
    EXPECT_EQ(vc->tvInput->text(), shown);
    EXPECT_EQ(zvShown(sessionRoom()->room_name).str(), shown);
    nav_->popViewController(false);
    h.settle();

    // Faults replace the simulator's answers. The notice load returns the hostile text as data,
    // and the save fails with error 1 and the hostile text as its message.
    zvsim::ApiFault notice;
    notice.data = hostile.text;
    sim_->setFault("applivecompanion/get_room_show_details", notice);
    zvsim::ApiFault refusal;
    refusal.error = 1;
    refusal.msg = hostile.text;
    sim_->setFault(kSetNotice, refusal);
    vc = open(1);
    EXPECT_EQ(vc->tvInput->text(), shown);
    submit(*vc, "新公告");
    ASSERT_TRUE(waitForRequests(kSetNotice, 1));
    const auto reason = hudText(*vc->view());
    ASSERT_TRUE(reason.has_value());
    EXPECT_TRUE(isOneCleanLine(*reason, Field::Broadcast));
    EXPECT_TRUE(listener_->told.empty());
    // Clearing faults and requests lets the next round's waitForRequests(kSetNotice, 1) count from
    // zero again.
    sim_->clearFaults();
    sim_->clearRequests();
    nav_->popViewController(false);
    h.settle();
  }
}

// A notice longer than the screens show is not sent cut: the streamer is told and keeps it.
TEST_F(RoomTextEditTest, OverlongNoticeIsRefusedAndKept) {
  auto vc = open(1);
  h.step(3);
  ASSERT_TRUE(h.tapButton("修改"));
  // One character over the Broadcast limit, so typed.substr(1) is exactly at the limit.
  const std::string typed(zv::received::limit(zv::received::Field::Broadcast) + 1, 'n');
  vc->tvInput->setText(typed);
  ASSERT_TRUE(h.tapButton("提交"));
  h.settle();
  // The refusal comes before any request, so the notice count stays at zero.
  EXPECT_EQ(hudText(*vc->view()), ZVRoomTextEditViewController::kNoticeLengthError);
  EXPECT_EQ(count(kSetNotice), 0u);
  EXPECT_TRUE(vc->edit());
  EXPECT_EQ(vc->tvInput->text(), typed);
  // One that fits goes out whole.
  h.step(3);  // the message overlay goes away
  vc->tvInput->setText(typed.substr(1));
  ASSERT_TRUE(h.tapButton("提交"));
  ASSERT_TRUE(waitForRequests(kSetNotice, 1));
  EXPECT_EQ(lastParam(kSetNotice, "show_detail"), typed.substr(1));
}

}  // namespace
