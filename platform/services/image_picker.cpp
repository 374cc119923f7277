/*
 * Lets the user choose a picture and hands it to a delegate, optionally cut to a square. The
 * picture comes either from folders under the photo library's album directory or from a synthetic
 * camera's test pattern. viewDidLoad builds one source screen (a camera view, or a thumbnail grid
 * with an album list over it), then an editing screen over them, then the bar on top. showStep
 * then unhides only the view of the current step. Every choice passes through choose: without
 * allowsEditing it goes straight to pickImage. Otherwise cropSide_ and cropOrigin_ hold the square
 * in picture pixels; drags, pinches and the zoom buttons change it, placeCrop mirrors it on the
 * screen, and finishEditing cuts it out.
 */
#include "platform/services/image_picker.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <tuple>

#include "platform/base/log.h"
#include "platform/base/settings.h"
#include "platform/media/camera_pattern.h"
#include "platform/services/journal.h"
#include "platform/services/photo_library.h"
#include "platform/ui/button.h"
#include "platform/ui/gesture.h"
#include "platform/ui/label.h"
#include "platform/ui/screen.h"
#include "platform/ui/scroll_view.h"

namespace platform::services {

namespace fs = std::filesystem;

// The square of the editing step: a drag moves it over the picture.
class CropSquareView : public ui::View {
 public:
  // The picker is held weakly because the picker holds this square through cropView_ and
  // editView_.
  explicit CropSquareView(std::weak_ptr<ImagePickerController> picker) : picker_(std::move(picker)) {}
  void touchesBegan(const ui::Touches& t) override {
    if (!t.empty()) last_ = t.front().windowLocation;
  }
  // Each move sends only the change since the last touch, so the square follows the finger
  // wherever the drag started.
  void touchesMoved(const ui::Touches& t) override {
    if (t.empty()) return;
    const ui::Point p = t.front().windowLocation;
    if (auto picker = picker_.lock()) picker->moveCrop({p.x - last_.x, p.y - last_.y});
    last_ = p;
  }
  // The last position counts as a final move. A cancel moves nothing.
  void touchesEnded(const ui::Touches& t) override { touchesMoved(t); }
  void touchesCancelled(const ui::Touches&) override {}

