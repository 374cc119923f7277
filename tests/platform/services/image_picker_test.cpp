// The image picker as a person uses it: the photo library folder as a grid of thumbnails, the
// editing step's square moved by drag, the camera's picture, and the ways back.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "platform/base/log.h"
#include "platform/base/settings.h"
#include "platform/services/image_picker.h"
#include "tests/platform/services/picker_chooser.h"
#include "platform/services/photo_library.h"
#include "platform/ui/button.h"
#include "platform/ui/finders.h"
#include "platform/ui/gesture.h"
#include "platform/ui/popover.h"
#include "tests/support/ui/ui_harness.h"

namespace {

namespace fs = std::filesystem;
using namespace platform::ui;
using platform::services::ImagePickerController;
using platform::services::ImagePickerSource;

using testsupport::Chooser;

class ImagePickerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    album_ = "picker_album_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name());
    platform::Settings::patchForTests(platform::Json{{"services", {{"photo_library_dir", album_}}}});
    dir_ = platform::services::PhotoLibrary::shared().albumDirectory();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    previousSink_ = platform::setLogSink([this](platform::LogLevel, std::string_view line) {
      std::lock_guard lock(logMutex_);
      log_ += std::string(line) + "\n";
    });
  }
  void TearDown() override {
    platform::setLogSink(previousSink_);
    fs::remove_all(dir_);
  }
  // A picture whose left half is red and right half green.
  void writeTwoColours(const std::string& name, int w, int h) {
    ImageContext ctx(Size(w, h), true, 1);
    ctx.fill(Rect(0, 0, w / 2.0, h), Color::red());
    ctx.fill(Rect(w / 2.0, 0, w / 2.0, h), Color(0, 1, 0, 1));
    auto image = ctx.image();
    ASSERT_TRUE(image);
    if (name.ends_with(".png")) ASSERT_TRUE(image->writePng(dir_ + "/" + name));
    else {
      auto bytes = image->jpegData(0.9);
      std::ofstream(dir_ + "/" + name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
  }
  std::shared_ptr<ImagePickerController> show(ImagePickerSource source, bool editing) {
    picker_ = ImagePickerController::make();
    picker_->sourceType = source;
    picker_->allowsEditing = editing;
    picker_->setDelegate(chooser_);
    h_.show(picker_);
    h_.settle();
    return picker_;
  }
  void tapBarCancel() {
    h_.window()->tap(Point(h_.window()->bounds().width() - 40, 42));
    h_.settle();
  }
  std::string log() {
    std::lock_guard lock(logMutex_);
    return log_;
  }

  testsupport::UiHarness h_;
  std::string album_, dir_;
  std::shared_ptr<Chooser> chooser_ = std::make_shared<Chooser>();
  std::shared_ptr<ImagePickerController> picker_;
  platform::LogSink previousSink_;
  std::mutex logMutex_;
  std::string log_;
};

TEST_F(ImagePickerTest, TheLibraryShowsItsPicturesSkipsWhatItCannotShowAndCancels) {
  writeTwoColours("wide.png", 40, 20);
  writeTwoColours("square.jpg", 30, 30);
  std::ofstream(dir_ + "/broken.png") << "not a picture at all";
  std::ofstream(dir_ + "/recording.mp4") << "a movie is no picture";
  // A header that claims 30000 x 30000 pixels: never decoded.
  const unsigned char huge[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                0,    0,   0x75, 0x30, 0, 0, 0x75, 0x30, 8, 6, 0, 0, 0};
  std::ofstream(dir_ + "/huge.png", std::ios::binary).write(reinterpret_cast<const char*>(huge), sizeof huge);

  auto picker = show(ImagePickerSource::PhotoLibrary, false);
  std::vector<std::string> names;
  for (const auto& f : picker->libraryFiles()) names.push_back(fs::path(f).filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"square.jpg", "wide.png"}));
  EXPECT_NE(log().find("broken.png left out"), std::string::npos) << log();
  EXPECT_NE(log().find("huge.png left out: 30000x30000"), std::string::npos) << log();
  EXPECT_EQ(log().find("recording.mp4"), std::string::npos) << log();
  EXPECT_EQ(picker->step(), ImagePickerController::Step::Library);
  h_.snapshot("platform_image_picker_library");

  tapBarCancel();
  EXPECT_EQ(chooser_->cancelled, 1);
  EXPECT_EQ(chooser_->finished, 0);

  // Without editing a tap on a thumbnail is the choice.
  ASSERT_TRUE(h_.tap(findIdentified(*h_.window(), "picture0")));
  EXPECT_EQ(chooser_->finished, 1);
  ASSERT_TRUE(chooser_->media.originalImage);
  EXPECT_FALSE(chooser_->media.editedImage);
}

