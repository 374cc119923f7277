#pragma once
// Bitmap images (premultiplied ARGB in memory) with a scale, loaded from the bundle by name,
// drawn into image contexts, cropped, and encoded as PNG or JPEG.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/color.h"
#include "platform/ui/geometry.h"

typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo cairo_t;

namespace platform::ui {

class Image;
using ImagePtr = std::shared_ptr<const Image>;

// What decoding one picture may take. The bytes and pixels bound its memory; the chunks and scans
// bound the work between. A PNG's chunks are walked and only those that make its pixels are read
// (text, profiles and unknown chunks are passed over, never inflated; the image data inflates no
// further than its rows); a progressive JPEG passes over all its coefficients once per scan, so
// its scans are counted before any is decoded. A picture past any bound does not decode.
struct DecodeLimits {
  size_t maxBytes = 64u << 20;
  int64_t maxPixels = int64_t(8192) * 8192;  // width × height
  size_t maxChunks = 4096;                   // PNG chunks besides the image data
  int maxScans = 100;                        // JPEG scans (cameras and encoders write about 10)
};

class Image {
 public:
  // Takes one reference of an ARGB32 surface.
  Image(cairo_surface_t* surface, double scale);
  ~Image();
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  // A bundle picture: <resources>/images/<name>.png (then @2x, @3x). Cached; nullptr when absent.
  static ImagePtr named(const std::string& name);
  static void clearNamedCache();
  // Decodes PNG or JPEG bytes; nullptr for anything else, broken data or a picture past the limits.
  static ImagePtr fromData(const std::vector<uint8_t>& bytes, double scale = 1.0, const DecodeLimits& limits = {});
  // A file larger than the limits' bytes is not read.
  static ImagePtr fromFile(const std::string& path, double scale = 1.0, const DecodeLimits& limits = {});
  static ImagePtr filled(Size size, Color color, double scale = 1.0);

  Size size() const;  // in points (pixels / scale)
  double scale() const { return scale_; }
  int pixelWidth() const;
  int pixelHeight() const;
  // Straight (not premultiplied) colour of one pixel; clear outside the bitmap.
  Color pixel(int x, int y) const;
  // Every pixel the same (a plain fill): such a picture has no shape to keep when it is sized.
  bool isOneColor() const;

  // A rectangle in pixels, clipped to the bitmap; nullptr when nothing is left.
  ImagePtr cropped(const Rect& pixelRect) const;
  // A stretchable variant is drawn stretched as a whole here; the caps are kept for callers.
  ImagePtr resizable(Insets capInsets) const;
  Insets capInsets() const { return caps_; }

  std::vector<uint8_t> pngData() const;
  // quality 0..1 as the platform takes it.
  std::vector<uint8_t> jpegData(double quality) const;
  // Through the store's file writer: a whole file or none, a link at the name never followed, a
  // name of another user refused. False with *error naming the file and the cause.
  bool writePng(const std::string& path, std::string* error = nullptr) const;

  cairo_surface_t* surface() const { return surface_; }
  // Draws the whole image into rect of a cairo context, stretched.
  void drawIn(cairo_t* cr, const Rect& rect, double alpha = 1.0) const;

 private:
  cairo_surface_t* surface_;
  double scale_;
  Insets caps_;
  mutable std::atomic<int> oneColor_{-1};  // -1 not looked at yet, else 0 or 1
};

// Drawing into a new bitmap; `image()` takes a snapshot of what was drawn so far.
class ImageContext {
 public:
  // scale <= 0: the main screen's scale.
  ImageContext(Size size, bool opaque, double scale);
  ~ImageContext();
  ImageContext(const ImageContext&) = delete;
  ImageContext& operator=(const ImageContext&) = delete;

  cairo_t* cairo() const { return cr_; }
  Size size() const { return size_; }
  void fill(const Rect& rect, Color color);
  void clipRoundedRect(const Rect& rect, double radius);
  void drawImage(const Image& image, const Rect& rect);
  ImagePtr image() const;

 private:
  Size size_;
  double scale_;
  cairo_surface_t* surface_;
  cairo_t* cr_;
};

// Adds a rounded-rectangle path (radius clamped to half the shorter side).
void addRoundedRect(cairo_t* cr, const Rect& rect, double radius);
void setColor(cairo_t* cr, Color c);

}  // namespace platform::ui
