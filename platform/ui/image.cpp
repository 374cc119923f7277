/*
 * Decodes PNG and JPEG bytes into cairo ARGB32 surfaces, within byte, pixel, chunk and scan
 * limits. The results are shared Images, each owning its surface. Named images load from the
 * resources images directory into a process-wide, mutex-guarded cache. Images can be read by
 * pixel, cropped, drawn scaled into a cairo context and encoded back to PNG or JPEG. ImageContext
 * draws offscreen in points and hands out a copy as a new Image.
 */
#include "platform/ui/image.h"
#include "platform/ui/image_name.h"

#include <cairo.h>
#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <fstream>

#include "platform/base/settings.h"
#include "platform/store/file_writer.h"

namespace platform::ui {

double mainScreenScale();  // screen.cpp

// The Image takes over the caller's surface reference and destroys it in its destructor; a scale
// of zero or less becomes 1.
Image::Image(cairo_surface_t* surface, double scale) : surface_(surface), scale_(scale > 0 ? scale : 1.0) {}
Image::~Image() { cairo_surface_destroy(surface_); }

int Image::pixelWidth() const { return cairo_image_surface_get_width(surface_); }
int Image::pixelHeight() const { return cairo_image_surface_get_height(surface_); }
// Size is in points: a 200-pixel-wide image at scale 2 is 100 points wide.
Size Image::size() const { return {pixelWidth() / scale_, pixelHeight() / scale_}; }

Color Image::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= pixelWidth() || y >= pixelHeight()) return Color::clear();
  cairo_surface_flush(surface_);
  const unsigned char* data = cairo_image_surface_get_data(surface_);
  uint32_t p;
  std::memcpy(&p, data + y * cairo_image_surface_get_stride(surface_) + x * 4, 4);
  double a = (p >> 24 & 0xff) / 255.0;
  if (a == 0) return Color::clear();
  // Cairo keeps ARGB32 premultiplied in a native 32-bit word, so each channel is divided by alpha:
  // a stored red of 0x80 with alpha 0x80 comes back as red 1.0 at alpha about 0.5.
  return Color((p >> 16 & 0xff) / 255.0 / a, (p >> 8 & 0xff) / 255.0 / a, (p & 0xff) / 255.0 / a, a);
}

bool Image::isOneColor() const {
  // A negative cached value means not yet computed. Relaxed order is enough because any threads
  // computing it reach the same answer.
  int known = oneColor_.load(std::memory_order_relaxed);
  if (known >= 0) return known == 1;
  cairo_surface_flush(surface_);
  const unsigned char* data = cairo_image_surface_get_data(surface_);
  const int w = pixelWidth(), h = pixelHeight(), stride = cairo_image_surface_get_stride(surface_);
  // The first row is one colour when it equals itself moved by a pixel; every row equals it.
  bool same = data && w > 0 && h > 0 && std::memcmp(data, data + 4, size_t(w - 1) * 4) == 0;
  // Only the w * 4 pixel bytes of each row are compared, not the stride's padding. A
  // one-pixel-wide image compares no bytes in its first row.
  for (int y = 1; same && y < h; ++y) same = std::memcmp(data + size_t(y) * stride, data, size_t(w) * 4) == 0;
  oneColor_.store(same ? 1 : 0, std::memory_order_relaxed);
  return same;
}

namespace {

struct NamedCache {
  // Guards the map. named also holds it across its file loads, so two calls for one name load it
  // once.
  std::mutex mu;
  std::map<std::string, ImagePtr> images;
};
NamedCache& namedCache() {
  static NamedCache c;
  return c;
}

bool safeName(const std::string& name) {
  // Names with a path separator, and the names . and .., are refused so the lookup stays inside
  // the images directory.
  if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos) return false;
  return name != "." && name != "..";
}

uint32_t bigEndian32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint32_t bigEndian16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }

bool withinPixels(int64_t width, int64_t height, int64_t maxPixels) {
  // Divides instead of multiplying so huge sizes cannot overflow: 5000 by 5000 against a bound of
  // 16 million pixels tests 5000 <= 3200 and fails.
  return width > 0 && height > 0 && width <= maxPixels / height;
}

