// The assistant's settings screen and its pickers: first opening, the threshold fields'
// typing and end-of-editing rules, selection and "完成" gated by them, "取消" storing nothing,
// the pickers, and the pad's single section.
#include <gtest/gtest.h>

#include <functional>

#include "danmaku/assistant/zv_danmaku_assistant_detail_view_controller.h"
#include "danmaku/assistant/zv_danmaku_assistant_setting_view_controller.h"
#include "foundation/app/zv_preferences.h"
#include "tests/danmaku/assistant/click_events.h"
#include "foundation/ui/navigation_view_controller.h"
#include "foundation/ui/zv_color.h"
#include "platform/base/settings.h"
#include "platform/ui/label.h"
#include "tests/support/ui/ui_harness.h"

namespace {

using namespace platform::ui;
using Setting = zvDanmakuAssistantSettingViewController;
using Detail = zvDanmakuAssistantDetailViewController;

// A bare controller that presents the navigation stack modally, so a test can check whether 完成 or
// 取消 dismissed the settings screen.
class Presenter : public ViewController {
  PLATFORM_CLASS(Presenter, ViewController)
};

class SettingsScreenTest : public ::testing::Test {
 protected:
  // Both the settings key and the click-event key are cleared, so stored() and clicks() report
  // only what this test caused.
  void SetUp() override {
    ZVPreferences::removeObjectForKey(ZVPreferenceKeys::kDanmakuAssistSettingModelDict);
    ZVPreferences::removeObjectForKey(ZVPreferenceKeys::kPushClickData);
  }
  void TearDown() override {
    ZVPreferences::removeObjectForKey(ZVPreferenceKeys::kDanmakuAssistSettingModelDict);
    ZVPreferences::removeObjectForKey(ZVPreferenceKeys::kPushClickData);
  }
  // The idiom is patched before the screen is built, because the pad layout has fewer sections.
  // The screen is wrapped in a navigation controller so that the pickers can be pushed onto it,
  // presented without animation, and then settled so its table is laid out.
  void open(const char* idiom = "phone") {
    platform::Settings::patchForTests({{"app", {{"idiom", idiom}}}});
    presenter = std::make_shared<Presenter>();
    h.show(presenter);
    screen = std::make_shared<Setting>();
    nav = zvNavigationViewController::make(screen);
    presenter->presentViewController(nav, false);
    h.settle();
  }
  // This answers null for a row that is not currently laid out. texts and switchAt then answer
  // empty and null.
  TableViewCellPtr cell(int section, int row) { return screen->tableView->cellForRow({section, row}); }
  // The texts of a cell: its title and every label of its accessory.
  std::vector<std::string> texts(int section, int row) {
    std::vector<std::string> out;
    auto c = cell(section, row);
    if (!c) return out;
    // The title comes first, then the accessory's labels in subview order, for example {"用户等级",
    // "不限制"}.
    out.push_back(c->textLabel()->text());
    if (c->accessoryView)
      for (auto& v : c->accessoryView->subviews())
        if (auto* l = dynamic_cast<Label*>(v.get())) out.push_back(l->text());
    return out;
  }
  Switch* switchAt(int section, int row) {
    auto c = cell(section, row);
    // This is a switch only when the accessory view itself is one. A row whose accessory is a
    // container of labels answers null.
    return c ? dynamic_cast<Switch*>(c->accessoryView.get()) : nullptr;
  }
  // This acts like a user's toggle: it sets the new state, sends the ValueChanged action the
  // screen reacts to, and then settles so that rows added or removed are laid out before the test
  // reads the table.
  void flip(Switch* s) {
    ASSERT_NE(s, nullptr);
    s->setOn(!s->isOn());
    s->sendActions(ValueChanged);
    h.settle();
  }
  std::vector<std::string> clicks() const { return recordedClickEvents(); }
  // The title and message are joined with "|", for example "提示|请输入整数!". An empty string means no
  // alert is up.
  std::string alertMessage() const {
    auto a = h.alert();
    return a ? a->alertTitle() + "|" + a->message() : "";
  }
  // Anything under the settings key counts as stored. Neither opening the screen nor a picker
  // writes there.
  bool stored() const { return !ZVPreferences::objectForKey(ZVPreferenceKeys::kDanmakuAssistSettingModelDict).is_null(); }
  bool isPresented() const { return presenter->presentedViewController() != nullptr; }