 private:
  std::weak_ptr<ImagePickerController> picker_;
  ui::Point last_;
};

namespace {

// With kGap and kColumns, a grid 320 points wide has cells (320 - 2 * 5) / 4 = 77.5 points square.
constexpr double kBarHeight = 64, kToolbarHeight = 56, kGap = 2;
constexpr int kColumns = 4;

uint32_t bigEndian32(const unsigned char* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// The picture's size from its header, without decoding it; false when the file is neither a
// PNG nor a JPEG it can read.
bool pictureSize(const std::string& path, uint64_t* width, uint64_t* height) {
  std::ifstream in(path, std::ios::binary);
  unsigned char head[24] = {};
  if (!in.read(reinterpret_cast<char*>(head), 2)) return false;
  // The PNG header holds the IHDR chunk type at bytes 12 to 15, followed by the width and the
  // height as big-endian 32-bit values.
  if (head[0] == 0x89 && head[1] == 'P') {
    if (!in.read(reinterpret_cast<char*>(head + 2), 22) || std::string(reinterpret_cast<char*>(head + 12), 4) != "IHDR")
      return false;
    *width = bigEndian32(head + 16);
    *height = bigEndian32(head + 20);
    return true;
  }
  if (head[0] != 0xFF || head[1] != 0xD8) return false;
  // JPEG: walk the segments to the first start of frame.
  for (int segments = 0; segments < 512; ++segments) {
    unsigned char marker[4];
    // Each segment starts with a marker byte, a kind byte and a two-byte length that counts
    // itself, hence the skip of length - 2 below.
    if (!in.read(reinterpret_cast<char*>(marker), 4) || marker[0] != 0xFF) return false;
    const int length = marker[2] << 8 | marker[3];
    const unsigned char m = marker[1];
    // The start-of-frame data begins with one precision byte, followed by the height and then the
    // width, each two bytes big-endian.
    if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
      unsigned char sof[5];
      if (!in.read(reinterpret_cast<char*>(sof), 5)) return false;
      *height = uint64_t(sof[1]) << 8 | sof[2];
      *width = uint64_t(sof[3]) << 8 | sof[4];
      return true;
    }
    if (length < 2 || !in.seekg(length - 2, std::ios::cur)) return false;
  }
  return false;
}

// A picture of the library is decoded within the grid's bounds, and the decode's own.
ui::DecodeLimits libraryPictures() {
  ui::DecodeLimits limits;
  // These are the same bounds that loadLibrary checks against the file header, so a listed file is
  // also decoded under them.
  limits.maxBytes = ImagePickerController::kMaxFileBytes;
  limits.maxPixels = ImagePickerController::kMaxPixels;
  return limits;
}

bool isPictureName(const fs::path& path) {
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return ext == ".png" || ext == ".jpg" || ext == ".jpeg";
}

std::shared_ptr<ui::Button> barButton(const std::string& title, ui::Rect frame) {
  auto b = ui::Button::make(frame);
  b->setTitle(title);
  b->setTitleColor(ui::Color::white());
  b->setTitleFont(ui::Font::system(17));
  return b;
}

uint8_t clamp8(double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

bool listedOr(const char* setting, const std::string& name, bool fallback) {
  // When the setting is absent, everything counts as available. When it is present, only the
  // listed names count, and an empty list makes nothing available.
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
  // Only reached with a value outside the three enumerators.
  return "";
}

}  // namespace

// The screen's orientation is taken once, when the controller is built.
ImagePickerController::ImagePickerController() : orientation_(ui::Screen::main().orientation()) {}

bool ImagePickerController::isSourceTypeAvailable(ImagePickerSource source) {
  return listedOr("services.image_picker.sources", sourceName(source), true);
}

bool ImagePickerController::isCameraDeviceAvailable(ImagePickerCamera camera) {
  // No camera is available while the camera source is not. With sources set to ["photo_library"],
  // both front and rear give false.
  if (!isSourceTypeAvailable(ImagePickerSource::Camera)) return false;
  return listedOr("services.image_picker.cameras", camera == ImagePickerCamera::Front ? "front" : "rear", true);
}

void ImagePickerController::viewDidLoad() {
  ViewController::viewDidLoad();
  view()->setBackgroundColor(ui::Color::black());
  const double w = view()->bounds().width(), h = view()->bounds().height();
  // Every action below captures only this weak pointer, so buttons owned by the view do not keep
  // the controller alive.
  auto self = std::static_pointer_cast<ImagePickerController>(shared_from_this());
  std::weak_ptr<ImagePickerController> weak = self;
  using ui::autoresizing::FlexibleWidth;
  using ui::autoresizing::FlexibleHeight;
  using ui::autoresizing::FlexibleLeftMargin;
  using ui::autoresizing::FlexibleTopMargin;

  // The bar: the source's title, and the way back to the caller.
  auto bar = std::make_shared<ui::View>(ui::Rect(0, 0, w, kBarHeight));
  bar->setBackgroundColor(ui::Color(0.1, 0.1, 0.1, 1));
  bar->setAutoresizingMask(FlexibleWidth);
  auto title = std::make_shared<ui::Label>(ui::Rect(80, 20, w - 160, 44));
  title->setText(sourceType == ImagePickerSource::Camera ? "相机" : "照片");
  title->setTextColor(ui::Color::white());
  title->setTextAlignment(ui::TextAlignment::Center);
  title->setAutoresizingMask(FlexibleWidth);
  bar->addSubview(title);
  titleLabel_ = title;
  auto cancelButton = barButton("取消", ui::Rect(w - 72, 20, 64, 44));
  cancelButton->setAutoresizingMask(FlexibleLeftMargin);
  cancelButton->addAction(ui::TouchUpInside, [weak](ui::Control&) {
    if (auto s = weak.lock()) s->cancel();
  });
  bar->addSubview(cancelButton);

  const ui::Rect below(0, kBarHeight, w, std::max(0.0, h - kBarHeight));
  // Only one branch runs, so either cameraView_ or libraryView_, albumsView_ and albumsButton_
  // stay null. showStep checks each of them before using it.
  if (sourceType == ImagePickerSource::Camera) {
    cameraView_ = std::make_shared<ui::View>(below);
    cameraView_->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    auto preview = std::make_shared<ui::ImageView>(
        ui::Rect(0, 0, below.width(), std::max(0.0, below.height() - kToolbarHeight)));
    preview->setContentMode(ui::ContentMode::ScaleAspectFit);
    preview->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    preview->setImage(cameraPicture());
    cameraView_->addSubview(preview);
    auto shoot = barButton("拍照", ui::Rect(below.width() / 2 - 40, below.height() - kToolbarHeight, 80, kToolbarHeight));
    shoot->setAutoresizingMask(FlexibleTopMargin | ui::autoresizing::FlexibleLeftMargin |
                               ui::autoresizing::FlexibleRightMargin);
    shoot->addAction(ui::TouchUpInside, [weak](ui::Control&) {
      if (auto s = weak.lock()) s->takePicture();
    });
    cameraView_->addSubview(shoot);
    view()->addSubview(cameraView_);
  } else {
    auto grid = std::make_shared<ui::ScrollView>(below);
    grid->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    // libraryView_ and albumsView_ must be set before loadAlbums and loadLibrary run, because both
    // cast these views and fill them.
    libraryView_ = grid;
    view()->addSubview(grid);
    // The albums: a list over the grid, reached from the bar's left.
    auto list = std::make_shared<ui::ScrollView>(below);
    list->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    list->setBackgroundColor(ui::Color::black());
    albumsView_ = list;
    // The list is added after the grid and therefore lies over it. showStep hides whichever of the
    // two is not current.
    view()->addSubview(list);
    auto albumsButton = barButton("相簿", ui::Rect(8, 20, 64, 44));
    albumsButton->addAction(ui::TouchUpInside, [weak](ui::Control&) {
      if (auto s = weak.lock()) s->showAlbums();
    });
    albumsButton_ = albumsButton;
    bar->addSubview(albumsButton);
    loadAlbums();
    loadLibrary(PhotoLibrary::shared().albumDirectory());
  }

  // The editing step over both: the picture, the square, and a toolbar.
  editView_ = std::make_shared<ui::View>(below);
  editView_->setBackgroundColor(ui::Color::black());
  editView_->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
  editImage_ = std::make_shared<ui::ImageView>(
      ui::Rect(0, 0, below.width(), std::max(0.0, below.height() - kToolbarHeight)));
  editImage_->setContentMode(ui::ContentMode::ScaleAspectFit);
  editView_->addSubview(editImage_);
  auto square = std::make_shared<CropSquareView>(weak);
  square->setBorderWidth(2);
  square->setBorderColor(ui::Color::white());
  square->setBackgroundColor(ui::Color(1, 1, 1, 0.1));
  cropView_ = square;
  editView_->addSubview(square);
  // Back to the choice: named for what it does, apart from the bar's 取消 that leaves the picker.
  auto back = barButton(sourceType == ImagePickerSource::Camera ? "重拍" : "重选",
                        ui::Rect(8, below.height() - kToolbarHeight, 72, kToolbarHeight));
  back->addAction(ui::TouchUpInside, [weak](ui::Control&) {
    if (auto s = weak.lock())
      s->showStep(s->sourceType == ImagePickerSource::Camera ? Step::Camera : Step::Library);
  });
  editView_->addSubview(back);
  // Zoom: a pinch over the picture (Ctrl with the wheel on a desktop), or these two keys.
  auto pinch = std::make_shared<ui::PinchGesture>([weak](ui::GestureRecognizer& g) {
    auto s = weak.lock();
    auto& p = static_cast<ui::PinchGesture&>(g);
    // The NaN and non-positive pinch scales are both rejected by !(p.scale > 0).
    if (!s || !s->editing_ || !(p.scale > 0)) return;
    if (g.state() == ui::GestureState::Began) s->pinchSide_ = s->cropSide_;
    // The factor is measured against the current side, so the side becomes pinchSide_ / p.scale
    // however many callbacks come. Starting at 800 with scale 2, the first call zooms by 2 to 400,
    // and a repeat at scale 2 gives a factor of 1.
    if (s->pinchSide_ > 0) s->zoomCrop(s->cropSide_ / (s->pinchSide_ / p.scale));
  });
  editView_->addGestureRecognizer(pinch);
  const double zoomX = below.width() / 2 - 52;
  // A factor above 1 shrinks the square, which zooms in, and 1 / 1.25 grows it. The two buttons
  // sit side by side about the toolbar's centre.
  for (const auto& [label, factor, x] : {std::tuple{"－", 1 / 1.25, zoomX}, std::tuple{"＋", 1.25, zoomX + 56}}) {
    auto zoom = barButton(label, ui::Rect(x, below.height() - kToolbarHeight, 48, kToolbarHeight));
    zoom->setIdentifier(factor > 1 ? "zoomIn" : "zoomOut");
    zoom->addAction(ui::TouchUpInside, [weak, factor = factor](ui::Control&) {
      if (auto s = weak.lock()) s->zoomCrop(factor);
    });
    editView_->addSubview(zoom);
  }
  auto take = barButton("选取", ui::Rect(below.width() - 80, below.height() - kToolbarHeight, 72, kToolbarHeight));
  take->addAction(ui::TouchUpInside, [weak](ui::Control&) {
    if (auto s = weak.lock()) s->finishEditing();
  });
  editView_->addSubview(take);
  // The edit view is added after the source views so that it covers them, and the bar goes last so
  // that it stays over everything.
  view()->addSubview(editView_);
  view()->addSubview(bar);
  showStep(sourceType == ImagePickerSource::Camera ? Step::Camera : Step::Library);
}

void ImagePickerController::loadAlbums() {
  albums_.clear();
  const std::string top = PhotoLibrary::shared().albumDirectory();
  // The count goes by file name and regular-file type only, without the header and size checks of
  // loadLibrary, so a count can exceed the cells shown.
  auto pictures = [](const fs::path& folder) {
    size_t n = 0;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
      if (std::error_code e; isPictureName(it->path()) && it->is_regular_file(e)) ++n;
    return n;
  };
  // The first entry is always the top folder itself. After it come only its direct subfolders
  // holding at least one picture, sorted by name.
  albums_.push_back({"相机胶卷", top, pictures(top)});
  std::vector<Album> folders;
  std::error_code ec;
  for (fs::directory_iterator it(top, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code e;
    if (!it->is_directory(e)) continue;
    if (const size_t n = pictures(it->path()); n > 0) folders.push_back({it->path().filename().string(), it->path().string(), n});
  }
  std::sort(folders.begin(), folders.end(), [](const Album& a, const Album& b) { return a.name < b.name; });
  albums_.insert(albums_.end(), folders.begin(), folders.end());

  auto list = std::static_pointer_cast<ui::ScrollView>(albumsView_);
  // The loop walks a copy of the subviews, because removing each row changes the live list.
  for (const auto& row : std::vector<ui::ViewPtr>(list->subviews())) row->removeFromSuperview();
  constexpr double kRowHeight = 64;
  std::weak_ptr<ImagePickerController> weak = std::static_pointer_cast<ImagePickerController>(shared_from_this());
  for (size_t i = 0; i < albums_.size(); ++i) {
    auto row = ui::Button::make(ui::Rect(0, double(i) * kRowHeight, list->bounds().width(), kRowHeight));
    row->setAutoresizingMask(ui::autoresizing::FlexibleWidth);
    row->setIdentifier("album" + std::to_string(i));
    auto name = std::make_shared<ui::Label>(ui::Rect(16, 0, list->bounds().width() - 32, kRowHeight));
    name->setText(albums_[i].name + "  (" + std::to_string(albums_[i].count) + ")");
    name->setTextColor(ui::Color::white());
    name->setUserInteractionEnabled(false);
    name->setAutoresizingMask(ui::autoresizing::FlexibleWidth);
    row->addSubview(name);
    // The row keeps only its index. openAlbum checks it against albums_, which a later reload may
    // have shortened.
    row->addAction(ui::TouchUpInside, [weak, i](ui::Control&) {
      if (auto s = weak.lock()) s->openAlbum(i);
    });
    list->addSubview(row);
  }
  list->setContentSize(ui::Size(list->bounds().width(), double(albums_.size()) * kRowHeight));
}

void ImagePickerController::showAlbums() {
  if (!albumsView_) return;
  loadAlbums();
  if (titleLabel_) titleLabel_->setText("相簿");
  showStep(Step::Albums);
}

void ImagePickerController::openAlbum(size_t index) {
  if (index >= albums_.size()) return;
  loadLibrary(albums_[index].folder);
  if (titleLabel_) titleLabel_->setText(albums_[index].name);
  showStep(Step::Library);
}

void ImagePickerController::zoomCrop(double factor) {
  // A zero, negative, NaN or infinite factor leaves the square unchanged.
  if (!editing_ || !(factor > 0) || !std::isfinite(factor)) return;
  const double whole = std::min(editing_->pixelWidth(), editing_->pixelHeight());
  // The side stays between the whole shorter edge and that edge divided by kMaxZoom, and never
  // below one pixel.
  const double side = std::clamp(cropSide_ / factor, std::max(1.0, std::round(whole / kMaxZoom)), double(whole));
  // About the square's centre, kept inside the picture.
  const double cx = cropOrigin_.x + cropSide_ / 2, cy = cropOrigin_.y + cropSide_ / 2;
  // For a 1000x800 picture whose 800 square sits at (100, 0), the centre is (500, 400). A factor
  // of 1.25 gives side 640 at (180, 80), clamped to [0, 360] by [0, 160].
  cropSide_ = side;
  cropOrigin_.x = std::clamp(cx - side / 2, 0.0, editing_->pixelWidth() - side);
  cropOrigin_.y = std::clamp(cy - side / 2, 0.0, editing_->pixelHeight() - side);
  placeCrop();
}

void ImagePickerController::loadLibrary(const std::string& folder) {
  files_.clear();
  std::vector<std::pair<fs::file_time_type, std::string>> found;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path path = it->path();
    std::error_code fileError;
    if (!isPictureName(path) || !it->is_regular_file(fileError)) continue;
    const uintmax_t bytes = it->file_size(fileError);
    uint64_t pw = 0, ph = 0;
    // A file whose size cannot be read, or that is over kMaxFileBytes, is logged and skipped
    // before its header is opened.
    if (fileError || bytes > kMaxFileBytes) {
      logf("[image_picker] %s left out: %s", path.filename().c_str(), fileError ? "cannot be read" : "file too large");
      continue;
    }
    if (!pictureSize(path.string(), &pw, &ph) || pw == 0 || ph == 0) {
      logf("[image_picker] %s left out: not a readable PNG or JPEG", path.filename().c_str());
      continue;
    }
    if (pw * ph > kMaxPixels) {
      logf("[image_picker] %s left out: %llux%llu pixels is too large", path.filename().c_str(),
           static_cast<unsigned long long>(pw), static_cast<unsigned long long>(ph));
      continue;
    }
    found.push_back({it->last_write_time(fileError), path.string()});
  }
  // Newest files come first. Files with equal times are ordered by path so that the order is
  // stable.
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first > b.first : a.second < b.second;
  });
  auto grid = std::static_pointer_cast<ui::ScrollView>(libraryView_);
  for (const auto& cell : std::vector<ui::ViewPtr>(grid->subviews())) cell->removeFromSuperview();
  const double side = (grid->bounds().width() - kGap * (kColumns + 1)) / kColumns;
  std::weak_ptr<ImagePickerController> weak = std::static_pointer_cast<ImagePickerController>(shared_from_this());
  for (const auto& [when, path] : found) {
    // The kMaxPictures cap counts decoded cells, not found files, so a failed decode does not use
    // up a place.
    if (files_.size() >= kMaxPictures) break;
    auto picture = ui::Image::fromFile(path, 1.0, libraryPictures());
    if (!picture) {
      logf("[image_picker] %s left out: cannot be decoded", fs::path(path).filename().c_str());
      continue;
    }
    // Cells are numbered by decoded pictures, so the grid has no holes. With 77.5-point cells,
    // cell 5 sits at (81.5, 81.5).
    const size_t i = files_.size();
    auto cell = ui::Button::make(ui::Rect(kGap + double(i % kColumns) * (side + kGap),
                                          kGap + double(i / kColumns) * (side + kGap), side, side));
    // The thumbnail fills its square, cut to it.
    auto thumbnail = std::make_shared<ui::ImageView>(ui::Rect(0, 0, side, side));
    thumbnail->setImage(picture);
    thumbnail->setContentMode(ui::ContentMode::ScaleAspectFill);
    thumbnail->setUserInteractionEnabled(false);
    cell->addSubview(thumbnail);
    cell->setClipsToBounds(true);
    cell->setIdentifier("picture" + std::to_string(i));
    cell->addAction(ui::TouchUpInside, [weak, picture](ui::Control&) {
      if (auto s = weak.lock()) s->choose(picture);
    });
    grid->addSubview(cell);
    // files_ ends up holding the paths of the cells, in cell order.
    files_.push_back(path);
  }
  // The row count rounds up: 5 pictures give 2 rows and a content height of 2 + 2 * 79.5 = 161
  // points.
  const size_t rows = (files_.size() + kColumns - 1) / kColumns;
  grid->setContentSize(ui::Size(grid->bounds().width(), kGap + double(rows) * (side + kGap)));
}