// The PNG again with only the chunks that make its pixels, in their order: the critical ones
// (header, palette, image data, end) and the transparency. Everything else, text of any kind,
// profiles and unknown chunks, is passed over by its length, unread: the PNG reader would
// otherwise inflate and keep each one. Empty when the chunks are broken or too many, or the
// header is past the pixel bound.
std::vector<uint8_t> pixelChunks(const std::vector<uint8_t>& bytes, const DecodeLimits& limits) {
  // The 8 signature bytes are copied as they are; the only caller passes at least 8 bytes.
  std::vector<uint8_t> out(bytes.begin(), bytes.begin() + 8);
  size_t pos = 8, chunks = 0;
  while (pos + 12 <= bytes.size()) {
    const size_t length = bigEndian32(&bytes[pos]);
    const uint8_t* type = &bytes[pos + 4];
    // Written as a subtraction so a huge length cannot wrap. The loop condition already ensures
    // pos + 12 fits, and the chunk's data must fit after its 12 bytes of length, type and
    // checksum.
    if (length > bytes.size() - pos - 12) return {};
    // The image data may come in many chunks (as many as its bytes allow); the others are counted.
    if (std::memcmp(type, "IDAT", 4) != 0 && ++chunks > limits.maxChunks) return {};
    // The first chunk must be a 13-byte header; its width and height are the first two 4-byte
    // fields after the type.
    if (pos == 8 && (std::memcmp(type, "IHDR", 4) != 0 || length != 13 ||
                     !withinPixels(bigEndian32(type + 4), bigEndian32(type + 8), limits.maxPixels)))
      return {};
    // A critical chunk has an upper-case first letter; one the reader does not know fails it.
    const bool critical = (type[0] & 0x20) == 0;
    if (critical || std::memcmp(type, "tRNS", 4) == 0) out.insert(out.end(), &bytes[pos], &bytes[pos] + 12 + length);
    pos += 12 + length;
    // Bytes after the end chunk are dropped; running out of bytes before it gives an empty result.
    if (std::memcmp(type, "IEND", 4) == 0) return out;
  }
  return {};
}

cairo_surface_t* decodePng(const std::vector<uint8_t>& original, const DecodeLimits& limits) {
  const std::vector<uint8_t> bytes = pixelChunks(original, limits);
  if (bytes.empty()) return nullptr;
  struct Reader {
    const std::vector<uint8_t>* data;
    size_t pos;
  } reader{&bytes, 0};
  // Feeds cairo from the filtered bytes. A request past their end is a read error, which makes the
  // surface status check below fail.
  auto read = [](void* closure, unsigned char* out, unsigned int length) -> cairo_status_t {
    auto* r = static_cast<Reader*>(closure);
    if (r->pos + length > r->data->size()) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(out, r->data->data() + r->pos, length);
    r->pos += length;
    return CAIRO_STATUS_SUCCESS;
  };
  cairo_surface_t* s = cairo_image_surface_create_from_png_stream(read, &reader);
  // Cairo returns an error surface rather than null on failure, so the status is checked and that
  // surface destroyed.
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  if (cairo_image_surface_get_format(s) != CAIRO_FORMAT_ARGB32) {
    // Normalise to ARGB32 so pixel access and encoding see one layout.
    cairo_surface_t* argb = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cairo_image_surface_get_width(s),
                                                       cairo_image_surface_get_height(s));
    cairo_t* cr = cairo_create(argb);
    cairo_set_source_surface(cr, s, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    s = argb;
  }
  return s;
}

struct JpegError {
  // The error manager must be the first member, because jpegErrorExit casts the library's err
  // pointer back to JpegError to reach the jump buffer.
  jpeg_error_mgr mgr;
  jmp_buf jump;
};
void jpegErrorExit(j_common_ptr info) { longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }

// Whether the JPEG has at most maxScans scans: its markers walked, the coded data between them
// passed over (a 0xFF there is followed by 0x00 or a restart marker), nothing decoded.
bool scansWithin(const std::vector<uint8_t>& b, int maxScans) {
  int scans = 0;
  // Starts past the first two bytes, which fromData has already matched.
  size_t i = 2;
  while (i + 1 < b.size()) {
    if (b[i] != 0xFF) {
      ++i;
      continue;
    }
    const uint8_t marker = b[i + 1];
    if (marker == 0xFF) {
      ++i;
      continue;
    }
    // These codes carry no length, so only the two marker bytes are passed.
    if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      i += 2;
      continue;
    }
    if (marker == 0xD9) break;
    // Each 0xDA marker is counted as a scan; one past maxScans refuses the picture.
    if (marker == 0xDA && ++scans > maxScans) return false;
    // A length cut off by the end stops the walk with true, leaving the broken file to the reader.
    if (i + 4 > b.size()) break;
    // The two-byte length counts itself but not the marker, hence the extra 2: a length of 16 at i
    // = 20 moves on to i = 38.
    i += 2 + bigEndian16(&b[i + 2]);
  }
  return true;
}