  testsupport::UiHarness h;
  std::shared_ptr<Presenter> presenter;
  std::shared_ptr<Setting> screen;
  std::shared_ptr<zvNavigationViewController> nav;
};

TEST_F(SettingsScreenTest, FirstOpeningShowsNoLimitsAndTheAlertFieldsOnlyWhenOn) {
  open();
  EXPECT_EQ(screen->title(), "弹幕设置");
  EXPECT_EQ(screen->backButton->currentTitle(), "取消");
  EXPECT_FALSE(screen->backButton->currentImage());
  EXPECT_EQ(screen->rightButton->currentTitle(), "完成");
  EXPECT_EQ(h.findLabel("以下用户的弹幕将显示") != nullptr, true);
  EXPECT_EQ(texts(0, 0), (std::vector<std::string>{"用户等级", "不限制"}));
  EXPECT_EQ(texts(0, 1), (std::vector<std::string>{"嘉护会员", "不限制"}));
  EXPECT_EQ(texts(0, 2), (std::vector<std::string>{"房管身份", "不限制"}));
  ASSERT_NE(switchAt(0, 3), nullptr);
  EXPECT_FALSE(switchAt(0, 3)->isOn());
  EXPECT_EQ(switchAt(0, 3)->onTintColor, zv::colorWithHexString("#DA5851"));
  // With the gift alert off, the second section shows only its switch row.
  EXPECT_EQ(screen->tableView->numberOfRows(1), 1);
  EXPECT_FALSE(switchAt(1, 0)->isOn());
  EXPECT_DOUBLE_EQ(screen->tableView->rectForRow({0, 0}).height(), 42);
  h.snapshot("danmaku_assistant_settings_first");

  // Turning the switch on adds the two threshold rows, and their fields show the defaults from
  // load. The value 50.0 is shown as "50".
  flip(switchAt(1, 0));
  ASSERT_EQ(screen->tableView->numberOfRows(1), 3);
  EXPECT_EQ(texts(1, 1), (std::vector<std::string>{"送晶豆大于或等于", "晶豆"}));
  EXPECT_EQ(texts(1, 2), (std::vector<std::string>{"送金贝大于或等于", "金贝"}));
  ASSERT_TRUE(screen->jingdouTextField && screen->jinbeiTextField);
  EXPECT_EQ(screen->jingdouTextField->text(), "520");
  EXPECT_EQ(screen->jinbeiTextField->text(), "50");
  // The tag tells the two fields apart. The threshold test below chooses the field and the
  // expected alert message by the tag.
  EXPECT_EQ(screen->jingdouTextField->tag(), 0);
  EXPECT_EQ(screen->jinbeiTextField->tag(), 1);
  EXPECT_EQ(screen->jingdouTextField->keyboardType, KeyboardType::NumberPad);
  EXPECT_EQ(screen->jinbeiTextField->keyboardType, KeyboardType::DecimalPad);
  EXPECT_EQ(screen->jingdouTextField->placeholder(), "输入数量");
  EXPECT_DOUBLE_EQ(screen->jingdouTextField->frame().width(), 100);
  // The click event is recorded when the switch is turned on, and so far it is the only one.
  EXPECT_EQ(clicks(), (std::vector<std::string>{"l_danmuset_alertpresent"}));
  // Rebuilt rows carry their own accessory only, not one left from an earlier use of the cell.
  std::function<int(const View&)> switches = [&](const View& v) {
    int n = v.isKindOf("Switch") ? 1 : 0;
    for (const auto& sub : v.subviews()) n += switches(*sub);
    return n;
  };
  // The three filter rows must hold no switch at any depth, even when the table gives them a cell
  // that last held the gift switch.
  for (int row = 0; row < 3; ++row) EXPECT_EQ(switches(*cell(0, row)), 0) << row;
  EXPECT_EQ(switches(*cell(1, 0)), 1);
  h.snapshot("danmaku_assistant_settings_alert_on");
}

// A row is known by its name whatever cell the table reuses for it and however many rows the
// gift switch shows: the filter rows that open the pickers keep theirs.
TEST_F(SettingsScreenTest, EachRowKeepsItsNameAsTheGiftRowsComeAndGo) {
  open();
  const std::vector<std::vector<std::string>> names = {
      {"userLevel", "paidMembershipLevel", "roomManagerIdentity", "removeMeaninglessDanmaku"},
      {"alertWhenReceiveingGift", "jingdouGreaterThanOrEqualToValue", "jinbeiGreaterThanOrEqualToValue"}};
  auto shown = [&] {
    std::vector<std::vector<std::string>> out(2);
    for (int section = 0; section < 2; ++section)
      for (int row = 0; row < screen->tableView->numberOfRows(section); ++row)
        out[section].push_back(cell(section, row) ? cell(section, row)->identifier() : "<no cell>");
    return out;
  };
  // With the alert off, the second section shows only the gift switch's row, so only its name is
  // expected there.
  const std::vector<std::vector<std::string>> off = {names[0], {names[1][0]}};
  EXPECT_EQ(shown(), off);
  flip(switchAt(1, 0));
  EXPECT_EQ(shown(), names);
  flip(switchAt(1, 0));
  EXPECT_EQ(shown(), off);
}

TEST_F(SettingsScreenTest, TheThresholdFieldsRefuseWhatTheirRulesDoNotAllow) {
  open();
  flip(switchAt(1, 0));
  // tag selects the field (0 for the jingdou field, 1 for the jinbei field). typingPasses is what
  // replace answers, endPasses is what textFieldShouldEndEditing answers, and stored is the model
  // value after textFieldDidEndEditing.
  struct Case {
    int tag;
    std::string typed;  // inserted at once, as a paste is
    bool typingPasses;
    bool endPasses;
    double stored;
  };
  // "52.25" passes typing but fails at the end of editing, because the jinbei field allows one
  // decimal at most. "5..2" and "" fail the same way. "5a" and "52.5" in the integer field are
  // refused while typing. "50." ends with a point and still stores 50.0.
  const std::vector<Case> cases = {
      {1, "50.", true, true, 50.0},   {1, "52.5", true, true, 52.5},  {1, "52.25", true, false, 0},
      {1, "", true, false, 0},        {1, "5..2", true, false, 0},    {1, "5a", false, false, 0},
      {0, "52.5", false, false, 0},   {0, "0", true, true, 0},        {0, "1314", true, true, 1314},
      {0, "", true, false, 0},        {0, "999999999", true, true, 999999999},
      {1, "999999999.5", true, true, 999999999.5},
  };
  for (const auto& c : cases) {
    auto& field = c.tag == 0 ? *screen->jingdouTextField : *screen->jinbeiTextField;
    // The field is emptied first, so each case's text is inserted alone instead of after the
    // previous case's text.
    field.setText("");
    bool typed = field.replace({0, 0}, c.typed);
    EXPECT_EQ(typed, c.typingPasses) << c.tag << " " << c.typed;
    const std::string message = c.tag == 0 ? "提示|请输入整数!" : "提示|请输入整数或一位小数!";
    // A refusal raises an alert that must be dismissed here. Otherwise alertMessage would still
    // report it during the next case.
    if (!c.typingPasses) {
      EXPECT_EQ(alertMessage(), message);
      ASSERT_TRUE(h.pressAlertButton("确定"));
      continue;
    }
    EXPECT_EQ(alertMessage(), "");
    // Only a field that passes this check reaches textFieldDidEndEditing, and that call is what
    // writes the value into the screen's model.
    bool ended = screen->textFieldShouldEndEditing(field);
    EXPECT_EQ(ended, c.endPasses) << c.tag << " " << c.typed;
    if (!c.endPasses) {
      EXPECT_EQ(alertMessage(), message);
      ASSERT_TRUE(h.pressAlertButton("确定"));
      continue;
    }
    screen->textFieldDidEndEditing(field);
    if (c.tag == 0) EXPECT_EQ(screen->dataModel->jingdouGreaterThanOrEqualToValue, static_cast<uint64_t>(c.stored));
    else EXPECT_DOUBLE_EQ(screen->dataModel->jinbeiGreaterThanOrEqualToValue, c.stored);
  }
  // Nine digits before the point at most, so the value survives the settings file: more is
  // refused quietly, typed or pasted.
  for (auto* field : {screen->jingdouTextField.get(), screen->jinbeiTextField.get()}) {
    // The length limit refuses without any alert, unlike a wrong character. A ninth digit is
    // accepted, a tenth is not, and a 309-digit paste is refused whole, leaving the field empty.
    field->setText("999999999");
    EXPECT_FALSE(field->insertText("9"));
    EXPECT_EQ(field->text(), "999999999");
    field->setText("");
    EXPECT_FALSE(field->replace({0, 0}, std::string(309, '9')));
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(alertMessage(), "");
  }
  // Digits after the point do not count toward the nine, so "999999999.5" is accepted.
  screen->jinbeiTextField->setText("999999999");
  EXPECT_TRUE(screen->jinbeiTextField->insertText(".5"));
  EXPECT_EQ(screen->jinbeiTextField->text(), "999999999.5");
  // A point typed key by key into the free-currency field is refused at once.
  screen->jingdouTextField->setText("5");
  // A point typed key by key is refused as soon as it is typed. This differs from the jinbei case
  // "52.25", which is caught only at the end of editing.
  h.type(*screen->jingdouTextField, ".");
  EXPECT_EQ(screen->jingdouTextField->text(), "5");
  EXPECT_EQ(alertMessage(), "提示|请输入整数!");
  ASSERT_TRUE(h.pressAlertButton("确定"));
  EXPECT_TRUE(screen->jingdouTextField->deleteBackward()) << "a deletion always passes";
}

TEST_F(SettingsScreenTest, AnInvalidThresholdBlocksSelectionAndSaving) {
  open();
  flip(switchAt(1, 0));
  // setText skips the typing rules, so the invalid value is caught only when a row tap or 完成 asks
  // the field to end editing.
  screen->jinbeiTextField->setText("52.25");
  screen->tableView->tapRow({0, 0});
  h.settle();
  EXPECT_EQ(alertMessage(), "提示|请输入整数或一位小数!");
  ASSERT_TRUE(h.pressAlertButton("确定"));
  // The refused end of editing also stops the tap from pushing the picker.
  EXPECT_EQ(nav->topViewController(), screen.get()) << "the picker did not open";
  screen->rightButton->simulateTap();
  h.settle();
  EXPECT_EQ(alertMessage(), "提示|请输入整数或一位小数!");
  ASSERT_TRUE(h.pressAlertButton("确定"));
  // A refused 完成 stores nothing and keeps the screen presented.
  EXPECT_FALSE(stored());
  EXPECT_TRUE(isPresented()) << "the screen stays";

  // A field being edited writes its value when "完成" ends the editing.
  screen->jinbeiTextField->setText("");
  // Typing leaves the field as first responder. 完成 then ends the editing, which writes 66.6 into
  // the model, and only after that does it store and dismiss.
  h.type(*screen->jinbeiTextField, "66.6");
  ASSERT_TRUE(screen->jinbeiTextField->isFirstResponder());
  screen->rightButton->simulateTap();
  h.step(1);
  EXPECT_FALSE(isPresented());
  auto saved = zvDanmakuAssistSettingModel::load();
  EXPECT_TRUE(saved->alertWhenReceiveingGift);
  EXPECT_DOUBLE_EQ(saved->jinbeiGreaterThanOrEqualToValue, 66.6);
  EXPECT_EQ(clicks().back(), "l_danmuset_save");
}

TEST_F(SettingsScreenTest, AValueNotEndedIsDroppedWhenTheAlertIsTurnedOff) {
  open();
  flip(switchAt(1, 0));
  // The pointer is kept because turning the alert off removes the field's row.
  auto field = screen->jingdouTextField;
  h.type(*field, "9");
  flip(switchAt(1, 0));
  EXPECT_EQ(screen->tableView->numberOfRows(1), 1);
  // Ending the editing after its row is gone writes nothing and raises no alert, so the model
  // keeps 520.
  field->resignFirstResponder();
  EXPECT_EQ(screen->dataModel->jingdouGreaterThanOrEqualToValue, 520u);
  EXPECT_EQ(alertMessage(), "");
}

TEST_F(SettingsScreenTest, PickersWriteTheScreensModelWhichOnlyDoneStores) {
  open();
  screen->tableView->tapRow({0, 0});
  h.step(1);
  auto* picker = dynamic_cast<Detail*>(nav->topViewController());
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->title(), "用户等级");
  // Row 0 is 不限制 and carries the checkmark for level 0. Row 5 reads "5级以上", and tapping it stores
  // 5, so the row index is the level.
  ASSERT_EQ(picker->tableView->numberOfRows(0), 51);
  EXPECT_EQ(picker->tableView->cellForRow({0, 0})->accessoryType, CellAccessory::Checkmark);
  EXPECT_EQ(picker->tableView->cellForRow({0, 5})->textLabel()->text(), "5级以上");
  h.snapshot("danmaku_assistant_settings_picker");
  // The picker pops itself and writes into the screen's model, not into the preferences.
  picker->tableView->tapRow({0, 5});
  h.step(1);
  EXPECT_EQ(nav->topViewController(), screen.get());
  EXPECT_EQ(texts(0, 0), (std::vector<std::string>{"用户等级", "5级以上"}));
  EXPECT_EQ(screen->dataModel->userLevel, 5u);
  EXPECT_FALSE(stored()) << "the picker stores nothing";

