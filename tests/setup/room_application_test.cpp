// The room application and room settings screens against the simulator, with the picker and
// the editor they open.

#include "account/account_binding_screens.h"
#include "account/account_screens.h"
#include "account/person_center_view_controller.h"
#include "account/web_view_controllers.h"
#include "foundation/api/api_config.h"
#include "setup/zv_apply_room_info_view_controller.h"
#include "setup/zv_apply_room_phone_view_controller.h"
#include "setup/zv_set_live_category_view_controller.h"
#include "tests/setup/setup_fixture.h"
#include "tests/support/ui/hostile_text.h"

namespace {

using platform::ui::IndexPath;

// The applying path: count(kApply) and lastParam(kApply, ...) read the submits the simulator
// received, and tests compare counts taken before and after a tap so earlier submits don't matter.
constexpr const char* kApply = "applivecompanion/applySubmit";
// The category save path; the application tests expect none of these calls, and the settings test
// expects exactly one per pick.
constexpr const char* kSave = "applivecompanion/update_room_cate";
// Faulted in the hostile-name test so that the picker's first column holds a single category with
// tag_id "31" and the hostile name.
constexpr const char* kColumnDetail = "CateList/getColumnDetail";
// Faulted to an empty array so that the hostile category has no sub-categories and the pick ends
// on its first-column row.
constexpr const char* kChild = "CateList/getchild";

// Set-up screens plus account screens, so the person centre, its web pages and the application can
// all be pushed onto the simulated stack.
class RoomApplicationTest : public SetupTest {
 protected:
  // The base set-up screens are registered first, then the account and binding screens that the
  // application flow pushes or pops back to.
  void registerScreens() override {
    SetupTest::registerScreens();
    registerAccountScreens();
    registerAccountBindingScreens();
  }
  // By default the person centre sits under the application. A successful submit replaces it with
  // the set-up screen; with false, the submit leaves the screens below in place.
  std::shared_ptr<ZVApplyRoomPhoneViewController> openApplication(bool overPersonCentre = true) {
    if (overPersonCentre) push<ZVPersonCenterViewController>("ZVPersonCenterViewController");
    return push<ZVApplyRoomPhoneViewController>("ZVApplyRoomPhoneViewController");
  }
  // This assumes a screen is on the stack, because topViewController() is dereferenced directly.
  std::string topName() const { return nav_->topViewController()->className(); }
  // These are the class names from bottom to top, so a test can compare the whole stack after a
  // submit.
  std::vector<std::string> stackNames() const {
    std::vector<std::string> names;
    for (const auto& vc : nav_->viewControllers()) names.push_back(vc->className());
    return names;
  }
  // Picks a category in the pushed picker: a row of the first column, then a sub-category row
  // when the category has them.
  void pickCategory(int row, std::optional<int> sub = std::nullopt) {
    // The picker has to be the newest pushed screen; callers tap the category row and step once
    // before calling this.
    auto picker = std::dynamic_pointer_cast<ZVSetLiveCategoryViewController>(nav_->viewControllers().back());
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(waitIdle(*picker->view()));
    // Section 0 is the only section tapped; the row picks a first-column category.
    picker->rightTable->tapRow(IndexPath{0, row});
    ASSERT_TRUE(waitIdle(*picker->view()));
    // The sub-category table is only tapped when the case asks for it, for categories that have
    // children.
    if (sub) picker->thirdCategoryView->tableView->tapRow(IndexPath{0, *sub});
    // The picker leaving the top shows that it popped itself after reporting the choice.
    ASSERT_TRUE(waitFor([&] { return topName() != "ZVSetLiveCategoryViewController"; }));
    h.step(1);  // the pop animation
  }
  // This finds a settings row by view tag (1 for the title, 2 for the notice, 3 for the category).
  // It yields null when the tagged view is missing or isn't a Button.
  static platform::ui::Button* row(ZVBaseViewController& vc, int64_t tag) {
    return dynamic_cast<platform::ui::Button*>(vc.view()->viewWithTag(tag));
  }
};

// The submit checks the category before the phone, and neither failing check sends an application.
TEST_F(RoomApplicationTest, ApplicationChecksComeInOrder) {
  auto vc = openApplication();
  EXPECT_EQ(nav_->topViewController()->title(), "申请直播间");
  EXPECT_EQ(vc->tfPhone->placeholder(), "请输入您当前绑定的手机号");
  EXPECT_EQ(vc->btnOK->cornerRadius(), 6);
  h.snapshot("setup_apply_room_empty");

  ASSERT_TRUE(h.tapButton("提交申请"));
  EXPECT_EQ(hudText(*vc->view()), "请选择一个分类");
  // Setting the tag fields directly stands in for a pick, so the second tap gets past the category
  // check and stops at the empty phone.
  vc->tag_id = "12";
  vc->tag_name = "球球";
  h.step(2);
  ASSERT_TRUE(h.tapButton("提交申请"));
  EXPECT_EQ(hudText(*vc->view()), "请输入您绑定的手机号");
  EXPECT_EQ(count(kApply), 0u);
}

TEST_F(RoomApplicationTest, AgreementToggleDisablesSubmitAndThePageOpens) {
  auto vc = openApplication();
  ASSERT_TRUE(h.tap(vc->btnProtocal.get()));
  EXPECT_TRUE(vc->btnProtocal->isSelected());
  // When the agreement button is selected, the terms are declined, so submitting is disabled until
  // it is tapped again.
  EXPECT_FALSE(vc->btnOK->isEnabled());
  h.snapshot("setup_apply_room_declined");
  ASSERT_TRUE(h.tap(vc->btnProtocal.get()));
  EXPECT_TRUE(vc->btnOK->isEnabled());

  ASSERT_TRUE(h.tapButton("《岚舟直播协议》"));
  h.step(1);
  auto page = std::dynamic_pointer_cast<ZVPersonCenterWebViewController>(nav_->viewControllers().back());
  ASSERT_NE(page, nullptr);
  // The agreement page's URL is built from the API base URL plus the fixed path.
  EXPECT_EQ(page->urlstr, ZVAPIConfig::baseURL() + "api/applivecompanion/applyAgree");
  EXPECT_EQ(page->titleStr, "岚舟直播协议");
}

TEST_F(RoomApplicationTest, ChosenCategoryIsShownAndSentWithThePhoneUnderQq) {
  struct Case {
    int row;
    std::optional<int> sub;
    std::string label, tagId, id;
  } cases[] = {
      {1, std::nullopt, "球球", "12", "0"},
      {0, 1, "王者峡谷-娱乐模式", "11", "112"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case starts from the root, so the person centre and the application are fresh and the
    // final stack can be compared whole.
    nav_->popToRootViewController(false);
    h.settle();
    auto vc = openApplication();
    ASSERT_TRUE(h.tap(vc->btnType.get()));
    h.step(1);
    pickCategory(c.row, c.sub);
    EXPECT_EQ(vc->labelType->text(), c.label);
    // The picker only reports the choice for an application.
    EXPECT_EQ(count(kSave), 0u);
    h.type(*vc->tfPhone, "13800138000");
    if (c.row == 0) h.snapshot("setup_apply_room_filled");
    // The count is taken before the tap because requests from the earlier case stay counted.
    const size_t before = count(kApply);
    ASSERT_TRUE(h.tapButton("提交申请"));
    ASSERT_TRUE(waitForRequests(kApply, before + 1));
    ASSERT_TRUE(waitFor([&] { return topName() == "zvSetViewController"; }));
    // The phone number goes out under the "qq" parameter.
    EXPECT_EQ(lastParam(kApply, "qq"), "13800138000");
    EXPECT_EQ(lastParam(kApply, "tag_id"), c.tagId);
    EXPECT_EQ(lastParam(kApply, "id"), c.id);
    h.step(1);
    // The set-up screen took the person centre's place above the root.
    EXPECT_EQ(stackNames(), (std::vector<std::string>{"SimRootStandIn", "zvSetViewController"}));
  }
}

TEST_F(RoomApplicationTest, SuccessWithoutThePersonCentreKeepsTheStack) {
  push<ZVPersonCenterWebViewController>("ZVPersonCenterWebViewController");
  auto vc = openApplication(false);
  vc->tag_id = "12";
  h.type(*vc->tfPhone, "13800138000");
  ASSERT_TRUE(h.tapButton("提交申请"));
  ASSERT_TRUE(waitForRequests(kApply, 1));
  ASSERT_TRUE(waitFor([&] { return topName() != "ZVApplyRoomPhoneViewController"; }));
  h.step(1);
  // Without the person centre, the set-up screen goes in under the web page that was on top, and
  // only the application leaves.
  EXPECT_EQ(stackNames(), (std::vector<std::string>{"SimRootStandIn", "zvSetViewController",
                                                    "ZVPersonCenterWebViewController"}));
}

TEST_F(RoomApplicationTest, RoomSettingsShowTheRoomDecoded) {
  // The room's answer leaves its names decoded, as the mapper reads them.
  auto answer = std::static_pointer_cast<ZVRoomModel>(ZVRoomModel::jsonModelClass().map(
      platform::Json{{"game_name", "娱乐&amp;生活"}, {"child_name", "街&amp;舞"}}));
  // The mapper turns "&amp;" into "&", so the label shows "娱乐&生活-街&舞": the game name and child
  // name joined by "-".
  ASSERT_TRUE(answer);
  sessionRoom()->game_name = answer->game_name;
  sessionRoom()->child_name = answer->child_name;
  auto vc = push<ZvApplyRoomInfoViewController>("ZvApplyRoomInfoViewController");
  ASSERT_TRUE(waitIdle(*vc->view()));
  EXPECT_EQ(nav_->topViewController()->title(), "直播设置");
  EXPECT_EQ(vc->labelRoomId->text(), sim_->room("anchor")["room_id"].get<std::string>());
  EXPECT_EQ(vc->labelRoomName->text(), "anchor的直播间");
  EXPECT_EQ(vc->labelRoomNote->text(), "欢迎来到直播间");
  EXPECT_EQ(vc->labelRoomType->text(), "娱乐&生活-街&舞");
  EXPECT_EQ(vc->btnOK->cornerRadius(), 4);
  // The rows that open a screen show the row arrow; the room number only shows.
  auto arrows = [](platform::ui::View* row) {
    int n = 0;
    for (const auto& v : row->subviews()) n += v->isKindOf("RowArrowView") && !v->isHidden();
    return n;
  };
  // Rows 1 to 3 each carry exactly one visible arrow, and the room-number row carries none.
  for (int64_t tag : {1, 2, 3}) EXPECT_EQ(arrows(row(*vc, tag)), 1) << tag;
  EXPECT_EQ(arrows(vc->labelRoomId->superview()), 0);
  h.snapshot("setup_room_settings");
  ASSERT_TRUE(h.tapButton("确定"));
  h.step(1);
  EXPECT_EQ(topName(), "SimRootStandIn");
}

TEST_F(RoomApplicationTest, RoomSettingsFollowTheEditorAndThePicker) {
  auto vc = push<ZvApplyRoomInfoViewController>("ZvApplyRoomInfoViewController");
  ASSERT_TRUE(waitIdle(*vc->view()));

  // Title, then notice, through the editor.
  struct Edit {
    int64_t row;
    std::string text;
  } edits[] = {{1, "新的房间标题"}, {2, "每晚八点开播"}};
  for (const auto& e : edits) {
    SCOPED_TRACE(e.text);
    ASSERT_TRUE(h.tap(row(*vc, e.row)));
    h.step(1);
    auto editor = topScreenWhenIdle<ZVRoomTextEditViewController>();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(h.tapButton("修改"));
    // The input is cleared first, so the typed text replaces the old title or notice instead of
    // adding to it.
    editor->tvInput->setText("");
    h.type(*editor->tvInput, e.text);
    ASSERT_TRUE(h.tapButton("提交"));
    // After submit the editor leaves edit mode; it is then popped by hand and settled, so the
    // settings screen appears again.
    ASSERT_TRUE(waitFor([&] { return !editor->edit(); }));
    nav_->popViewController(false);
    h.settle();
  }
  // Shown after the screen re-read the session's room on appearance.
  EXPECT_EQ(vc->labelRoomName->text(), "新的房间标题");
  EXPECT_EQ(vc->labelRoomNote->text(), "每晚八点开播");

  // The picker saves the category itself and hands it back.
  ASSERT_TRUE(h.tap(row(*vc, 3)));
  h.step(1);
  pickCategory(1);
  // Exactly one save: the picker saved the category itself when opened from settings, unlike from
  // the application.
  ASSERT_EQ(count(kSave), 1u);
  EXPECT_EQ(vc->labelRoomType->text(), "球球");
  EXPECT_EQ(sessionRoom()->cate_id.value_or(""), "12");
  EXPECT_EQ(zvShown(sessionRoom()->game_name).str(), "球球");
  // Row 1 has no children, so child_name is set but empty, and the label shows the game name
  // alone.
  ASSERT_TRUE(sessionRoom()->child_name);
  EXPECT_EQ(sessionRoom()->child_name->str(), "");
  EXPECT_EQ(sim_->room("anchor")["cate_id"], "12");
  h.snapshot("setup_room_settings_changed");
}

// A category the platform names with anything: the picker's choice reaches the room and the
// settings screen as one clean line, the ids as the platform sent them.
TEST_F(RoomApplicationTest, HostileCategoryNamesReachTheRoomAsOneCleanLine) {
  auto vc = push<ZvApplyRoomInfoViewController>("ZvApplyRoomInfoViewController");
  ASSERT_TRUE(waitIdle(*vc->view()));
  // Each hostile text goes through the same tap-and-pick on the same settings screen; the faults
  // are set again at the start of every round.
  for (const auto& hostile : testsupport::hostileTextsEveryKind()) {
    SCOPED_TRACE(hostile.name);
    zvsim::ApiFault column;
    column.data = platform::Json::array({platform::Json{{"tag_id", "31"}, {"tag_name", hostile.text}}});
    column.times = -1;
    sim_->setFault(kColumnDetail, column);
    zvsim::ApiFault noChildren;
    noChildren.data = platform::Json::array();
    noChildren.times = -1;
    sim_->setFault(kChild, noChildren);
    ASSERT_TRUE(h.tap(row(*vc, 3)));
    h.step(1);
    pickCategory(0);
    // Faults are cleared once the pick has popped, so requests outside the picker get the
    // simulator's normal answers.
    sim_->clearFaults();
    EXPECT_EQ(sessionRoom()->cate_id.value_or(""), "31");
    EXPECT_TRUE(testsupport::isOneCleanLine(zvShown(sessionRoom()->game_name).str(), zv::received::Field::Name));
    EXPECT_TRUE(testsupport::isOneCleanLine(vc->labelRoomType->text(), zv::received::Field::Name));
    // The label and the session's shown name must agree, so any cleaning is the same on both.
    EXPECT_EQ(vc->labelRoomType->text(), zvShown(sessionRoom()->game_name).str());
  }
}

}  // namespace
