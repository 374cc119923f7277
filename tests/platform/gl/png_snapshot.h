#pragma once
// Writes a BGRA or NV12 pixel buffer as a PNG under <build>/snapshots/ for a person to look at.

#include <cairo.h>

#include <filesystem>
#include <string>

#include "platform/media/pixel_buffer.h"
#include "tests/platform/gl/gl_test_support.h"

namespace zvtest {

inline std::string writeSnapshot(platform::media::PixelBuffer& picture, const std::string& name) {
  std::filesystem::path dir = std::filesystem::path(ZV_BINARY_DIR) / "snapshots";
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  std::string path = (dir / (name + ".png")).string();
  if (picture.format() != platform::media::PixelFormat::BGRA) {
    auto bgra = makeBGRA(picture.width(), picture.height(), [&](int x, int y) { return pixelAt(picture, x, y); });
    return writeSnapshot(*bgra, name);
  }
  if (!picture.lock(platform::media::LockMode::ReadOnly)) return {};
  // Cairo's ARGB32 is BGRA in memory on little-endian machines; our pictures are opaque.
  cairo_surface_t* surface = cairo_image_surface_create_for_data(
      picture.planeData(0), CAIRO_FORMAT_ARGB32, picture.width(), picture.height(),
      int(picture.bytesPerRow(0)));
  cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
  cairo_surface_destroy(surface);
  picture.unlock(platform::media::LockMode::ReadOnly);
  return status == CAIRO_STATUS_SUCCESS ? path : std::string();
}

}  // namespace zvtest