void ImagePickerController::showStep(Step step) {
  step_ = step;
  if (libraryView_) libraryView_->setHidden(step != Step::Library);
  if (albumsView_) albumsView_->setHidden(step != Step::Albums);
  // 相簿 leads from the pictures to the list; on the list it has nowhere further to go.
  if (albumsButton_) albumsButton_->setHidden(step != Step::Library);
  if (cameraView_) cameraView_->setHidden(step != Step::Camera);
  if (editView_) editView_->setHidden(step != Step::Editing);
}

void ImagePickerController::choose(const ui::ImagePtr& picture) {
  if (!picture) return;
  if (!allowsEditing) {
    pickImage(picture);
    return;
  }
  editing_ = picture;
  // The square starts as the largest one centred on the picture. For 1000x800 that is side 800 at
  // (100, 0).
  cropSide_ = std::min(picture->pixelWidth(), picture->pixelHeight());
  cropOrigin_ = {(picture->pixelWidth() - cropSide_) / 2, (picture->pixelHeight() - cropSide_) / 2};
  editImage_->setImage(picture);
  placeCrop();
  showStep(Step::Editing);
}

ui::Rect ImagePickerController::cropRect() const {
  // Without a picture being edited, the result is an empty rect.
  return editing_ ? ui::Rect(cropOrigin_.x, cropOrigin_.y, cropSide_, cropSide_) : ui::Rect();
}