// The reader's own count, should its reading of the markers differ from the walk above.
struct JpegProgress {
  jpeg_progress_mgr mgr;
  int maxScans;
};
void jpegProgress(j_common_ptr info) {
  auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
  // The library calls this while it reads. Once its scan number passes the bound, the error exit
  // jumps out as any other failure would.
  if (decompress->input_scan_number > reinterpret_cast<JpegProgress*>(info->progress)->maxScans) jpegErrorExit(info);
}

cairo_surface_t* decodeJpeg(const std::vector<uint8_t>& bytes, const DecodeLimits& limits) {
  if (!scansWithin(bytes, limits.maxScans)) return nullptr;
  jpeg_decompress_struct info;
  JpegError err;
  info.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpegErrorExit;
  JpegProgress progress{{}, limits.maxScans};
  progress.mgr.progress_monitor = jpegProgress;
  // volatile keeps the pointer's stored value valid after longjmp, so the error path can destroy a
  // surface made before the failure.
  cairo_surface_t* volatile surface = nullptr;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&info);
    if (surface) cairo_surface_destroy(surface);
    return nullptr;
  }
  jpeg_create_decompress(&info);
  info.progress = &progress.mgr;
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  // The header's size is checked before any pixel memory is allocated.
  if (!withinPixels(info.image_width, info.image_height, limits.maxPixels)) {
    jpeg_destroy_decompress(&info);
    return nullptr;
  }
  // The reader's own memory (a progressive picture keeps all its coefficients: two bytes a
  // sample) has a bound too; past it the reader fails rather than grow.
  info.mem->max_memory_to_use = static_cast<long>(std::min<int64_t>(limits.maxPixels, int64_t(1) << 36) * 10 + (16 << 20));
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  int w = static_cast<int>(info.output_width), h = static_cast<int>(info.output_height);
  // The output size is checked again, since it is the size the surface is made with.
  if (!withinPixels(w, h, limits.maxPixels)) {
    jpeg_destroy_decompress(&info);
    return nullptr;
  }
  surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  unsigned char* dst = cairo_image_surface_get_data(surface);
  int stride = cairo_image_surface_get_stride(surface);
  std::vector<unsigned char> row(static_cast<size_t>(w) * 3);
  while (info.output_scanline < info.output_height) {
    unsigned char* rp = row.data();
    // The row index is taken before reading, which advances output_scanline.
    int y = static_cast<int>(info.output_scanline);
    jpeg_read_scanlines(&info, &rp, 1);
    auto* out = reinterpret_cast<uint32_t*>(dst + y * stride);
    for (int x = 0; x < w; ++x)
      out[x] = 0xff000000u | uint32_t(row[x * 3]) << 16 | uint32_t(row[x * 3 + 1]) << 8 | row[x * 3 + 2];
  }
  // Marks the surface as changed after its data was written directly, as cairo requires.
  cairo_surface_mark_dirty(surface);
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return surface;
}

}  // namespace

ImagePtr Image::fromData(const std::vector<uint8_t>& bytes, double scale, const DecodeLimits& limits) {
  static const uint8_t png[] = {0x89, 'P', 'N', 'G'};
  // Oversized input is refused before anything is decoded.
  if (bytes.size() > limits.maxBytes) return nullptr;
  cairo_surface_t* s = nullptr;
  // The format is chosen from the leading bytes alone; anything that is neither PNG nor JPEG gives
  // null.
  if (bytes.size() >= 8 && std::memcmp(bytes.data(), png, 4) == 0) s = decodePng(bytes, limits);
  else if (bytes.size() >= 4 && bytes[0] == 0xff && bytes[1] == 0xd8) s = decodeJpeg(bytes, limits);
  if (!s) return nullptr;
  return std::make_shared<Image>(s, scale);
}

ImagePtr Image::fromFile(const std::string& path, double scale, const DecodeLimits& limits) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return nullptr;
  // One byte past the bound is enough to know the file is past it.
  std::vector<uint8_t> bytes;
  char chunk[65536];
  // Reads in 64 KiB chunks and stops once the total passes maxBytes, which fromData then refuses.
  while (bytes.size() <= limits.maxBytes && in.read(chunk, sizeof chunk).gcount() > 0) {
    bytes.insert(bytes.end(), chunk, chunk + in.gcount());
    // A short final read sets the stream's failure state after its bytes were kept, and this ends
    // the loop.
    if (!in) break;
  }
  return fromData(bytes, scale, limits);
}

