#pragma once
// The image picker: a screen that hands back a picture from the photo library or the camera.
// There is no library or camera to browse here: which sources and cameras exist comes from
// "services.image_picker" ({"sources": ["photo_library", "saved_photos_album", "camera"],
// "cameras": ["rear", "front"]}), and the user's choice is a picture file (pickFile, tests or
// a driver) or a cancel. With editing allowed the edited picture is the centred square.

#include <memory>
#include <string>

#include "platform/ui/image.h"
#include "platform/ui/popover.h"
#include "platform/ui/view_controller.h"

namespace platform::services {

enum class ImagePickerSource { PhotoLibrary, Camera, SavedPhotosAlbum };
enum class ImagePickerCamera { Rear, Front };

struct PickedMedia {
  ui::ImagePtr originalImage;
  ui::ImagePtr editedImage;  // only with editing allowed
};

class ImagePickerController;

class ImagePickerDelegate {
 public:
  virtual ~ImagePickerDelegate() = default;
  virtual void imagePickerDidFinishPicking(ImagePickerController& picker, const PickedMedia& media) = 0;
  virtual void imagePickerDidCancel(ImagePickerController& picker) = 0;
};

class ImagePickerController : public ui::ViewController {
  PLATFORM_CLASS(ImagePickerController, ViewController)
 public:
  static std::shared_ptr<ImagePickerController> make() { return std::make_shared<ImagePickerController>(); }

  static bool isSourceTypeAvailable(ImagePickerSource source);
  static bool isCameraDeviceAvailable(ImagePickerCamera camera);

  ImagePickerSource sourceType = ImagePickerSource::PhotoLibrary;
  ImagePickerCamera cameraDevice = ImagePickerCamera::Rear;
  bool allowsEditing = false;
  void setDelegate(std::weak_ptr<ImagePickerDelegate> d) { delegate_ = std::move(d); }

  // The user chose this picture; false (and nothing told) when it cannot be read.
  bool pickFile(const std::string& path);
  bool pickImage(const ui::ImagePtr& image);
  void cancel();

  void viewDidLoad() override;

 private:
  std::weak_ptr<ImagePickerDelegate> delegate_;
};

// Takes a picker off the screen, animated: a library picker shown in the popover by dismissing
// the popover (which is then dropped), any other picker by dismissing it.
void dismissImagePicker(ImagePickerController& picker, std::shared_ptr<ui::PopoverController>& popover);

}  // namespace platform::services
