// The user refresh, the avatar upload and the room check against the simulator.

#include "account/person_center_data_controller.h"
#include "foundation/api/api_service.h"
#include "tests/account/account_fixture.h"

namespace accounttest {
namespace {

// Records how many times a completion ran and the last values it was given.
struct Outcome {
  int calls = 0;
  bool ok = false;
  std::string message;
  ZVAPIData data;
};

class DataControllerTest : public AccountTest {
 protected:
  // Signs "anchor" in through the API and puts the answer into the session.
  std::shared_ptr<ZVUserModel> signIn(bool withRoom = false) {
    // The simulator stores the MD5 of the password, while the login call is given the plain text.
    // withRoom decides whether the user has a room.
    sim_->addUser("anchor", md5Of("secret"), withRoom);
    std::shared_ptr<ZVUserModel> user;
    ZVAPIService::loginWithUsername("anchor", "secret", false,
                                    [&](bool, const std::string&, const ZVAPIData& d) { user = d.model<ZVUserModel>(); });
    // Waits for the login answer's user model, then puts it into the session as the signed-in
    // user.
    EXPECT_TRUE(waitFor([&] { return user != nullptr; }));
    ZVSessionStore::sharedInstance().setUserModel(user);
    return user;
  }
  // The completion writes into o by reference, so o must outlive the request. Each test keeps its
  // Outcome on the stack and waits on it before that Outcome goes out of scope.
  static ZVAPIResponseBlock capture(Outcome& o) {
    return [&o](bool ok, const std::string& m, const ZVAPIData& d) {
      ++o.calls;
      o.ok = ok;
      o.message = m;
      o.data = d;
    };
  }
  // True once the completion has run at least once.
  bool wait(Outcome& o) { return waitFor([&] { return o.calls > 0; }); }
};

TEST_F(DataControllerTest, RefreshMergesIntoTheSessionUserAndKeepsWhatTheAnswerLeavesOut) {
  auto user = signIn();
  ASSERT_TRUE(user);
  // The session user holds local values first. The answer then sends qq as null and a different
  // nickname. After the refresh the session keeps both local values and takes the answer's email,
  // email_status and ident_status. The controller's own userModel carries the server nickname.
  user->qq = zv::received::Id("12345");
  user->nickname = zv::received::Id("kept nickname");
  sim_->setUserFields("anchor", Json{{"qq", nullptr}, {"email", "a@zvlive.local"}, {"email_status", 1},
                                     {"nickname", "server name"}, {"ident_status", "1"}});
  auto controller = ZVPersonCenterDataController::make();
  Outcome o;
  controller->refreshUserInfo(capture(o));
  ASSERT_TRUE(wait(o));
  EXPECT_TRUE(o.ok);
  EXPECT_EQ(o.message, "");
  // A successful refresh reports an empty message and nil data.
  EXPECT_TRUE(o.data.isNil());
  auto session = ZVSessionStore::sharedInstance().userModel();
  EXPECT_EQ(session, user);  // the same object, merged in place
  EXPECT_EQ(zvForSending(session->qq), "12345");
  EXPECT_EQ(zvForSending(session->email), "a@zvlive.local");
  EXPECT_EQ(intValueOf(session->email_status), 1);
  EXPECT_EQ(session->ident_status, "1");
  EXPECT_EQ(zvForSending(session->nickname), "kept nickname");
  // The token is not touched by the merge.
  EXPECT_EQ(session->token, user->token);
  ASSERT_TRUE(controller->userModel);
  EXPECT_EQ(zvForSending(controller->userModel->nickname), "server name");

  // A failed refresh changes nothing and says nothing.
  sim_->setFault("my_info", zvsim::ApiFault{.error = 500, .msg = "busy"});
  auto before = controller->userModel;
  Outcome failed;
  controller->refreshUserInfo(capture(failed));
  ASSERT_TRUE(wait(failed));
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.message, "");
  EXPECT_EQ(controller->userModel, before);

