// The person centre: its rows, their actions, the avatar through the picker, and logout.

#include "account/person_center_cell.h"
#include "account/person_center_view_controller.h"
#include "account/web_view_controllers.h"
#include "foundation/api/api_service.h"
#include "foundation/ui/progress.h"
#include "platform/services/image_picker.h"
#include "platform/ui/finders.h"
#include "tests/account/account_fixture.h"
#include "tests/support/ui/hostile_text.h"

namespace accounttest {
namespace {

using platform::services::ImagePickerController;
using platform::services::ImagePickerSource;

// One table row flattened for comparison: its title, detail, whether it can be tapped through, and
// the detail colour.
struct Row {
  std::string title, detail;
  bool hasNext;
  std::string colour;
};

// Flattens every section in order, so index i counts across sections: 0 is the avatar, 1 to 5 the
// middle section, 6 the room row.
std::vector<Row> rowsOf(const ZVPersonCenterTableViewModel& model) {
  std::vector<Row> out;
  for (const auto& section : model.cellModels)
    for (const auto& m : section) out.push_back({m->title, m->detail, m->hasNext, m->detailColor});
  return out;
}

class PersonCenterTest : public AccountTest {
 protected:
  // Signs "anchor" in on the login screen and lands on the person centre.
  std::shared_ptr<ZVPersonCenterViewController> openCentre(const Json& fields = Json::object()) {
    // The user is created without a room. Its fields are set on the simulator before signing in
    // through the typed account and password.
    sim_->addUser("anchor", md5Of("secret"), false);
    sim_->setUserFields("anchor", fields);
    auto login = showLogin();
    h.type(*login->accountTF, "anchor");
    h.type(*login->passwordTF, "secret");
    h.tapButton("登  录");
    EXPECT_TRUE(waitFor([&] { return topClass() == "ZVPersonCenterViewController" && !nav_->isTransitioning(); }));
    auto centre = std::dynamic_pointer_cast<ZVPersonCenterViewController>(nav_->viewControllers().back());
    // Its own refresh on appearing.
    EXPECT_TRUE(waitFor([&] { return centre && !centre->tableViewModel->cellModels[0].empty(); }));
    return centre;
  }
  // Builds the middle avatar path as "avatar/<uid>_middle.jpg" from the session user. It gives an
  // empty path when no one is signed in.
  std::string middleAvatarPath() const {
    auto user = ZVSessionStore::sharedInstance().userModel();
    return user ? "avatar/" + user->uid.value_or("") + "_middle.jpg" : "";
  }
  // Taps the row, then settles so any push, alert or request the tap starts has happened before
  // checks.
  void tapRow(ZVPersonCenterViewController& centre, int section, int row) {
    centre.personTable->tapRow({section, row});
    h.settle();
  }
};

TEST(PersonCenterRows, BuiltFromTheUser) {
  struct Case {
    const char* name;
    std::function<void(ZVUserModel&)> edit;
    std::vector<Row> rows;
  };
  // Each case starts from a nickname, a middle avatar address and ident_status "0", then applies
  // its own edit.
  auto base = [](ZVUserModel& u) {
    u.nickname = zv::received::Id("主播");
    u.avatar = Json{{"middle", "http://127.0.0.1/avatar/m.jpg"}};
    u.ident_status = "0";
  };
  // The avatar and nickname rows are the same in every case: the avatar can be tapped, the
  // nickname cannot.
  const Row avatar{"头像", "", true, ""}, nick{"昵称", "主播", false, "999999"};
  // For the real-name row, "0" and "-1" can be tapped, "1" and "2" cannot, and an unknown status
  // shows no detail but can be tapped. E-mail and phone can be tapped until their status is 1. QQ
  // can be tapped until it is set. With has_room 1 the last row shows the session room number with
  // room settings.
  const Case cases[] = {
      {"nothing verified", [](ZVUserModel&) {},
       {avatar, nick, {"实名认证", "未认证", true, "333333"}, {"邮箱", "", true, "999999"},
        {"手机号", "", true, "999999"}, {"QQ", "", true, "999999"}, {"申请直播间", "", true, "ff7700"}}},
      {"verified, bound, with a room",
       [](ZVUserModel& u) {
         u.ident_status = "2";
         u.email = zv::received::Id("a@zvlive.local");
         u.email_status = ZVNumber(1);
         u.mobile_phone = zv::received::Id("13800000000");
         u.phone_status = ZVNumber(1);
         u.qq = zv::received::Id("10001");
         u.has_room = ZVNumber(1);
       },
       {avatar, nick, {"实名认证", "已认证", false, "333333"}, {"邮箱", "a@zvlive.local", false, "999999"},
        {"手机号", "13800000000", false, "999999"}, {"QQ", "10001", false, "999999"},
        {"房间号:12345", "直播设置", true, "ff7700"}}},
      {"under review, unverified e-mail and phone",
       [](ZVUserModel& u) {
         u.ident_status = "1";
         u.email = zv::received::Id("a@zvlive.local");
         u.email_status = ZVNumber(0);
         u.mobile_phone = zv::received::Id("13800000000");
       },
       {avatar, nick, {"实名认证", "认证中", false, "333333"}, {"邮箱", "a@zvlive.local", true, "999999"},
        {"手机号", "13800000000", true, "999999"}, {"QQ", "", true, "999999"}, {"申请直播间", "", true, "ff7700"}}},
      {"failed identity, has_room 0",
       [](ZVUserModel& u) {
         u.ident_status = "-1";
         u.has_room = ZVNumber(0);
       },
       {avatar, nick, {"实名认证", "认证失败", true, "333333"}, {"邮箱", "", true, "999999"},
        {"手机号", "", true, "999999"}, {"QQ", "", true, "999999"}, {"申请直播间", "", true, "ff7700"}}},
      {"unknown identity status", [](ZVUserModel& u) { u.ident_status = "7"; },
       {avatar, nick, {"实名认证", "", true, "333333"}, {"邮箱", "", true, "999999"}, {"手机号", "", true, "999999"},
        {"QQ", "", true, "999999"}, {"申请直播间", "", true, "ff7700"}}},
  };
  // The session room model supplies 12345 for the room row title. It is reset after the cases so
  // later tests start without it.
  auto room = std::make_shared<ZVRoomModel>();
  room->room_id = zv::received::Id("12345");
  ZVSessionStore::sharedInstance().setZvRoomModel(room);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ZVUserModel user;
    base(user);
    c.edit(user);
    ZVPersonCenterTableViewModel model;
    model.bindWithUserModel(user);
    model.bindWithUserModel(user);  // rebinding replaces the rows
    // Three sections of one, five and one rows, checked after the second bind to show the rows are
    // not added twice.
    ASSERT_EQ(model.cellModels.size(), 3u);
    EXPECT_EQ(model.cellModels[0].size(), 1u);
    EXPECT_EQ(model.cellModels[1].size(), 5u);
    EXPECT_EQ(model.cellModels[2].size(), 1u);
    auto rows = rowsOf(model);
    ASSERT_EQ(rows.size(), c.rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i].title, c.rows[i].title) << i;
      EXPECT_EQ(rows[i].detail, c.rows[i].detail) << i;
      EXPECT_EQ(rows[i].hasNext, c.rows[i].hasNext) << i;
      EXPECT_EQ(rows[i].colour, c.rows[i].colour) << i;
    }
    EXPECT_EQ(model.cellModels[0][0]->imageUrl, "http://127.0.0.1/avatar/m.jpg");
    // The avatar row is 70 high and the others are 44. Section 0 has a 10-high header and section
    // 2 a 16-high one.
    EXPECT_EQ(model.rowHeightForIndexPath({0, 0}), 70);
    EXPECT_EQ(model.rowHeightForIndexPath({1, 3}), 44);
    EXPECT_EQ(model.headerHeightForSection(0), 10);
    EXPECT_EQ(model.headerHeightForSection(2), 16);
  }
  ZVSessionStore::sharedInstance().resetForTests();

  // modelWithArray takes exactly four elements and returns nothing for three or five. With a "0"
  // third element the row cannot be tapped, and with an empty fourth it has no image address.
  EXPECT_FALSE(ZVPersonCenterCellViewModel::modelWithArray({"a", "b", "1"}));
  EXPECT_FALSE(ZVPersonCenterCellViewModel::modelWithArray({"a", "b", "1", "c", "d"}));
  auto row = ZVPersonCenterCellViewModel::modelWithArray({"邮箱", "x", "0", ""});
  ASSERT_TRUE(row);
  EXPECT_FALSE(row->imageUrl);
  EXPECT_FALSE(row->hasNext);
}