void ImagePickerController::moveCrop(ui::Point by) {
  if (!editing_) return;
  const ui::Rect shown = ui::imageRectFor(ui::ContentMode::ScaleAspectFit, editing_->size(), editImage_->bounds());
  if (shown.width() <= 0) return;
  // Points on the screen to the picture's pixels.
  const double pixels = editing_->pixelWidth() / shown.width();
  cropOrigin_.x = std::clamp(cropOrigin_.x + by.x * pixels, 0.0, editing_->pixelWidth() - cropSide_);
  cropOrigin_.y = std::clamp(cropOrigin_.y + by.y * pixels, 0.0, editing_->pixelHeight() - cropSide_);
  // The origin is clamped, so the square never leaves the picture. A picture smaller than the
  // square is prevented by the zoom bounds.
  placeCrop();
}

void ImagePickerController::placeCrop() {
  if (!editing_) return;
  const ui::Rect shown = ui::imageRectFor(ui::ContentMode::ScaleAspectFit, editing_->size(), editImage_->bounds());
  // Pixel positions are mapped back to points in the image view, then converted into the edit view
  // that holds the square.
  const double points = shown.width() / editing_->pixelWidth();
  cropView_->setFrame(editImage_->convertRectTo(
      ui::Rect(shown.x() + cropOrigin_.x * points, shown.y() + cropOrigin_.y * points, cropSide_ * points,
               cropSide_ * points),
      editView_.get()));
}