ImagePtr Image::named(const std::string& name) {
  if (!safeName(name)) return nullptr;
  auto& cache = namedCache();
  std::lock_guard lock(cache.mu);
  auto it = cache.images.find(name);
  if (it != cache.images.end()) return it->second;
  std::string dir = platform::Settings::resourcesDir() + "/images/";
  // The plain file is tried first at scale 1, then @2x and @3x; when name.png exists the others
  // are never read.
  ImagePtr img = fromFile(dir + name + ".png", 1.0);
  if (!img) img = fromFile(dir + name + "@2x.png", 2.0);
  if (!img) img = fromFile(dir + name + "@3x.png", 3.0);
  // Only successes are cached, so a missing name is looked for on disk at every call.
  if (img) cache.images[name] = img;
  return img;
}

std::string bundleNameOf(const Image* image) {
  if (!image) return "";
  std::lock_guard lock(namedCache().mu);
  // A linear search by pointer identity; images not loaded through named give an empty name.
  for (const auto& [name, img] : namedCache().images)
    if (img.get() == image) return name;
  return "";
}

void Image::clearNamedCache() {
  std::lock_guard lock(namedCache().mu);
  namedCache().images.clear();
}

ImagePtr Image::filled(Size size, Color color, double scale) {
  // An opaque colour gets an opaque context, but image() still hands back ARGB32.
  ImageContext ctx(size, color.a >= 1.0, scale);
  ctx.fill(Rect({0, 0}, size), color);
  return ctx.image();
}

ImagePtr Image::cropped(const Rect& pixelRect) const {
  // The rectangle is clipped to the image, its origin floored and its size rounded: (-5, -5, 20,
  // 20) on a 100-pixel image crops (0, 0, 15, 15).
  Rect r = pixelRect.intersection(Rect(0, 0, pixelWidth(), pixelHeight()));
  int x = static_cast<int>(std::floor(r.x())), y = static_cast<int>(std::floor(r.y()));
  int w = static_cast<int>(std::lround(r.width())), h = static_cast<int>(std::lround(r.height()));
  if (w <= 0 || h <= 0) return nullptr;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(s);
  // SOURCE copies the pixels, alpha included, instead of blending them over the new surface.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, surface_, -x, -y);
  cairo_paint(cr);
  cairo_destroy(cr);
  // The crop is in pixels, and the result has scale 1 whatever the source's scale.
  return std::make_shared<Image>(s, 1.0);
}

ImagePtr Image::resizable(Insets capInsets) const {
  // The extra reference belongs to the new Image, so both Images share the pixels and each
  // destroys its own reference.
  cairo_surface_reference(surface_);
  auto img = std::make_shared<Image>(surface_, scale_);
  img->caps_ = capInsets;
  return img;
}