  // An owner gone before the answer: no merge, the completion still runs once.
  sim_->setUserFields("anchor", Json{{"email", "late@zvlive.local"}});
  Outcome orphan;
  // The controller from make() is not kept, so it is gone before the answer arrives. The extra
  // second after the wait shows the completion does not run a second time, and the session email
  // stays as it was.
  ZVPersonCenterDataController::make()->refreshUserInfo(capture(orphan));
  ASSERT_TRUE(wait(orphan));
  h.step(1.0);
  EXPECT_EQ(orphan.calls, 1);
  EXPECT_TRUE(orphan.ok);
  EXPECT_EQ(zvForSending(session->email), "a@zvlive.local");
}

TEST_F(DataControllerTest, RoomCheckTable) {
  struct Case {
    const char* name;
    Json hasRoom;
    std::optional<std::string> ident;
    Json userlevel;
    Json required, whiteList;
    bool ok;
    std::string result;  // the screen on success, the message on failure
    // The number of level and white-list requests each case expects to be sent.
    size_t levelAsks, whiteListAsks;
  };
  const Json lv5 = Json{{"lv", 5}}, noLv = Json::object();
  // has_room 1 or 2 leads to the room info screen with no requests, whatever the identity.
  // Otherwise ident_status must be "2", or the real-name message returns with no requests. Then
  // the level is fetched: lv at or above the required level (which may be text, and 0 passes with
  // no lv) leads to the phone screen. Below it, the white list decides: 1 or "1" passes, while 0,
  // "0" or null fail with a message naming the required level.
  const Case cases[] = {
      {"room", 1, "0", lv5, 10, 1, true, "ZvApplyRoomInfoViewController", 0, 0},
      {"has_room 2 counts as a room", 2, std::nullopt, lv5, 10, 1, true, "ZvApplyRoomInfoViewController", 0, 0},
      {"identity absent", 0, std::nullopt, lv5, 1, 1, false, "请先完成实名认证", 0, 0},
      {"identity failed", 0, "-1", lv5, 1, 1, false, "请先完成实名认证", 0, 0},
      {"identity under review", nullptr, "1", lv5, 1, 1, false, "请先完成实名认证", 0, 0},
      {"level enough", 0, "2", lv5, 5, 0, true, "ZVApplyRoomPhoneViewController", 1, 0},
      {"required level 0", 0, "2", noLv, 0, 0, true, "ZVApplyRoomPhoneViewController", 1, 0},
      {"required as text", 0, "2", lv5, "5", 0, true, "ZVApplyRoomPhoneViewController", 1, 0},
      {"white list 1", 0, "2", lv5, 10, 1, true, "ZVApplyRoomPhoneViewController", 1, 1},
      {"white list \"1\"", 0, "2", noLv, 1, "1", true, "ZVApplyRoomPhoneViewController", 1, 1},
      {"white list 0", 0, "2", lv5, 10, 0, false, "申请直播间需要用户等级达到Lv10", 1, 1},
      {"white list \"0\"", 0, "2", lv5, 6, "0", false, "申请直播间需要用户等级达到Lv6", 1, 1},
      {"white list none", 0, "2", noLv, 5, nullptr, false, "申请直播间需要用户等级达到Lv5", 1, 1},
  };
  signIn();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim_->clearRequests();
    sim_->setRoomApplyLevel(c.required);
    sim_->setWhiteList(c.whiteList);
    auto controller = ZVPersonCenterDataController::make();
    controller->userModel = std::make_shared<ZVUserModel>();
    // A null hasRoom leaves has_room unset on the model.
    if (!c.hasRoom.is_null()) controller->userModel->has_room = ZVNumber::fromJson(c.hasRoom);
    controller->userModel->ident_status = c.ident;
    controller->userModel->userlevel = c.userlevel;
    Outcome o;
    controller->toLiveRoomOrApplyRoom(capture(o));
    ASSERT_TRUE(wait(o));
    // A further second after the first call shows that no second completion follows.
    h.step(1.0);
    EXPECT_EQ(o.calls, 1);
    EXPECT_EQ(o.ok, c.ok);
    // On success the data is the class name of the next screen, and on failure the message carries
    // the reason.
    EXPECT_EQ(c.ok ? o.data.string() : o.message, c.result);
    EXPECT_EQ(sim_->requestsFor("applivecompanion/getRoomApplyLevel").size(), c.levelAsks);
    EXPECT_EQ(sim_->requestsFor("applivecompanion/isOneWhiteList").size(), c.whiteListAsks);
  }