void ImagePickerController::finishEditing() {
  if (!editing_) return;
  PickedMedia media;
  media.originalImage = editing_;
  // Only the origin is rounded to whole pixels.
  const ui::Rect r(std::round(cropOrigin_.x), std::round(cropOrigin_.y), cropSide_, cropSide_);
  media.editedImage = editing_->cropped(r);
  record("image_picker", "pick", std::string(sourceName(sourceType)) + " edited");
  // The edit screen stays as it is. Closing the picker is left to the delegate.
  if (auto d = delegate_.lock()) d->imagePickerDidFinishPicking(*this, media);
}

// A picture of the synthetic camera (there is no device to open here): its test pattern.
ui::ImagePtr ImagePickerController::cameraPicture() const {
  constexpr int kWidth = 640, kHeight = 480;
  // Luma in plane 0 has one byte per pixel. Plane 1 interleaves Cb and Cr at half the width and
  // half the height, hence y / 2 and the x / 2 * 2 offset below.
  auto frame = media::PixelBuffer::create(kWidth, kHeight, media::PixelFormat::NV12VideoRange);
  if (!frame) return nullptr;
  media::drawCameraTestPattern(*frame, cameraDevice == ImagePickerCamera::Front, 1, 25);
  auto canvas = ui::Image::filled(ui::Size(kWidth, kHeight), ui::Color::black());
  cairo_surface_t* surface = canvas->surface();
  // cairo requires the flush before its pixels are written directly and mark_dirty afterwards, or
  // it may keep drawing from stale data.
  cairo_surface_flush(surface);
  unsigned char* out = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const uint8_t* luma = frame->planeData(0);
  const uint8_t* chroma = frame->planeData(1);
  const size_t lumaRow = frame->bytesPerRow(0), chromaRow = frame->bytesPerRow(1);
  for (int y = 0; y < kHeight; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(out + size_t(y) * size_t(stride));
    for (int x = 0; x < kWidth; ++x) {
      // Video-range BT.601.
      const double Y = 1.164 * (luma[size_t(y) * lumaRow + size_t(x)] - 16);
      const uint8_t* c = chroma + size_t(y / 2) * chromaRow + size_t(x / 2) * 2;
      const double cb = c[0] - 128, cr = c[1] - 128;
      // Each pixel is packed as opaque alpha, red, green and blue in one native 32-bit word, which
      // is cairo's ARGB32 layout.
      row[x] = 0xFF000000u | uint32_t(clamp8(Y + 1.596 * cr)) << 16 | uint32_t(clamp8(Y - 0.392 * cb - 0.813 * cr)) << 8 |
               clamp8(Y + 2.017 * cb);
    }
  }
  cairo_surface_mark_dirty(surface);
  return canvas;
}