TEST_F(ImagePickerTest, TheEditingSquareFollowsADragAndTheToolbarGoesBackOrTakesIt) {
  writeTwoColours("wide.png", 40, 20);
  auto picker = show(ImagePickerSource::PhotoLibrary, true);
  ASSERT_EQ(picker->libraryFiles().size(), 1u);
  ASSERT_TRUE(h_.tap(findIdentified(*h_.window(), "picture0")));
  EXPECT_EQ(picker->step(), ImagePickerController::Step::Editing);
  EXPECT_EQ(picker->cropRect(), Rect(10, 0, 20, 20));
  // One way out of the picker (the bar's 取消) and one back to the grid, and in again.
  const auto texts = h_.visibleTexts();
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "取消"), 1);
  ASSERT_TRUE(h_.tapButton("重选"));
  EXPECT_EQ(picker->step(), ImagePickerController::Step::Library);
  EXPECT_EQ(chooser_->finished + chooser_->cancelled, 0);
  ASSERT_TRUE(h_.tap(findIdentified(*h_.window(), "picture0")));

  // A drag far to the right stops at the picture's edge.
  auto& w = *h_.window();
  const Point at = picker->cropView()->convertPointTo(picker->cropView()->bounds().center(), nullptr);
  w.touchDown(at);
  w.touchMove({at.x + 20, at.y + 5});
  w.touchUp({at.x + 400, at.y + 5});
  h_.settle();
  EXPECT_EQ(picker->cropRect(), Rect(20, 0, 20, 20));
  h_.snapshot("platform_image_picker_editing");
  ASSERT_TRUE(h_.tapButton("选取"));
  ASSERT_EQ(chooser_->finished, 1);
  ASSERT_TRUE(chooser_->media.editedImage);
  EXPECT_EQ(chooser_->media.editedImage->pixelWidth(), 20);
  const Color right = chooser_->media.editedImage->pixel(2, 10);
  EXPECT_GT(right.g, 0.4);
  EXPECT_LT(right.r, 0.1);
  EXPECT_EQ(chooser_->media.originalImage->pixelWidth(), 40);
}

TEST_F(ImagePickerTest, TheCameraTakesThePictureOfTheSyntheticCamera) {
  auto picker = show(ImagePickerSource::Camera, false);
  EXPECT_EQ(picker->step(), ImagePickerController::Step::Camera);
  h_.snapshot("platform_image_picker_camera");
  ASSERT_TRUE(h_.tapButton("拍照"));
  ASSERT_EQ(chooser_->finished, 1);
  auto picture = chooser_->media.originalImage;
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->pixelWidth(), 640);
  // The rear camera's top-left quadrant is red.
  const Color c = picture->pixel(100, 100);
  EXPECT_GT(c.r, 0.8);
  EXPECT_LT(c.g, 0.2);
  EXPECT_LT(c.b, 0.2);
  tapBarCancel();
  EXPECT_EQ(chooser_->cancelled, 1);
}

}  // namespace

TEST_F(ImagePickerTest, DismissedItLeavesTheScreenAtOnce) {
  writeTwoColours("square.jpg", 30, 30);
  auto root = std::make_shared<ViewController>();
  h_.show(root);
  for (bool inPopover : {false, true}) {
    SCOPED_TRACE(inPopover);
    picker_ = ImagePickerController::make();
    picker_->sourceType = ImagePickerSource::PhotoLibrary;
    picker_->setDelegate(chooser_);
    std::shared_ptr<PopoverController> popover;
    if (inPopover) {
      popover = PopoverController::make(picker_);
      ASSERT_TRUE(popover->presentFromRect(Rect(0, 0, 10, 10), *root->view(), 0, true));
    } else {
      root->presentViewController(picker_, true);
    }
    h_.step(1);
    ASSERT_NE(picker_->view()->window(), nullptr);
    // No time passes: the next frame already shows the screen below.
    platform::services::dismissImagePicker(*picker_, popover);
    EXPECT_EQ(picker_->view()->window(), nullptr);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(popover, nullptr);
  }
}

namespace {

// 相簿 lists the library's own pictures and each folder of pictures in it; choosing one fills
// the grid with its pictures, and the title names it.
TEST_F(ImagePickerTest, TheAlbumsListTheLibraryAndItsFoldersAndOpenTheChosenOne) {
  writeTwoColours("mine.png", 40, 20);
  fs::create_directories(dir_ + "/旅行");
  fs::create_directories(dir_ + "/empty");
  for (const char* name : {"旅行/a.png", "旅行/b.jpg"}) writeTwoColours(name, 30, 30);
  auto picker = show(ImagePickerSource::PhotoLibrary, false);
  ASSERT_EQ(picker->libraryFiles().size(), 1u);
  ASSERT_TRUE(h_.tapButton("相簿"));
  EXPECT_EQ(picker->step(), ImagePickerController::Step::Albums);
  ASSERT_EQ(picker->albums().size(), 2u) << "a folder without pictures is no album";
  EXPECT_EQ(picker->albums()[0].count, 1u);
  EXPECT_EQ(picker->albums()[1].name, "旅行");
  EXPECT_EQ(picker->albums()[1].count, 2u);
  const auto texts = h_.visibleTexts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "旅行  (2)"), texts.end());
  h_.snapshot("platform_image_picker_albums");
  ASSERT_TRUE(h_.tap(findIdentified(*h_.window(), "album1")));
  EXPECT_EQ(picker->step(), ImagePickerController::Step::Library);
  EXPECT_EQ(picker->libraryFiles().size(), 2u);
  const auto shown = h_.visibleTexts();
  EXPECT_NE(std::find(shown.begin(), shown.end(), "旅行"), shown.end());
  ASSERT_TRUE(h_.tap(findIdentified(*h_.window(), "picture1")));
  EXPECT_EQ(chooser_->finished, 1);
}

