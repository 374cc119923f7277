#include "platform/services/image_picker.h"

#include "platform/ui/button.h"

#include <algorithm>

#include "platform/base/settings.h"
#include "platform/services/journal.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"

namespace platform::services {
namespace {

bool listedOr(const char* setting, const std::string& name, bool fallback) {
  if (Settings::value(setting).is_null()) return fallback;
  const auto names = Settings::strings(setting);
  return std::find(names.begin(), names.end(), name) != names.end();
}

const char* sourceName(ImagePickerSource s) {
  switch (s) {
    case ImagePickerSource::PhotoLibrary: return "photo_library";
    case ImagePickerSource::Camera: return "camera";
    case ImagePickerSource::SavedPhotosAlbum: return "saved_photos_album";
  }
  return "";
}

}  // namespace

bool ImagePickerController::isSourceTypeAvailable(ImagePickerSource source) {
  return listedOr("services.image_picker.sources", sourceName(source), true);
}

bool ImagePickerController::isCameraDeviceAvailable(ImagePickerCamera camera) {
  if (!isSourceTypeAvailable(ImagePickerSource::Camera)) return false;
  return listedOr("services.image_picker.cameras", camera == ImagePickerCamera::Front ? "front" : "rear", true);
}

void ImagePickerController::viewDidLoad() {
  ViewController::viewDidLoad();
  view()->setBackgroundColor(ui::Color::black());
  auto label = std::make_shared<ui::Label>(ui::Rect(0, 0, view()->bounds().size.width, 44));
  label->setText(sourceType == ImagePickerSource::Camera ? "Camera" : "Photos");
  label->setTextColor(ui::Color::white());
  label->setTextAlignment(ui::TextAlignment::Center);
  label->setAutoresizingMask(ui::autoresizing::FlexibleWidth);
  view()->addSubview(label);
  // With nothing to browse, the way out must be on the screen itself, as the system pickers have it.
  auto cancelButton = ui::Button::make(ui::Rect(8, 0, 72, 44));
  cancelButton->setTitle(std::string("Cancel"));
  cancelButton->setTitleColor(ui::Color::white());
  std::weak_ptr<ImagePickerController> weak = std::static_pointer_cast<ImagePickerController>(shared_from_this());
  cancelButton->addAction(ui::TouchUpInside, [weak](ui::Control&) {
    if (auto self = weak.lock()) self->cancel();
  });
  view()->addSubview(cancelButton);
}

bool ImagePickerController::pickFile(const std::string& path) { return pickImage(ui::Image::fromFile(path)); }

bool ImagePickerController::pickImage(const ui::ImagePtr& image) {
  if (!image) return false;
  PickedMedia media;
  media.originalImage = image;
  if (allowsEditing) {
    const int side = std::min(image->pixelWidth(), image->pixelHeight());
    media.editedImage = image->cropped(ui::Rect((image->pixelWidth() - side) / 2, (image->pixelHeight() - side) / 2,
                                                side, side));
  }
  record("image_picker", "pick",
         std::string(sourceName(sourceType)) + (allowsEditing ? " edited" : "") +
             (sourceType == ImagePickerSource::Camera
                  ? (cameraDevice == ImagePickerCamera::Front ? " front" : " rear")
                  : ""));
  if (auto d = delegate_.lock()) d->imagePickerDidFinishPicking(*this, media);
  return true;
}

void ImagePickerController::cancel() {
  record("image_picker", "cancel", sourceName(sourceType));
  if (auto d = delegate_.lock()) d->imagePickerDidCancel(*this);
}

void dismissImagePicker(ImagePickerController& picker, std::shared_ptr<ui::PopoverController>& popover) {
  if (picker.sourceType != ImagePickerSource::Camera && popover) {
    popover->dismiss(true);
    popover.reset();
    return;
  }
  picker.dismissViewController(true);
}

}  // namespace platform::services
