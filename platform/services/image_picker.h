#pragma once
// The image picker: a screen that hands back a picture from the photo library or the camera.
// Which sources and cameras exist comes from "services.image_picker" ({"sources":
// ["photo_library", "saved_photos_album", "camera"], "cameras": ["rear", "front"]}).
// The library is the photo library's folder (where recordings are saved): its PNG and JPEG
// pictures as a grid of thumbnails under a bar with "取消"; files that cannot be read or are
// too large are left out with a log line. The camera source shows the camera's picture and
// takes one with "拍照" (the synthetic camera's pattern here). With editing allowed a chosen
// picture goes through an editing step: a square over it, moved by drag, "选取" takes what
// it covers and "取消" goes back a step. Cancel in the bar always tells the delegate.

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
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
  ImagePickerController();

  // The picker keeps the interface as it found it: coming or going, it turns no screen.
  bool shouldAutorotate() const override { return false; }
  unsigned supportedInterfaceOrientations() const override { return ui::maskFor(orientation_); }
  ui::Orientation preferredInterfaceOrientationForPresentation() const override { return orientation_; }

  static bool isSourceTypeAvailable(ImagePickerSource source);
  static bool isCameraDeviceAvailable(ImagePickerCamera camera);

  ImagePickerSource sourceType = ImagePickerSource::PhotoLibrary;
  ImagePickerCamera cameraDevice = ImagePickerCamera::Rear;
  bool allowsEditing = false;
  void setDelegate(std::weak_ptr<ImagePickerDelegate> d) { delegate_ = std::move(d); }

  // The user chose this picture; false (and nothing told) when it cannot be read. With
  // editing allowed the edited picture is the centred square.
  bool pickFile(const std::string& path);
  bool pickImage(const ui::ImagePtr& image);
  void cancel();
  // Escape: the bar's 取消, from whichever step shows (the grid, the albums, the camera, the
  // editing).
  bool takeCancelAction() override {
    cancel();
    return true;
  }

  // What is on the picker's screen.
  enum class Step { Library, Camera, Editing, Albums };
  Step step() const { return step_; }
  // The library's pictures in the grid, newest first (files at most kMaxFileBytes and
  // kMaxPixels large; the first kMaxPictures).
  const std::vector<std::string>& libraryFiles() const { return files_; }
  // The albums the bar's 相簿 lists: the library's own pictures first (相机胶卷), then each
  // folder in it with pictures, by name. Choosing one fills the grid with its pictures.
  struct Album {
    std::string name, folder;
    size_t count = 0;
  };
  const std::vector<Album>& albums() const { return albums_; }
  void showAlbums();
  void openAlbum(size_t index);
  // The editing step's zoom: `factor` times closer than now (the square shrinks over the
  // picture, about its centre), between the whole short side and a quarter of it.
  void zoomCrop(double factor);
  static constexpr double kMaxZoom = 4;
  static constexpr size_t kMaxFileBytes = 40u << 20, kMaxPixels = 50'000'000, kMaxPictures = 240;
  // The editing step: the square in the picture's pixels.
  ui::Rect cropRect() const;
  ui::View* cropView() const { return cropView_.get(); }

  void viewDidLoad() override;

 private:
  friend class CropSquareView;
  void loadLibrary(const std::string& folder);
  void loadAlbums();
  void showStep(Step step);
  void choose(const ui::ImagePtr& picture);
  void takePicture();
  void finishEditing();
  void moveCrop(ui::Point by);
  void placeCrop();
  ui::ImagePtr cameraPicture() const;

  std::weak_ptr<ImagePickerDelegate> delegate_;
  Step step_ = Step::Library;
  std::vector<std::string> files_;
  std::vector<Album> albums_;
  ui::ViewPtr libraryView_, cameraView_, editView_, albumsView_, albumsButton_;
  std::shared_ptr<ui::Label> titleLabel_;
  std::shared_ptr<ui::ImageView> editImage_;
  ui::ViewPtr cropView_;
  ui::ImagePtr editing_;
  ui::Point cropOrigin_;  // pixels
  double cropSide_ = 0;   // pixels
  double pinchSide_ = 0;  // the side when the pinch began
  ui::Orientation orientation_;
};

// Takes a picker off the screen at once: a library picker shown in the popover by dismissing
// the popover (which is then dropped), any other picker by dismissing it.
void dismissImagePicker(ImagePickerController& picker, std::shared_ptr<ui::PopoverController>& popover);

}  // namespace platform::services
