// The share service's login half and the image picker, as their settings describe them.

#include <gtest/gtest.h>

#include "platform/base/settings.h"
#include "platform/dispatch/run_loop.h"
#include "platform/services/image_picker.h"
#include "platform/services/journal.h"
#include "platform/services/share_service.h"
#include "tests/platform/services/picker_chooser.h"
#include "platform/ui/finders.h"
#include "platform/ui/window.h"

namespace {

using platform::Json;
using platform::services::ImagePickerCamera;
using platform::services::ImagePickerController;
using platform::services::ImagePickerSource;
using platform::services::ShareService;

// Clears the settings, the share service and the journal before each test, and resets the run loop
// after it, so that patched settings and queued login answers from one test cannot reach the next.
class LoginPickerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Settings::resetForTests();
    ShareService::shared().resetForTests();
    platform::services::clearJournal();
  }
  void TearDown() override {
    ShareService::shared().resetForTests();
    platform::Settings::resetForTests();
    platform::dispatch::RunLoop::resetForTests();
  }
  // Uses -1 as the "not yet answered" mark and pumps the main run loop until the callback replaces
  // it, for at most five seconds; a login that never answers therefore returns -1 and fails the
  // caller's comparison.
  int login(const std::string& platform) {
    int code = -1;
    ShareService::shared().login(platform, true, [&](int c) { code = c; });
    EXPECT_EQ(code, -1);  // answered later, on the main queue
    platform::dispatch::RunLoop::main().runUntil([&] { return code != -1; }, std::chrono::seconds(5));
    return code;
  }
};

TEST_F(LoginPickerTest, ClientsLoginCodesAndAccountRecords) {
  // Names two installed clients, marks one as unable to sign on by itself, and scripts each
  // platform's answer: a success code with credentials for one, a bare error code for the other.
  platform::Settings::patchForTests(Json{{"services",
                                          {{"installed_apps", {"sina", "qq"}},
                                           {"sso_unsupported_apps", {"qq"}},
                                           {"login",
                                            {{"sina", {{"code", 200}, {"access_token", "weibo-secret-token"}, {"usid", "42"}}},
                                             {"qq", {{"code", 5010}}}}}}}});
  EXPECT_TRUE(ShareService::isClientInstalled("sina"));
  EXPECT_TRUE(ShareService::supportsSingleSignOn("sina"));
  EXPECT_TRUE(ShareService::isClientInstalled("qq"));
  EXPECT_FALSE(ShareService::supportsSingleSignOn("qq"));
  EXPECT_FALSE(ShareService::isClientInstalled("wxsession"));
  EXPECT_FALSE(ShareService::isClientInstalled("qzone"));  // a share platform, not a login one

  // A failing code reaches the caller unchanged and stores no account; a platform with no scripted
  // answer, known or not, ends as cancelled.
  EXPECT_EQ(login("qq"), 5010);
  EXPECT_FALSE(ShareService::shared().account("qq"));
  EXPECT_EQ(login("wxsession"), ShareService::kLoginCancelled);  // nothing configured
  EXPECT_EQ(login("myspace"), ShareService::kLoginCancelled);
  EXPECT_EQ(login("sina"), ShareService::kLoginSuccess);
  auto account = ShareService::shared().account("sina");
  ASSERT_TRUE(account);
  EXPECT_EQ(account->accessToken, "weibo-secret-token");
  EXPECT_EQ(account->usid, "42");
  // The token reached the account, yet no share journal entry may contain it.
  for (const auto& e : platform::services::journalOf("share"))
    EXPECT_EQ(e.detail.find("weibo-secret-token"), std::string::npos) << e.detail;
}

using testsupport::Chooser;

// Both checks pass before any patch; once the settings list sources and cameras, only the listed
// ones count, and after the camera source leaves the list the rear camera stops counting too.
TEST_F(LoginPickerTest, PickerSourcesCamerasAndEditing) {
  EXPECT_TRUE(ImagePickerController::isSourceTypeAvailable(ImagePickerSource::Camera));
  EXPECT_TRUE(ImagePickerController::isCameraDeviceAvailable(ImagePickerCamera::Front));
  platform::Settings::patchForTests(
      Json{{"services", {{"image_picker", {{"sources", {"photo_library", "camera"}}, {"cameras", {"rear"}}}}}}});
  EXPECT_FALSE(ImagePickerController::isSourceTypeAvailable(ImagePickerSource::SavedPhotosAlbum));
  EXPECT_TRUE(ImagePickerController::isCameraDeviceAvailable(ImagePickerCamera::Rear));
  EXPECT_FALSE(ImagePickerController::isCameraDeviceAvailable(ImagePickerCamera::Front));
  platform::Settings::patchForTests(Json{{"services", {{"image_picker", {{"sources", {"photo_library"}}}}}}});
  EXPECT_FALSE(ImagePickerController::isCameraDeviceAvailable(ImagePickerCamera::Rear));

  auto chooser = std::make_shared<Chooser>();
  auto picker = ImagePickerController::make();
  picker->setDelegate(chooser);
  // A 30 by 20 image: without editing, the delegate gets only the original; with editing, it also
  // gets a 20 by 20 copy, square on the shorter side.
  auto wide = platform::ui::Image::filled(platform::ui::Size(30, 20), platform::ui::Color::white());
  ASSERT_TRUE(picker->pickImage(wide));
  EXPECT_EQ(chooser->media.originalImage, wide);
  EXPECT_FALSE(chooser->media.editedImage);
  picker->allowsEditing = true;
  ASSERT_TRUE(picker->pickImage(wide));
  ASSERT_TRUE(chooser->media.editedImage);
  EXPECT_EQ(chooser->media.editedImage->pixelWidth(), 20);
  EXPECT_EQ(chooser->media.editedImage->pixelHeight(), 20);
  // A missing file returns false without a delegate call, so the finish count stays at the two
  // picks.
  EXPECT_FALSE(picker->pickFile("/nonexistent/picture.png"));
  EXPECT_EQ(chooser->finished, 2);
  picker->cancel();
  EXPECT_EQ(chooser->cancelled, 1);
}

// Nothing to browse here: the screen itself offers the way out, or its user is stuck on it.
TEST_F(LoginPickerTest, PickerScreenIsLeftByItsCancelButton) {
  // With the picker as a window's root, its own screen must lay out a button with this title, and
  // a tap through hit testing must reach the delegate's cancel.
  auto chooser = std::make_shared<Chooser>();
  auto picker = ImagePickerController::make();
  picker->setDelegate(chooser);
  auto window = platform::ui::Window::make(platform::ui::Rect(0, 0, 375, 667));
  window->setRootViewController(picker);
  window->makeKeyAndVisible();
  platform::ui::Button* cancel = platform::ui::findButton(*window, "取消");
  ASSERT_NE(cancel, nullptr);
  EXPECT_TRUE(platform::ui::tapThroughHitTest(cancel));
  EXPECT_EQ(chooser->cancelled, 1);
}

}  // namespace