// Every text of the user's answer and the room number show as one clean line, whatever the
// platform put in them; the rows' flags still read the values.
TEST(PersonCenterRows, HostileAnswerTextsShowAsOneCleanLine) {
  using zv::received::Field;
  auto room = std::make_shared<ZVRoomModel>();
  for (const auto& hostile : testsupport::hostileTextsEveryKind()) {
    SCOPED_TRACE(hostile.name);
    room->room_id = zv::received::Id(hostile.text);
    ZVSessionStore::sharedInstance().setZvRoomModel(room);
    ZVUserModel user;
    // One hostile text fills all four user texts and the room number. has_room 1 makes the last
    // row show that number.
    user.nickname = user.email = user.mobile_phone = user.qq = zv::received::Id(hostile.text);
    user.has_room = ZVNumber(1);
    ZVPersonCenterTableViewModel model;
    model.bindWithUserModel(user);
    const auto rows = rowsOf(model);
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_TRUE(testsupport::isOneCleanLine(rows[1].detail, Field::Name));       // nickname
    EXPECT_TRUE(testsupport::isOneCleanLine(rows[3].detail, Field::Broadcast));  // email
    EXPECT_TRUE(testsupport::isOneCleanLine(rows[4].detail, Field::Name));       // phone
    EXPECT_TRUE(testsupport::isOneCleanLine(rows[5].detail, Field::Name));       // QQ
    EXPECT_TRUE(testsupport::isOneCleanLine(rows[6].title, Field::Broadcast));   // "房间号:" and the number
    EXPECT_FALSE(rows[5].hasNext);
  }
  ZVSessionStore::sharedInstance().resetForTests();
}