  // 取消 dismisses the screen and records its click, and the picker's change is lost.
  screen->backButton->simulateTap();
  h.step(1);
  EXPECT_FALSE(isPresented());
  EXPECT_FALSE(stored()) << "取消 stores nothing";
  EXPECT_EQ(clicks(), (std::vector<std::string>{"l_danmuset_userlevel", "l_danmuset_cancel"}));

  // A new screen loads the preferences again. Since 取消 stored nothing, it shows 不限制 again.
  open();
  EXPECT_EQ(texts(0, 0), (std::vector<std::string>{"用户等级", "不限制"})) << "a new opening reads the stored settings";
  const std::vector<std::pair<int, std::vector<std::string>>> pickers = {
      {1, {"不限制", "赠送初级嘉护以上", "赠送中级嘉护以上", "赠送高级嘉护以上"}}, {2, {"不限制", "仅房管身份"}}};
  for (const auto& [row, rows] : pickers) {
    screen->tableView->tapRow({0, row});
    h.step(1);
    auto* p = dynamic_cast<Detail*>(nav->topViewController());
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->rowTexts(), rows);
    // The last row of each picker is chosen: index 3 for paidMembershipLevel and index 1, 仅房管身份,
    // which turns roomManagerIdentity on.
    p->tableView->tapRow({0, static_cast<int>(rows.size()) - 1});
    h.step(1);
  }
  // userLevel is chosen again because the earlier choice was dropped by 取消.
  screen->tableView->tapRow({0, 0});
  h.step(1);
  dynamic_cast<Detail*>(nav->topViewController())->tableView->tapRow({0, 5});
  h.step(1);
  screen->rightButton->simulateTap();
  h.step(1);
  auto saved = zvDanmakuAssistSettingModel::load();
  EXPECT_EQ(saved->userLevel, 5u);
  EXPECT_EQ(saved->paidMembershipLevel, 3u);
  EXPECT_TRUE(saved->roomManagerIdentity);

  open();
  screen->tableView->tapRow({0, 0});
  h.step(1);
  // Row 0, 不限制, must overwrite the stored 5 with 0.
  dynamic_cast<Detail*>(nav->topViewController())->tableView->tapRow({0, 0});
  h.step(1);
  screen->rightButton->simulateTap();
  h.step(1);
  EXPECT_EQ(zvDanmakuAssistSettingModel::load()->userLevel, 0u) << "不限制 stores 0";
}

TEST_F(SettingsScreenTest, OnAPadOnlyTheFilterSectionExists) {
  open("pad");
  // On a pad the gift alert section is not built, so only the four filter rows remain.
  EXPECT_EQ(screen->tableView->numberOfSections(), 1);
  EXPECT_EQ(screen->tableView->numberOfRows(0), 4);
}

}  // namespace