  // A failed request hands its message on.
  sim_->setFault("applivecompanion/getRoomApplyLevel", zvsim::ApiFault{.error = 9, .msg = "等级查询失败"});
  // ident_status "2" with no room is what gets this controller as far as the level request, where
  // the fault lands.
  auto controller = ZVPersonCenterDataController::make();
  controller->userModel = std::make_shared<ZVUserModel>();
  controller->userModel->ident_status = "2";
  Outcome o;
  controller->toLiveRoomOrApplyRoom(capture(o));
  ASSERT_TRUE(wait(o));
  EXPECT_FALSE(o.ok);
  EXPECT_EQ(o.message, "等级查询失败");
}

TEST_F(DataControllerTest, AvatarUploadSendsAJpegAndPurgesTheAvatarAddresses) {
  signIn();
  auto& loader = ui::RemoteImageLoader::shared();
  // The avatar's small and middle entries are picture addresses; big is not an address.
  const std::string small = sim_->pictureURL("avatar/7_small.jpg"), middle = sim_->pictureURL("avatar/7_middle.jpg");
  auto controller = ZVPersonCenterDataController::make();
  controller->userModel = std::make_shared<ZVUserModel>();
  controller->userModel->avatar = Json{{"small", small}, {"middle", middle}, {"big", "not an address"}};
  // The old pictures in the cache.
  auto old = ui::Image::filled(ui::Size(8, 8), ui::Color::black());
  loader.store(old, small);
  loader.store(old, middle);

  // A refused upload purges nothing.
  auto picture = ui::Image::filled(ui::Size(64, 48), ui::Color::white());
  // A refused upload returns the fault's message and leaves the cache untouched.
  sim_->setFault("set_userinfo", zvsim::ApiFault{.error = 204, .msg = "头像上传失败"});
  Outcome refused;
  controller->uploadUserHeadImage("txpic", picture, capture(refused));
  ASSERT_TRUE(wait(refused));
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.message, "头像上传失败");
  EXPECT_EQ(loader.memoryImage(small), old);

  Outcome o;
  controller->uploadUserHeadImage("txpic", picture, capture(o));
  ASSERT_TRUE(wait(o));
  EXPECT_TRUE(o.ok) << o.message;
  EXPECT_EQ(o.data.string(), "头像上传成功");
  auto uploads = sim_->requestsFor("set_userinfo");
  ASSERT_EQ(uploads.size(), 2u);
  EXPECT_TRUE(uploads[1].accepted) << uploads[1].refusal;
  EXPECT_EQ(uploads[1].param("key"), "txpic");
  ASSERT_EQ(uploads[1].files.size(), 1u);
  // The picture goes as one file part named Filedata of type image/jpeg. Its first two bytes are
  // the JPEG start-of-image marker.
  EXPECT_EQ(uploads[1].files[0].name, "Filedata");
  EXPECT_EQ(uploads[1].files[0].contentType, "image/jpeg");
  EXPECT_EQ(uploads[1].files[0].data.substr(0, 2), "\xFF\xD8");
  // The old pictures are gone and both addresses are fetched again.
  EXPECT_NE(loader.memoryImage(small), old);
  ASSERT_TRUE(waitFor([&] {
    return sim_->pictureDownloads("avatar/7_small.jpg") == 1 && sim_->pictureDownloads("avatar/7_middle.jpg") == 1 &&
           loader.memoryImage(middle) != nullptr;
  }));
  EXPECT_NE(loader.memoryImage(middle), old);
}

}  // namespace
}  // namespace accounttest