TEST_F(PersonCenterTest, RowsOnScreenAndTheirActions) {
  // Identity is unverified and the phone is verified, but no e-mail is verified.
  auto centre = openCentre(Json{{"ident_status", "0"}, {"phone_status", 1}, {"mobile_phone", "13800000000"}});
  ASSERT_TRUE(centre);
  EXPECT_EQ(centre->title(), "个人中心");
  auto avatarCell = std::dynamic_pointer_cast<ZVPersonCenterCell>(centre->personTable->cellForRow({0, 0}));
  ASSERT_TRUE(avatarCell);
  EXPECT_EQ(avatarCell->accessoryType, ui::CellAccessory::DisclosureIndicator);
  // A corner radius of 29, half of the 58 side, makes the avatar round.
  EXPECT_EQ(avatarCell->detailImageView->frame().size, ui::Size(58, 58));
  EXPECT_EQ(avatarCell->detailImageView->cornerRadius(), 29);
  EXPECT_EQ(centre->personTable->rectForRow({0, 0}).height(), 70);
  EXPECT_EQ(centre->personTable->rectForRow({1, 0}).height(), 44);
  // The avatar comes through the picture loader.
  ASSERT_TRUE(waitFor([&] { return avatarCell->detailImageView->image() != nullptr; }));
  EXPECT_GE(sim_->pictureDownloads(middleAvatarPath()), 1);
  snap("account_person_centre_rows");

  // The nickname row never reacts.
  tapRow(*centre, 1, 0);
  EXPECT_EQ(topClass(), "ZVPersonCenterViewController");
  // Real name with a verified phone but no verified e-mail.
  tapRow(*centre, 1, 1);
  EXPECT_TRUE(showsText("实名认证需要先验证手机号和邮箱"));
  EXPECT_EQ(topClass(), "ZVPersonCenterViewController");
  h.step(2.0);

  struct Case {
    int section, row;
    std::string screen;
  };
  // A verified phone cannot be tapped.
  tapRow(*centre, 1, 3);
  EXPECT_EQ(topClass(), "ZVPersonCenterViewController");
  // The e-mail and QQ rows push their binding screens. After each pop the test waits for a my_info
  // request before the next row.
  const Case pushes[] = {{1, 2, kBindEmail}, {1, 4, kBindQQ}};
  for (const auto& c : pushes) {
    SCOPED_TRACE(c.screen);
    tapRow(*centre, c.section, c.row);
    h.step(0.5);
    EXPECT_EQ(topClass(), c.screen);
    nav_->popViewController(false);
    ASSERT_TRUE(waitForRequests("my_info", 1));
    h.settle();
  }

  // The room entry: the identity is not verified yet.
  tapRow(*centre, 2, 0);
  ASSERT_TRUE(waitFor([&] { return showsText("请先完成实名认证"); }));
  // The spinner from the room check is removed once the message shows.
  EXPECT_FALSE(centre->view()->viewWithTag(zv::kProgressSpinnerTag));
  h.step(2.0);

  // Verified: the level is enough for the room application.
  sim_->setUserFields("anchor", Json{{"ident_status", "2"}, {"email_status", 1}, {"email", "a@zvlive.local"}});
  sim_->setRoomApplyLevel(1);
  centre->refreshUserInfo();
  ASSERT_TRUE(waitFor([&] { return centre->dataController->userModel->ident_status == "2"; }));
  EXPECT_FALSE(centre->tableViewModel->cellModels[1][1]->hasNext);
  tapRow(*centre, 2, 0);
  ASSERT_TRUE(waitFor([&] { return topClass() == kRoomApplication; }));

  // The real-name row can no longer be tapped once verified.
  nav_->popViewController(false);
  h.settle();
  tapRow(*centre, 1, 1);
  EXPECT_EQ(topClass(), "ZVPersonCenterViewController");
}

