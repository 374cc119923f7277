// The portrait start panel against the simulator: the cover review table, the start checks and
// the share step, the start button's one-second lock, the cover chooser on phones, pads and old
// systems, and the cover upload as the platform receives it.

#include "tests/portrait_panel/portrait_panel_fixture.h"

#include <functional>

#include "platform/ui/finders.h"

namespace portraittest {
namespace {

using PanelView = PortraitCameraLiveSetView;
// Tests the portrait start panel against a simulator that answers the cover-status and
// cover-upload actions named here. Each test sets the simulator's answer or fault first, then
// calls showScreen, whose panel asks for the cover status when shown, and reads the panel's state
// fields, labels and buttons. Where the test's own calls come in order, they follow the panel's
// sequence: status answer, then cover shown, then start tap. The portrait camera screen counts
// clicks and the words they send. The simulator's request log is checked for how many requests
// went out and what they carried.
constexpr const char* kStatusAction = "applivecompanion/getAppCoverImageStatus";
constexpr const char* kUploadAction = "applivecompanion/uploadAppCover";

// One row of the cover-status table: the JSON the simulator answers with, then the panel's
// expected hasUploadCover, tip text, whether the tip is drawn in the red DA5851 rather than white,
// whether a cover picture is fetched and shown, and a snapshot name or null for none.
struct CoverCase {
  const char* name;
  Json status;
  bool hasCover;
  const char* tip;
  bool red;
  bool loadsCover;
  const char* snapshot;
};

// A rejected cover is still fetched and shown but counts as no cover, so start is refused. A
// status sent as text ("1") is read like the number. An unknown number, a non-dictionary and a
// dictionary without a status field all fall back to the no-cover row.
TEST_F(PortraitPanelTest, CoverStatusTableDecidesTipColourPictureAndStart) {
  install({});  // no platform: the share step ends at once
  const std::vector<CoverCase> cases = {
      {"no cover", -1, false, "", false, false, "portrait_panel_no_cover"},
      {"under review", 0, true, "封面正在审核中", false, true, "portrait_panel_cover_reviewing"},
      {"accepted", 1, true, "点击可修改封面", false, true, "portrait_panel_cover_accepted"},
      {"rejected", 2, false, "封面审核未通过，请重新上传", true, true, "portrait_panel_cover_rejected"},
      {"unknown status", 7, false, "", false, false, nullptr},
      {"status as text", "1", true, "点击可修改封面", false, true, nullptr},
      {"not a dictionary", Json::array({1, 2}), false, "", false, false, nullptr},
      {"no status field", Json{{"url", "http://127.0.0.1/x.jpg"}}, false, "", false, false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Leaving the previous case's screen makes showScreen build a fresh panel, which asks for the
    // status again with this case's answer.
    if (screen) screen->navigationController()->popViewController(false);
    sim_->setCoverStatus("anchor", c.status);
    auto& p = showScreen();
    EXPECT_EQ(p.requestedCoverStatus, PanelView::kCoverAnswered);
    EXPECT_EQ(p.hasUploadCover, c.hasCover);
    EXPECT_EQ(p.coverTipLabel->text(), c.tip);
    EXPECT_EQ(p.coverTipLabel->textColor(), c.red ? zv::colorWithHexString("DA5851") : ui::Color::white());
    // The cover picture and the upload button take turns: one is hidden whenever the other shows.
    if (c.loadsCover) {
      ASSERT_TRUE(waitForCoverShown());
      EXPECT_TRUE(p.uploadCoverButton->isHidden());
      EXPECT_NE(p.updateCoverView->image(), nullptr);
    } else {
      EXPECT_TRUE(p.updateCoverView->isHidden());
      EXPECT_FALSE(p.uploadCoverButton->isHidden());
    }
    if (c.snapshot) h.snapshot(c.snapshot);

    ASSERT_TRUE(h.tap(p.startLiveButton.get()));
    // Start goes through only with a cover. Without one, the HUD carries the request to set a
    // cover instead.
    EXPECT_EQ(screen->liveClicks, c.hasCover ? 1 : 0);
    EXPECT_EQ(panelHud(), c.hasCover ? std::nullopt : std::optional<std::string>("请先设置直播封面"));
    // The start word is recorded whether or not the start is refused.
    EXPECT_EQ(screen->clickWords, std::vector<std::string>{"startlive"});
    // The step outlasts the start button's one-second lock before the next case.
    h.step(2);
  }
}

// The first status request fails with the simulator's fault. The failed state keeps the message
// and the HUD shows it.
TEST_F(PortraitPanelTest, StartWaitsForTheStatusAndAsksAgainAfterAFailure) {
  sim_->setCoverStatus("anchor", 1);
  sim_->setFault(kStatusAction, zvsim::ApiFault{.error = 31, .msg = "封面状态查询失败"});
  install({});
  auto& p = showScreen();
  EXPECT_EQ(p.requestedCoverStatus, PanelView::kCoverFailed);
  EXPECT_EQ(p.requestedCoverStatusErrorMessage, std::optional<std::string>("封面状态查询失败"));
  EXPECT_EQ(panelHud(), std::optional<std::string>("封面状态查询失败"));
  h.step(2);

  // The next start asks again and waits for the answer instead of refusing for good.
  p.startLiveButtonClicked(nullptr);
  EXPECT_EQ(p.requestedCoverStatus, PanelView::kCoverRequesting);
  EXPECT_EQ(panelHud(), std::optional<std::string>("请等待直播封面请求成功后再点击"));
  // While it runs, starting is refused with the same words.
  h.step(1.01);
  // The answer may already have come within the 1.01 step, so the second refusal is checked only
  // while the request still runs.
  if (p.requestedCoverStatus == PanelView::kCoverRequesting) {
    p.startLiveButtonClicked(nullptr);
    EXPECT_EQ(panelHud(), std::optional<std::string>("请等待直播封面请求成功后再点击"));
  }
  ASSERT_TRUE(waitFor([&] { return p.requestedCoverStatus == PanelView::kCoverAnswered; }));
  // Two status requests: the failed one and the retry. The start that caused the retry does not
  // start on its own once the answer comes.
  EXPECT_EQ(count(kStatusAction), 2u);
  EXPECT_EQ(screen->liveClicks, 0);
  EXPECT_TRUE(p.hasUploadCover);
  // The earlier start tap's one-second lock must pass before the tap below counts.
  h.step(1.01);
  ASSERT_TRUE(h.tap(p.startLiveButton.get()));
  EXPECT_EQ(screen->liveClicks, 1);
}

TEST_F(PortraitPanelTest, SecondTapWithinOneSecondDoesNothing) {
  sim_->setCoverStatus("anchor", 1);
  install({});
  auto& p = showScreen();
  ASSERT_TRUE(h.tap(p.startLiveButton.get()));
  EXPECT_EQ(screen->liveClicks, 1);
  EXPECT_FALSE(p.startLiveButton->isEnabled());
  // Passes whether the tap is refused outright or accepted without adding a second start.
  EXPECT_FALSE(h.tap(p.startLiveButton.get()) && screen->liveClicks > 1);
  // 0.99 plus 0.02 is 1.01: still locked just before one second, enabled just after.
  h.step(0.99);
  EXPECT_FALSE(p.startLiveButton->isEnabled());
  EXPECT_EQ(screen->liveClicks, 1);
  EXPECT_EQ(screen->clickWords.size(), 1u);
  h.step(0.02);
  EXPECT_TRUE(p.startLiveButton->isEnabled());
  ASSERT_TRUE(h.tap(p.startLiveButton.get()));
  EXPECT_EQ(screen->liveClicks, 2);
}

// With a share target installed, the friend-circle button is preselected and start waits for the
// share step. Each case scripts how the share reports back: success, failure, cancellation, or no
// report at all.
TEST_F(PortraitPanelTest, StartBlockRunsAfterTheShareStepWhateverItsResult) {
  sim_->setCoverStatus("anchor", 0);
  install({"wxsession"});
  struct Case {
    const char* name;
    Json script;
    double wait;
  };
  for (const Case& c : {Case{"shared", Json{{"code", 200}}, 0}, Case{"failed", Json{{"code", 500}}, 0},
                        Case{"cancelled", Json{{"code", 5010}}, 0}, Case{"never reported", Json{{"report", false}}, 30}}) {
    SCOPED_TRACE(c.name);
    if (screen) screen->navigationController()->popViewController(false);
    reportShare("wxtimeline", c.script);
    auto& p = showScreen();
    ASSERT_EQ(p.shareView->selectedButton(), p.shareView->btnFriend.get());
    ASSERT_TRUE(h.tap(p.startLiveButton.get()));
    h.settle();
    // With no report, start must not run before 30 seconds (checked at 29) and must run by 30.
    if (c.wait > 0) {
      h.step(c.wait - 1);
      EXPECT_EQ(screen->liveClicks, 0);
      h.step(1);
    }
    EXPECT_EQ(screen->liveClicks, 1);
    // Forty more seconds add no second start, so the start block runs once per tap.
    h.step(40);
    EXPECT_EQ(screen->liveClicks, 1);
  }
  // Nothing chosen: at once.
  screen->navigationController()->popViewController(false);
  install({"qq"});
  auto& p = showScreen();
  // Two taps on the same share button select and then clear it, leaving nothing chosen.
  ASSERT_TRUE(h.tap(p.shareView->btnQQ.get()));
  ASSERT_TRUE(h.tap(p.shareView->btnQQ.get()));
  ASSERT_EQ(p.shareView->selectedButton(), nullptr);
  ASSERT_TRUE(h.tap(p.startLiveButton.get()));
  EXPECT_EQ(screen->liveClicks, 1);
}

// The close tap runs only the back action and records no click word.
TEST_F(PortraitPanelTest, CloseRunsTheCloseBlockOnly) {
  auto& p = showScreen();
  ASSERT_TRUE(h.tap(p.closeButton.get()));
  EXPECT_EQ(screen->backClicks, 1);
  EXPECT_EQ(screen->liveClicks, 0);
  EXPECT_TRUE(screen->clickWords.empty());
}

// The panel is placed on a screen that is not the portrait camera screen. Start and cover taps
// there record no words on that screen.
TEST_F(PortraitPanelTest, ClicksGoOnlyToThePortraitCameraScreen) {
  sim_->setCoverStatus("anchor", 1);
  auto other = std::make_shared<OtherScreenStandIn>();
  nav_->pushViewController(other, false);
  h.settle();
  auto p = PortraitCameraLiveSetView::initWithViewController(other.get());
  other->view()->addSubview(p);
  h.settle();
  ASSERT_TRUE(waitFor([&] { return p->requestedCoverStatus == PanelView::kCoverAnswered; }));
  p->startLiveButtonClicked(nullptr);
  p->uploadCoverButtonClicked(nullptr);
  EXPECT_TRUE(other->clickWords.empty());
  // The cover tap may have raised a chooser. It is cancelled so the portrait screen below starts
  // clean.
  if (auto alert = h.alert()) alert->press("取消");
  h.settle();

  auto& portrait = showScreen();
  portrait.uploadCoverButtonClicked(nullptr);
  EXPECT_EQ(screen->clickWords, std::vector<std::string>{"changecover"});
}

// One chooser row: the device idiom and system version patched in, the picker sources the platform
// reports, and the sheet's action titles expected in the order they were added.
struct ChooserCase {
  const char* name;
  const char* idiom;
  const char* system;
  Json sources;
  std::vector<std::string> titles;  // in the order added
};

// On newer systems the chooser is an action sheet with cancel added first. The camera action is
// there only when the sources include a camera.
TEST_F(PortraitPanelTest, CoverChooserOffersTheCameraOnlyWhenThereIsOne) {
  const std::vector<ChooserCase> cases = {
      {"phone with camera", "phone", "9.3", Json::array({"photo_library", "camera"}), {"取消", "从相册选择", "拍照"}},
      {"phone without camera", "phone", "9.3", Json::array({"photo_library"}), {"取消", "从相册选择"}},
      {"pad", "pad", "9.3", Json::array({"photo_library", "camera"}), {"取消", "从相册选择", "拍照"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    patch(Json{{"app", {{"idiom", c.idiom}, {"system_version", c.system}}},
               {"services", {{"image_picker", {{"sources", c.sources}, {"cameras", Json::array({"front"})}}}}}});
    if (screen) screen->navigationController()->popViewController(false);
    auto& p = showScreen();
    ASSERT_TRUE(h.tap(p.uploadCoverButton.get()));
    h.settle();
    auto sheet = std::dynamic_pointer_cast<ui::AlertController>(nav_->presentedViewController());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->alertTitle(), "上传封面");
    EXPECT_EQ(sheet->preferredStyle(), ui::AlertStyle::ActionSheet);
    std::vector<std::string> titles;
    for (const auto& a : sheet->actions()) titles.push_back(a.title);
    EXPECT_EQ(titles, c.titles);
    EXPECT_EQ(sheet->actions()[0].style, ui::AlertActionStyle::Cancel);
    if (std::string(c.name) == "phone with camera") h.snapshot("portrait_panel_cover_chooser");

    ASSERT_TRUE(sheet->press("从相册选择"));
    h.settle();
    // On a pad the library opens in a popover anchored at the cover area's frame converted out of
    // the panel. Cancelling the picker clears photoPopover.
    if (std::string(c.idiom) == "pad") {
      ASSERT_NE(p.photoPopover, nullptr);
      EXPECT_TRUE(p.photoPopover->isPopoverVisible());
      EXPECT_EQ(p.photoPopover->anchorRect(), p.convertRectTo(p.coverSuperView->frame(), nullptr));
      auto picker = std::dynamic_pointer_cast<platform::services::ImagePickerController>(
          p.photoPopover->contentViewController());
      ASSERT_NE(picker, nullptr);
      picker->cancel();
      h.settle();
      EXPECT_EQ(p.photoPopover, nullptr);
    } else {
      auto picker = std::dynamic_pointer_cast<platform::services::ImagePickerController>(
          nav_->presentedViewController());
      ASSERT_NE(picker, nullptr);
      EXPECT_EQ(picker->sourceType, platform::services::ImagePickerSource::PhotoLibrary);
      EXPECT_TRUE(picker->allowsEditing);
      picker->cancel();
      h.step(1);
      EXPECT_EQ(nav_->presentedViewController(), nullptr);
    }
  }
}

// With front and rear cameras the picker takes the front one and covers the full screen. With only
// a rear camera it takes that one. With no camera source openCamera presents nothing.
TEST_F(PortraitPanelTest, CameraPickerUsesTheFrontCameraOverTheScreen) {
  patch(Json{{"services", {{"image_picker", {{"sources", Json::array({"photo_library", "camera"})},
                                             {"cameras", Json::array({"rear", "front"})}}}}}});
  auto& p = showScreen();
  p.uploadCoverButtonClicked(nullptr);
  h.settle();
  ASSERT_TRUE(h.pressAlertButton("拍照"));
  h.settle();
  auto picker = std::dynamic_pointer_cast<platform::services::ImagePickerController>(nav_->presentedViewController());
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->sourceType, platform::services::ImagePickerSource::Camera);
  EXPECT_EQ(picker->cameraDevice, platform::services::ImagePickerCamera::Front);
  EXPECT_EQ(picker->modalPresentationStyle, ui::ViewController::PresentationStyle::OverFullScreen);
  picker->cancel();
  h.step(1);

  // Only a rear camera.
  patch(Json{{"services", {{"image_picker", {{"cameras", Json::array({"rear"})}}}}}});
  p.openCamera();
  h.settle();
  picker = std::dynamic_pointer_cast<platform::services::ImagePickerController>(nav_->presentedViewController());
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->cameraDevice, platform::services::ImagePickerCamera::Rear);
  picker->cancel();
  h.step(1);

  // No camera at all: nothing opens.
  patch(Json{{"services", {{"image_picker", {{"sources", Json::array({"photo_library"})}}}}}});
  p.openCamera();
  h.settle();
  EXPECT_EQ(nav_->presentedViewController(), nullptr);
}

// On system 7.1 the chooser is drawn in the window instead of being presented, so
// presentedViewController stays null. Its titles are read from the visible buttons in draw order,
// cancel last, which is the reverse of where the newer sheet adds cancel.
TEST_F(PortraitPanelTest, OldSystemSheetAnswersByIndex) {
  patch(Json{{"app", {{"system_version", "7.1"}}}});
  struct Case {
    const char* name;
    Json sources;
    std::vector<std::string> titles;
    const char* press;  // tapped where drawn; null: Escape
    bool opensLibrary;
  };
  for (const Case& c : {Case{"library", Json::array({"photo_library", "camera"}), {"从相册选择", "拍照", "取消"}, "从相册选择", true},
                        Case{"camera missing, cancel", Json::array({"photo_library"}), {"从相册选择", "取消"}, "取消", false},
                        Case{"Escape takes 取消", Json::array({"photo_library", "camera"}), {"从相册选择", "拍照", "取消"}, nullptr, false}}) {
    SCOPED_TRACE(c.name);
    patch(Json{{"services", {{"image_picker", {{"sources", c.sources}}}}}});
    if (screen) screen->navigationController()->popViewController(false);
    auto& p = showScreen();
    p.uploadCoverButtonClicked(nullptr);
    h.settle();
    EXPECT_EQ(nav_->presentedViewController(), nullptr);
    // Drawn in front, its buttons top to bottom.
    ui::View* sheet = ui::frontAlert(*h.window());
    ASSERT_TRUE(sheet);
    std::vector<std::string> titles;
    // Depth-first over the sheet's view tree, taking each button that is visible, so the order is
    // the order the views are nested.
    std::function<void(ui::View&)> collect = [&](ui::View& v) {
      if (auto* b = dynamic_cast<ui::Button*>(&v); b && ui::isVisibleInTree(b)) titles.push_back(b->currentTitle());
      for (const auto& sub : v.subviews()) collect(*sub);
    };
    collect(*sheet);
    EXPECT_EQ(titles, c.titles);
    // A named press taps that button. Null goes through the window's cancel path, which must close
    // the sheet like the cancel button.
    if (c.press)
      ASSERT_TRUE(h.pressAlertButton(c.press));
    else
      h.window()->cancelFront();
    h.settle();
    EXPECT_FALSE(ui::frontAlert(*h.window()));
    auto picker =
        std::dynamic_pointer_cast<platform::services::ImagePickerController>(nav_->presentedViewController());
    EXPECT_EQ(picker != nullptr, c.opensLibrary);
    if (picker) {
      picker->cancel();
      h.step(1);
    }
  }
}

// Starting from no cover, one 900 × 600 pick must show the spinner, send one upload carrying two
// JPEG files, and end with the new cover shown and start allowed.
TEST_F(PortraitPanelTest, UploadSendsBothCoversAndShowsTheNewOne) {
  sim_->setCoverStatus("anchor", -1);
  patch(Json{{"services", {{"image_picker", {{"sources", Json::array({"photo_library"})}}}}}});
  auto& p = showScreen();
  ASSERT_FALSE(p.hasUploadCover);
  p.openPhotoLibrary();
  h.settle();
  auto picker = std::dynamic_pointer_cast<platform::services::ImagePickerController>(nav_->presentedViewController());
  ASSERT_NE(picker, nullptr);
  // A wide picture: editing keeps its centred square, then the cover is drawn from it.
  ASSERT_TRUE(picker->pickImage(ui::Image::filled({900, 600}, ui::Color::rgb255(200, 120, 40), 1.0)));
  EXPECT_NE(p.viewWithTag(zv::kProgressSpinnerTag), nullptr);
  ASSERT_TRUE(waitForRequests(kUploadAction, 1));
  ASSERT_TRUE(waitIdle(p));
  auto upload = sim_->requestsFor(kUploadAction).back();
  EXPECT_TRUE(upload.accepted) << upload.refusal;
  EXPECT_EQ(upload.answer["error"], 0) << upload.answer.dump();
  ASSERT_EQ(upload.files.size(), 2u);
  for (const auto& f : upload.files) {
    // Each file's name is its form-field name plus ".jpeg".
    EXPECT_EQ(f.fileName, f.name + ".jpeg");
    EXPECT_EQ(f.contentType, "image/jpeg");
    auto image = ui::Image::fromData(std::vector<uint8_t>(f.data.begin(), f.data.end()));
    ASSERT_NE(image, nullptr) << f.name;
    EXPECT_EQ(image->pixelWidth(), 500) << f.name;
    // Both covers are 500 wide. photoBig is the 500 × 500 square, and the other is its centred
    // 281-row band: (500 − 281) / 2 leaves about 109 rows above.
    EXPECT_EQ(image->pixelHeight(), f.name == "photoBig" ? 500 : 281) << f.name;
  }
  EXPECT_EQ(p.requestedCoverStatus, PanelView::kCoverAnswered);
  EXPECT_TRUE(p.hasUploadCover);
  EXPECT_EQ(p.coverTipLabel->text(), "点击可修改封面");
  ASSERT_TRUE(waitForCoverShown());
  EXPECT_TRUE(p.uploadCoverButton->isHidden());
  h.step(1);  // the picker has gone
  EXPECT_EQ(nav_->presentedViewController(), nullptr);
  h.snapshot("portrait_panel_cover_uploaded");
  ASSERT_TRUE(h.tap(p.startLiveButton.get()));
  EXPECT_EQ(screen->liveClicks, 1);
}

// Starts from a rejected cover that is shown, and keeps that picture's pointer to compare against
// later.
TEST_F(PortraitPanelTest, UploadFailureAndOtherPayloads) {
  sim_->setCoverStatus("anchor", 2);
  auto& p = showScreen();
  ASSERT_TRUE(waitForCoverShown());
  auto shown = p.updateCoverView->image();

  // Refused by the platform: the message, nothing else changes.
  sim_->setFault(kUploadAction, zvsim::ApiFault{.error = 211, .msg = "封面上传失败"});
  p.openPhotoLibrary();
  h.settle();
  auto picker = std::dynamic_pointer_cast<platform::services::ImagePickerController>(nav_->presentedViewController());
  ASSERT_NE(picker, nullptr);
  ASSERT_TRUE(picker->pickImage(ui::Image::filled({640, 640}, ui::Color::white(), 1.0)));
  ASSERT_TRUE(waitForRequests(kUploadAction, 1));
  ASSERT_TRUE(waitIdle(p));
  EXPECT_EQ(panelHud(), std::optional<std::string>("封面上传失败"));
  EXPECT_FALSE(p.hasUploadCover);
  EXPECT_EQ(p.coverTipLabel->text(), "封面审核未通过，请重新上传");
  h.step(2);

  // Accepted, but the payload is no address: state and tip change, the picture stays.
  sim_->setRoomField("anchor", "cover_upload_answer", Json{{"url", "http://127.0.0.1/elsewhere.jpg"}});
  p.openPhotoLibrary();
  h.settle();
  picker = std::dynamic_pointer_cast<platform::services::ImagePickerController>(nav_->presentedViewController());
  ASSERT_NE(picker, nullptr);
  ASSERT_TRUE(picker->pickImage(ui::Image::filled({640, 640}, ui::Color::white(), 1.0)));
  ASSERT_TRUE(waitForRequests(kUploadAction, 2));
  ASSERT_TRUE(waitIdle(p));
  EXPECT_TRUE(p.hasUploadCover);
  EXPECT_EQ(p.coverTipLabel->text(), "点击可修改封面");
  h.step(1);
  EXPECT_EQ(p.updateCoverView->image(), shown);

  // A picker result without a picture: no upload, no spinner.
  auto empty = platform::services::ImagePickerController::make();
  p.imagePickerDidFinishPicking(*empty, {});
  EXPECT_EQ(p.viewWithTag(zv::kProgressSpinnerTag), nullptr);
  h.step(1);
  EXPECT_EQ(count(kUploadAction), 2u);
}

TEST_F(PortraitPanelTest, CoverImagesAreTheStretchedSquareAndItsCentredBand) {
  // Top half red, bottom half blue, 300 x 100: stretched to 500 x 500, the band is rows 109-390.
  ui::ImageContext ctx({300, 100}, true, 1.0);
  ctx.fill(ui::Rect(0, 0, 300, 50), ui::Color::rgb255(255, 0, 0));
  ctx.fill(ui::Rect(0, 50, 300, 50), ui::Color::rgb255(0, 0, 255));
  // With 100 rows stretched to 500, the red top half fills rows 0–249 of the square. Small row 10
  // is square row 119, which is red. Small row 270 is square row 379, which is blue.
  auto [big, small] = PanelView::coverImages(ctx.image());
  ASSERT_NE(big, nullptr);
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(big->pixelWidth(), 500);
  EXPECT_EQ(big->pixelHeight(), 500);
  EXPECT_EQ(small->pixelWidth(), 500);
  EXPECT_EQ(small->pixelHeight(), 281);
  EXPECT_GT(small->pixel(250, 10).r, 0.9);
  EXPECT_GT(small->pixel(250, 270).b, 0.9);
}

}  // namespace
}  // namespace portraittest
