// The layout resource "PortraitCameraLiveSetView": a screen-sized panel with the close button,
// the cover area (upload button, cover picture with its edit button), the review tip, the
// category chips, the share area and the start button, centred on the width it is given. The
// three actions are wired here, as an interface file wires them.

#include "platform/ui/image.h"
#include "setup/portrait/portrait_camera_live_set_view.h"

using namespace platform::ui;

namespace {
// Laid out for a 375 x 667 screen with 40-point side margins, so the content column is 375 − 80 =
// 295 wide.
constexpr double kWidth = 375, kHeight = 667, kSide = 40, kContent = kWidth - 2 * kSide;
// Views with both side margins flexible stay centred as the panel's width changes.
constexpr unsigned kCentred = autoresizing::FlexibleLeftMargin | autoresizing::FlexibleRightMargin;

// Sets the identifier a view would carry in an interface file and returns the same view, so it can
// wrap a construction.
template <class T>
std::shared_ptr<T> named(std::shared_ptr<T> view, const char* identifier) {
  view->setIdentifier(identifier);
  return view;
}
}  // namespace

PortraitCameraLiveSetView::PortraitCameraLiveSetView(FromNib, Rect frame) : View(frame) {
  setBackgroundColor(Color(0, 0, 0, 0.35));

  // The close button's right edge is at 375 − 54 + 44 = 365, 10 points from the panel's edge, and
  // it follows that edge as the width changes.
  closeButton = named(Button::make(Rect(kWidth - 54, 24, 44, 44)), "closeButton");
  closeButton->setImage(Image::named("btn_close_white"));
  closeButton->setAutoresizingMask(autoresizing::FlexibleLeftMargin);
  addSubview(closeButton);

  coverSuperView = named(std::make_shared<View>(Rect(kSide, 84, kContent, 166)), "coverSuperView");
  coverSuperView->setBackgroundColor(Color::clear());
  coverSuperView->setAutoresizingMask(kCentred);
  coverSuperView->setClipsToBounds(true);
  addSubview(coverSuperView);
  // The picture fills the cover area beneath the upload button, which is added after it and so
  // lies on top; initViews hides the picture until a cover loads.
  updateCoverView = named(std::make_shared<ImageView>(coverSuperView->bounds()), "updateCoverView");
  updateCoverView->setContentMode(ContentMode::ScaleAspectFill);
  updateCoverView->setClipsToBounds(true);
  // Touches are enabled because the edit button is a subview of this image view.
  updateCoverView->setUserInteractionEnabled(true);
  coverSuperView->addSubview(updateCoverView);
  // The edit button sits 8 points in from the picture's right and bottom: x = 295 − 78 = 217,
  // ending at 287; y = 166 − 36 = 130, ending at 158. It is hidden whenever the picture is.
  updateCoverButton = named(loadFromNib<HorizontalAlignButton>(Rect(kContent - 78, 166 - 36, 70, 28)),
                            "updateCoverButton");
  updateCoverView->addSubview(updateCoverButton);
  uploadCoverButton = named(loadFromNib<VerticalAlignButton>(coverSuperView->bounds()), "uploadCoverButton");
  coverSuperView->addSubview(uploadCoverButton);

  coverTipLabel = named(std::make_shared<Label>(Rect(kSide, 258, kContent, 18)), "coverTipLabel");
  coverTipLabel->setFont(Font::system(13));
  coverTipLabel->setTextColor(Color::white());
  coverTipLabel->setTextAlignment(TextAlignment::Center);
  coverTipLabel->setAutoresizingMask(kCentred);
  addSubview(coverTipLabel);

  auto categoryTitle = named(std::make_shared<Label>(Rect(kSide, 290, kContent, 18)), "categoryTitleLabel");
  categoryTitle->setText("选择直播分类");
  categoryTitle->setFont(Font::system(14));
  categoryTitle->setTextColor(Color::white());
  categoryTitle->setAutoresizingMask(kCentred);
  addSubview(categoryTitle);
  portraitLiveCategoryCollectionView = named(
      loadFromNib<PortraitLiveCategoryCollectionView>(Rect(kSide, 316, kContent, 92)), "portraitLiveCategoryCollectionView");
  portraitLiveCategoryCollectionView->setAutoresizingMask(kCentred);
  addSubview(portraitLiveCategoryCollectionView);

  // The share area is 250 wide and centred: x = (375 − 250) / 2 = 62.5.
  shareSuperview = named(std::make_shared<View>(Rect((kWidth - 250) / 2, 420, 250, 90)), "shareSuperview");
  shareSuperview->setBackgroundColor(Color::clear());
  shareSuperview->setAutoresizingMask(kCentred);
  addSubview(shareSuperview);

  startLiveButton = named(Button::make(Rect(kSide, 540, kContent, 44)), "startLiveButton");
  startLiveButton->setTitle(std::string("开始直播"));
  startLiveButton->setTitleFont(Font::system(17));
  startLiveButton->setTitleColor(Color::white());
  startLiveButton->setBackgroundColor(Color::rgb255(38, 137, 240));
  startLiveButton->setAutoresizingMask(kCentred);
  addSubview(startLiveButton);
}

// Only the panel is returned; initWithViewController takes the front object.
std::vector<ViewPtr> loadPortraitCameraLiveSetViewNib() {
  auto panel = loadFromNib<PortraitCameraLiveSetView>(Rect(0, 0, kWidth, kHeight));
  // Actions capture the panel weakly so its own buttons do not keep it alive; a press after it is
  // gone does nothing.
  std::weak_ptr<View> weak = panel;
  auto wire = [&](Button& button, void (PortraitCameraLiveSetView::*action)(Control*)) {
    button.addAction(TouchUpInside, [weak, action](Control& sender) {
      if (auto self = std::static_pointer_cast<PortraitCameraLiveSetView>(weak.lock())) ((*self).*action)(&sender);
    });
  };
  wire(*panel->closeButton, &PortraitCameraLiveSetView::closeButtonClicked);
  wire(*panel->startLiveButton, &PortraitCameraLiveSetView::startLiveButtonClicked);
  // The upload button and the edit button open the same cover source sheet.
  wire(*panel->uploadCoverButton, &PortraitCameraLiveSetView::uploadCoverButtonClicked);
  wire(*panel->updateCoverButton, &PortraitCameraLiveSetView::uploadCoverButtonClicked);
  return {panel};
}