TEST_F(PersonCenterTest, RealNameOpensWhenPhoneAndEmailAreVerified) {
  // Verification failed before, but with phone and e-mail both verified the real-name row opens
  // the authentication screen.
  auto centre = openCentre(Json{{"ident_status", "-1"}, {"phone_status", 1}, {"email_status", 1},
                                {"email", "a@zvlive.local"}, {"mobile_phone", "13800000000"}});
  ASSERT_TRUE(centre);
  tapRow(*centre, 1, 1);
  ASSERT_TRUE(waitFor([&] { return topClass() == "ZVPersonCenterAuthViewController"; }));
}

TEST_F(PersonCenterTest, AvatarThroughThePickerToTheUpload) {
  auto centre = openCentre();
  ASSERT_TRUE(centre);
  // The my_info count before the upload lets the wait below detect the refresh that follows a
  // successful upload.
  const size_t infos = sim_->requestsFor("my_info").size();

  tapRow(*centre, 0, 0);
  auto sheet = h.alert();
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->alertTitle(), "上传头像");
  EXPECT_EQ(sheet->preferredStyle(), ui::AlertStyle::ActionSheet);
  EXPECT_EQ(sheet->buttonTitlesInDisplayOrder(), (std::vector<std::string>{"从相册选择", "拍照", "取消"}));
  snap("account_person_centre_avatar_sheet");
  ASSERT_TRUE(h.pressAlertButton("从相册选择"));
  h.step(0.5);
  auto picker = std::dynamic_pointer_cast<ImagePickerController>(nav_->presentedViewController());
  ASSERT_TRUE(picker);
  EXPECT_EQ(picker->sourceType, ImagePickerSource::PhotoLibrary);
  EXPECT_TRUE(picker->allowsEditing);
  // The picked image is 120 by 80 and editing is allowed, so what is sent is expected to be
  // square.
  ASSERT_TRUE(picker->pickImage(ui::Image::filled(ui::Size(120, 80), ui::Color::white())));
  ASSERT_TRUE(waitFor([&] { return sim_->requestsFor("my_info").size() > infos; }));
  EXPECT_FALSE(nav_->presentedViewController());
  EXPECT_TRUE(showsText("头像上传成功"));
  auto uploads = sim_->requestsFor("set_userinfo");
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_TRUE(uploads[0].accepted);
  EXPECT_EQ(uploads[0].param("key"), "txpic");
  ASSERT_EQ(uploads[0].files.size(), 1u);
  EXPECT_EQ(uploads[0].files[0].name, "Filedata");
  // The edited picture is the centred square.
  auto sent = ui::Image::fromData(std::vector<uint8_t>(uploads[0].files[0].data.begin(), uploads[0].files[0].data.end()));
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->pixelWidth(), sent->pixelHeight());
  // The avatar's addresses are fetched again, and the row shows the picture picked (white; the
  // simulator's own is coloured).
  ASSERT_TRUE(waitFor([&] { return sim_->pictureDownloads(middleAvatarPath()) >= 2; }));
  // The cell is looked up again on each poll rather than kept, since the table is read anew after
  // the refresh.
  auto shownAvatar = [&]() -> ui::ImagePtr {
    auto cell = std::dynamic_pointer_cast<ZVPersonCenterCell>(centre->personTable->cellForRow({0, 0}));
    return cell ? cell->detailImageView->image() : nullptr;
  };
  EXPECT_TRUE(waitFor([&] {
    auto shown = shownAvatar();
    if (!shown) return false;
    // A near-white centre pixel tells the picked white picture apart from the simulator's coloured
    // one.
    const ui::Color centre = shown->pixel(shown->pixelWidth() / 2, shown->pixelHeight() / 2);
    return centre.r > 0.95 && centre.g > 0.95 && centre.b > 0.95;
  }));

  // The camera: the front one, over the screen.
  h.step(2.0);
  tapRow(*centre, 0, 0);
  ASSERT_TRUE(h.pressAlertButton("拍照"));
  h.step(0.5);
  picker = std::dynamic_pointer_cast<ImagePickerController>(nav_->presentedViewController());
  ASSERT_TRUE(picker);
  EXPECT_EQ(picker->sourceType, ImagePickerSource::Camera);
  EXPECT_EQ(picker->cameraDevice, platform::services::ImagePickerCamera::Front);
  EXPECT_EQ(picker->modalPresentationStyle, ui::ViewController::PresentationStyle::OverFullScreen);
  // A failed upload shows its message and does not refresh.
  sim_->setFault("set_userinfo", zvsim::ApiFault{.error = 204, .msg = "头像上传失败"});
  // The my_info count is taken before the failed upload, to show that no refresh follows it.
  const size_t infosBefore = sim_->requestsFor("my_info").size();
  picker->pickImage(ui::Image::filled(ui::Size(40, 40), ui::Color::black()));
  ASSERT_TRUE(waitFor([&] { return showsText("头像上传失败"); }));
  h.step(1.0);
  EXPECT_EQ(sim_->requestsFor("my_info").size(), infosBefore);

  // A cancel closes the picker.
  h.step(2.0);
  tapRow(*centre, 0, 0);
  h.pressAlertButton("从相册选择");
  h.step(0.5);
  picker = std::dynamic_pointer_cast<ImagePickerController>(nav_->presentedViewController());
  ASSERT_TRUE(picker);
  // Cancelling dismisses the picker, leaving nothing presented.
  picker->cancel();
  h.step(0.5);
  EXPECT_FALSE(nav_->presentedViewController());
}