void ImagePickerController::takePicture() {
  auto picture = cameraPicture();
  if (!picture) {
    logf("[image_picker] the camera gave no picture");
    return;
  }
  // A camera shot follows the same path as a library picture: editing if allowed, otherwise an
  // immediate pick.
  choose(picture);
}

bool ImagePickerController::pickFile(const std::string& path) {
  // False when the file cannot be decoded within the library bounds.
  return pickImage(ui::Image::fromFile(path, 1.0, libraryPictures()));
}

bool ImagePickerController::pickImage(const ui::ImagePtr& image) {
  if (!image) return false;
  PickedMedia media;
  media.originalImage = image;
  if (allowsEditing) {
    // A pick without the editing step still gets an edited image when editing is allowed: the
    // largest centred square.
    const int side = std::min(image->pixelWidth(), image->pixelHeight());
    media.editedImage = image->cropped(ui::Rect((image->pixelWidth() - side) / 2, (image->pixelHeight() - side) / 2,
                                                side, side));
  }
  // The journal detail names the source, then " edited" if editing is allowed, then the camera
  // side for camera picks, as in "camera edited front".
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
  // Only the delegate is told. The picker does not dismiss itself.
  if (auto d = delegate_.lock()) d->imagePickerDidCancel(*this);
}

void dismissImagePicker(ImagePickerController& picker, std::shared_ptr<ui::PopoverController>& popover) {
  // At once: an animated dismissal keeps the picker on the screen, unchanged, for the whole
  // transition, and 取消 or 选取 would seem not to have been heard.
  if (picker.sourceType != ImagePickerSource::Camera && popover) {
    popover->dismiss(false);
    // The caller's popover pointer is cleared, so a repeat call falls through to
    // dismissViewController.
    popover.reset();
    return;
  }
  picker.dismissViewController(false);
}

}  // namespace platform::services