// The crop zooms about its centre, within the whole short side and a quarter of it, and the
// picture taken is the zoomed square.
TEST_F(ImagePickerTest, TheCropZoomsAboutItsCentreWithinItsBounds) {
  writeTwoColours("wide.png", 80, 40);
  auto picker = show(ImagePickerSource::PhotoLibrary, true);
  ASSERT_TRUE(h_.tap(findIdentified(*h_.window(), "picture0")));
  ASSERT_EQ(picker->cropRect(), Rect(20, 0, 40, 40));
  struct Step {
    const char* control;  // a key of the toolbar, or nullptr for a pinch of `scale`
    double scale;
    Rect crop;
  } steps[] = {
      {"zoomIn", 0, Rect(24, 4, 32, 32)},   // 40 / 1.25
      {nullptr, 2.0, Rect(32, 12, 16, 16)},  // twice as close from the pinch's start
      {nullptr, 8.0, Rect(35, 15, 10, 10)},  // no closer than a quarter of the short side
      {"zoomOut", 0, Rect(33.75, 13.75, 12.5, 12.5)},
      {nullptr, 0.1, Rect(20, 0, 40, 40)},   // no farther than the whole short side
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.control ? s.control : "pinch");
    if (s.control) {
      ASSERT_TRUE(h_.tap(findIdentified(*h_.window(), s.control)));
    } else {
      for (const auto& g : picker->cropView()->superview()->gestureRecognizers())
        if (auto pinch = std::dynamic_pointer_cast<PinchGesture>(g)) pinch->simulatePinch({1.0, s.scale});
      h_.settle();
    }
    const Rect crop = picker->cropRect();
    EXPECT_NEAR(crop.x(), s.crop.x(), 0.01);
    EXPECT_NEAR(crop.y(), s.crop.y(), 0.01);
    EXPECT_NEAR(crop.width(), s.crop.width(), 0.01);
  }
  ASSERT_TRUE(h_.tap(findIdentified(*h_.window(), "zoomIn")));  // 32 at (24, 4): over both halves
  ASSERT_TRUE(h_.tapButton("选取"));
  ASSERT_TRUE(chooser_->media.editedImage);
  EXPECT_EQ(chooser_->media.editedImage->pixelWidth(), 32);
}

}  // namespace

namespace {

// Escape (the window's cancel of what is in front) is the bar's 取消 in every step, the albums
// and the editing included, shown alone or in the popover over a screen, as the screens show it.
TEST_F(ImagePickerTest, EscapeIsTheBarsCancelInEveryStep) {
  writeTwoColours("wide.png", 40, 20);
  fs::create_directories(dir_ + "/旅行");
  writeTwoColours("旅行/a.png", 30, 30);
  using Step = ImagePickerController::Step;
  auto root = std::make_shared<ViewController>();
  h_.show(root);
  for (Step step : {Step::Library, Step::Albums, Step::Editing, Step::Camera}) {
    SCOPED_TRACE(int(step));
    picker_ = ImagePickerController::make();
    picker_->sourceType = step == Step::Camera ? ImagePickerSource::Camera : ImagePickerSource::PhotoLibrary;
    picker_->allowsEditing = step == Step::Editing;
    picker_->setDelegate(chooser_);
    auto popover = PopoverController::make(picker_);
    ASSERT_TRUE(popover->presentFromRect(Rect(0, 0, 10, 10), *root->view(), 0, false));
    h_.settle();
    if (step == Step::Albums) {
      ASSERT_TRUE(h_.tapButton("相簿"));
    }
    if (step == Step::Editing) {
      ASSERT_TRUE(h_.tap(findIdentified(*h_.window(), "picture0")));
    }
    ASSERT_EQ(picker_->step(), step);
    const int before = chooser_->cancelled;
    h_.window()->cancelFront();
    EXPECT_EQ(chooser_->cancelled, before + 1);
    EXPECT_EQ(chooser_->finished, 0);
    platform::services::dismissImagePicker(*picker_, popover);
    h_.settle();
  }
}

}  // namespace