TEST_F(PersonCenterTest, WithoutACameraAndOnAPad) {
  // The patch offers only the photo library as a source, sets the pad idiom and sets a 768 by 1024
  // screen.
  patch(Json{{"services", {{"image_picker", {{"sources", Json::array({"photo_library"})}}}}},
             {"app", {{"idiom", "pad"}}},
             {"ui", {{"screen_width", 768}, {"screen_height", 1024}}}});
  auto centre = openCentre();
  ASSERT_TRUE(centre);
  tapRow(*centre, 0, 0);
  auto sheet = h.alert();
  ASSERT_TRUE(sheet);
  // Without a camera source the sheet has no button for taking a photo.
  EXPECT_EQ(sheet->buttonTitlesInDisplayOrder(), (std::vector<std::string>{"从相册选择", "取消"}));
  ASSERT_TRUE(h.pressAlertButton("从相册选择"));
  h.step(0.5);
  // On a pad the picker sits in photoPopover rather than being presented.
  ASSERT_TRUE(centre->photoPopover);
  EXPECT_TRUE(centre->photoPopover->isPopoverVisible());
  // It points at the avatar row.
  const ui::Rect row = centre->personTable->convertRectTo(centre->personTable->rectForRow({0, 0}), nullptr);
  EXPECT_EQ(centre->photoPopover->anchorRect(), row);
  EXPECT_EQ(centre->photoPopover->arrowDirections(), ui::popover_arrow::Any);
  auto picker = std::dynamic_pointer_cast<ImagePickerController>(centre->photoPopover->contentViewController());
  ASSERT_TRUE(picker);
  picker->pickImage(ui::Image::filled(ui::Size(40, 40), ui::Color::white()));
  h.step(0.5);
  // The popover is released once a picture is picked, and the upload still goes out.
  EXPECT_FALSE(centre->photoPopover);
  ASSERT_TRUE(waitForRequests("set_userinfo", 1));
  // No camera: opening it does nothing.
  centre->openCamera();
  h.settle();
  EXPECT_FALSE(std::dynamic_pointer_cast<ImagePickerController>(nav_->presentedViewController()));
}

TEST_F(PersonCenterTest, OlderSystemsUseTheOlderSheet) {
  patch(Json{{"app", {{"system_version", "7.1"}}}});
  auto centre = openCentre();
  ASSERT_TRUE(centre);
  tapRow(*centre, 0, 0);
  // The older sheet is drawn in front and tapped where drawn.
  ui::View* sheet = ui::frontAlert(*h.window());
  ASSERT_TRUE(sheet);
  EXPECT_TRUE(ui::findButton(*sheet, "从相册选择") && ui::findButton(*sheet, "取消"));
  ASSERT_TRUE(h.pressAlertButton("拍照"));
  h.step(0.5);
  auto picker = std::dynamic_pointer_cast<ImagePickerController>(nav_->presentedViewController());
  ASSERT_TRUE(picker);
  EXPECT_EQ(picker->sourceType, ImagePickerSource::Camera);
  // Below 8.0 the camera covers the screen.
  EXPECT_EQ(picker->modalPresentationStyle, ui::ViewController::PresentationStyle::FullScreen);
}

}  // namespace
}  // namespace accounttest