std::vector<uint8_t> Image::pngData() const {
  std::vector<uint8_t> out;
  auto write = [](void* closure, const unsigned char* data, unsigned int length) -> cairo_status_t {
    auto* v = static_cast<std::vector<uint8_t>*>(closure);
    v->insert(v->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
  };
  cairo_surface_write_to_png_stream(surface_, write, &out);
  return out;
}

bool Image::writePng(const std::string& path, std::string* error) const {
  store::FileWriter file;
  if (!file.begin(path, 0644, error)) return false;
  auto write = [](void* closure, const unsigned char* data, unsigned int length) -> cairo_status_t {
    return static_cast<store::FileWriter*>(closure)->write(data, length) ? CAIRO_STATUS_SUCCESS
                                                                         : CAIRO_STATUS_WRITE_ERROR;
  };
  const cairo_status_t status = cairo_surface_write_to_png_stream(surface_, write, &file);
  // The message is only built when the writer itself recorded no error.
  if (status != CAIRO_STATUS_SUCCESS && file.writeError() == 0) {
    if (error) *error = "cannot write " + path + ": " + cairo_status_to_string(status);
    return false;  // the writer drops its unfinished file
  }
  return file.commit(false, error);
}

std::vector<uint8_t> Image::jpegData(double quality) const {
  jpeg_compress_struct info;
  JpegError err;
  info.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpegErrorExit;
  unsigned char* buffer = nullptr;
  unsigned long length = 0;
  std::vector<uint8_t> out;
  // On a library error the jump lands here, and the buffer the memory destination grew is freed.
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&info);
    free(buffer);
    return {};
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &buffer, &length);
  info.image_width = static_cast<JDIMENSION>(pixelWidth());
  info.image_height = static_cast<JDIMENSION>(pixelHeight());
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  // Quality is clamped to 0..1 and scaled to a percentage with a floor of 1: 0.85 gives 85, and 0
  // gives 1.
  int q = static_cast<int>(std::lround(std::clamp(quality, 0.0, 1.0) * 100));
  jpeg_set_quality(&info, std::max(q, 1), TRUE);
  jpeg_start_compress(&info, TRUE);
  cairo_surface_flush(surface_);
  const unsigned char* src = cairo_image_surface_get_data(surface_);
  int stride = cairo_image_surface_get_stride(surface_);
  std::vector<unsigned char> row(static_cast<size_t>(pixelWidth()) * 3);
  while (info.next_scanline < info.image_height) {
    const auto* in = reinterpret_cast<const uint32_t*>(src + info.next_scanline * stride);
    for (int x = 0; x < pixelWidth(); ++x) {
      uint32_t p = in[x];
      // JPEG has no alpha: composite over black as the premultiplied values already are.
      row[x * 3] = p >> 16 & 0xff;
      row[x * 3 + 1] = p >> 8 & 0xff;
      row[x * 3 + 2] = p & 0xff;
    }
    unsigned char* rp = row.data();
    jpeg_write_scanlines(&info, &rp, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  out.assign(buffer, buffer + length);
  free(buffer);
  return out;
}

void Image::drawIn(cairo_t* cr, const Rect& rect, double alpha) const {
  // An empty rectangle draws nothing; it would also make the scale below zero or negative.
  if (rect.isEmpty()) return;
  cairo_save(cr);
  cairo_translate(cr, rect.x(), rect.y());
  // The context is scaled so the whole pixel grid maps onto rect, stretching the image if the
  // aspect ratios differ.
  cairo_scale(cr, rect.width() / pixelWidth(), rect.height() / pixelHeight());
  cairo_set_source_surface(cr, surface_, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  // PAD repeats the edge pixels so filtering does not fade the border against transparency; the
  // clip then keeps the drawing inside the image.
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_rectangle(cr, 0, 0, pixelWidth(), pixelHeight());
  cairo_clip(cr);
  cairo_paint_with_alpha(cr, alpha);
  cairo_restore(cr);
}

ImageContext::ImageContext(Size size, bool opaque, double scale) : size_(size) {
  // A scale of zero or less takes the main screen's scale.
  scale_ = scale > 0 ? scale : mainScreenScale();
  // Pixel sizes are rounded, with a minimum of one pixel: 10.3 by 0.2 points at scale 2 gives 21
  // by 1 pixels.
  int w = std::max(1, static_cast<int>(std::lround(size.width * scale_)));
  int h = std::max(1, static_cast<int>(std::lround(size.height * scale_)));
  surface_ = cairo_image_surface_create(opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32, w, h);
  cr_ = cairo_create(surface_);
  cairo_scale(cr_, scale_, scale_);
}

ImageContext::~ImageContext() {
  cairo_destroy(cr_);
  cairo_surface_destroy(surface_);
}

void ImageContext::fill(const Rect& rect, Color color) {
  setColor(cr_, color);
  cairo_rectangle(cr_, rect.x(), rect.y(), rect.width(), rect.height());
  cairo_fill(cr_);
}

void ImageContext::clipRoundedRect(const Rect& rect, double radius) {
  addRoundedRect(cr_, rect, radius);
  cairo_clip(cr_);
}

void ImageContext::drawImage(const Image& image, const Rect& rect) { image.drawIn(cr_, rect); }

ImagePtr ImageContext::image() const {
  cairo_surface_flush(surface_);
  int w = cairo_image_surface_get_width(surface_), h = cairo_image_surface_get_height(surface_);
  // A copy, so drawing on the context afterwards leaves the returned image unchanged, and always
  // ARGB32 even from an opaque context.
  cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(copy);
  cairo_set_source_surface(cr, surface_, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  return std::make_shared<Image>(copy, scale_);
}

void addRoundedRect(cairo_t* cr, const Rect& r, double radius) {
  // The radius is clamped to half the shorter side: 40 by 20 with radius 15 draws radius 10. A
  // radius of zero or less falls back to a plain rectangle.
  double rad = std::max(0.0, std::min(radius, std::min(r.width(), r.height()) / 2));
  if (rad <= 0) {
    cairo_rectangle(cr, r.x(), r.y(), r.width(), r.height());
    return;
  }
  double x = r.x(), y = r.y(), w = r.width(), h = r.height();
  // A new sub-path, so the rounded shape is not joined by a line from the previous current point.
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - rad, y + rad, rad, -M_PI / 2, 0);
  cairo_arc(cr, x + w - rad, y + h - rad, rad, 0, M_PI / 2);
  cairo_arc(cr, x + rad, y + h - rad, rad, M_PI / 2, M_PI);
  cairo_arc(cr, x + rad, y + rad, rad, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

// A null colour is set with alpha 0, so it paints nothing.
void setColor(cairo_t* cr, Color c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.isNull() ? 0 : c.a); }

}  // namespace platform::ui
