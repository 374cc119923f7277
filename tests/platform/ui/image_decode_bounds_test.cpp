// Decoding within bounds: a PNG's text and unknown chunks are passed over, never inflated; a
// JPEG past its scans, any picture past its pixels, bytes or chunks does not decode.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <filesystem>
#include <fstream>

#include "platform/ui/image.h"
#include "tests/platform/ui/crafted_pictures.h"

namespace {

using namespace platform::ui;
using namespace craftedpictures;

// The process's peak resident memory so far, in MB.
double peakMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024.0;
}

TEST(ImageDecodeBounds, TextChunksArePassedOverUnread) {
  // 96 compressed text chunks that would inflate to 4 MB each: 384 MB kept by a reader that
  // reads them. The picture is 16 x 16 pixels and decodes as such, at the cost of its pixels.
  const Bytes png = textChunkPng(16, 96, 4u << 20);
  ASSERT_LT(png.size(), 2u << 20);
  const double before = peakMb();
  auto image = Image::fromData(png);
  ASSERT_TRUE(image);
  EXPECT_LT(peakMb() - before, 64.0);
  EXPECT_EQ(image->pixelWidth(), 16);
  EXPECT_EQ(image->pixel(15, 15).rgba32(), Color::red().rgba32());
}

TEST(ImageDecodeBounds, APngKeepsTheChunksOfItsPixelsOnly) {
  // A two-pixel palette picture whose first colour is transparent: the transparency chunk is
  // kept among the passed-over ones.
  const Bytes rows = deflated({0, 0, 1});  // one row: filter none, index 0, index 1
  const Bytes palette{0, 0, 255, 255, 0, 0};
  auto paletted = [&](const Bytes& before) {
    Bytes png = pngSignature();
    for (const Bytes& chunk : {pngHeader(2, 1, 8, 3), before, pngChunk("PLTE", palette), pngChunk("tRNS", {0}),
                               pngChunk("IDAT", rows), pngChunk("IEND", {})})
      png.insert(png.end(), chunk.begin(), chunk.end());
    return png;
  };
  struct Case {
    const char* name;
    Bytes chunk;  // put before the palette
    bool decodes;
  } cases[] = {
      {"plain", {}, true},
      {"text", textChunk(false, 1u << 20), true},
      {"unknown ancillary", pngChunk("zzAb", Bytes(1000, 7)), true},
      {"profile", pngChunk("iCCP", Bytes(100, 1)), true},
      {"unknown critical", pngChunk("ZZAB", Bytes(10, 1)), false},
      {"cut short", Bytes{0, 0, 1, 0, 't', 'E', 'X', 't', 1}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto image = Image::fromData(paletted(c.chunk));
    ASSERT_EQ(image != nullptr, c.decodes);
    if (!image) continue;
    EXPECT_EQ(image->pixel(0, 0).a, 0);
    EXPECT_EQ(image->pixel(1, 0).rgba32(), Color::red().rgba32());
  }
}

TEST(ImageDecodeBounds, APictureWithinItsLimitsDecodesAndOnePastThemDoesNot) {
  const Bytes png = textChunkPng(32, 6, 1000);
  size_t chunks = 0;  // besides the image data
  for (size_t pos = 8, length = 0; pos + 12 <= png.size(); pos += 12 + length) {
    length = uint32_t(png[pos]) << 24 | uint32_t(png[pos + 1]) << 16 | uint32_t(png[pos + 2]) << 8 | png[pos + 3];
    chunks += std::string(png.begin() + long(pos) + 4, png.begin() + long(pos) + 8) != "IDAT";
  }
  ASSERT_GE(chunks, 8u);  // header, end and the text
  const Bytes jpeg = progressiveJpeg(64, 48);
  ASSERT_EQ(scanCount(jpeg), 10);
  auto limits = [](size_t bytes, int64_t pixels, size_t chunks, int scans) {
    DecodeLimits l;
    l.maxBytes = bytes;
    l.maxPixels = pixels;
    l.maxChunks = chunks;
    l.maxScans = scans;
    return l;
  };
  struct Case {
    const char* name;
    const Bytes* bytes;
    DecodeLimits limits;
    bool decodes;
  } cases[] = {
      {"png within", &png, limits(png.size(), 32 * 32, chunks, 10), true},
      {"png a byte over", &png, limits(png.size() - 1, 32 * 32, chunks, 10), false},
      {"png a pixel over", &png, limits(png.size(), 32 * 32 - 1, chunks, 10), false},
      {"png a chunk over", &png, limits(png.size(), 32 * 32, chunks - 1, 10), false},
      {"jpeg within", &jpeg, limits(jpeg.size(), 64 * 48, 1, 10), true},
      {"jpeg a byte over", &jpeg, limits(jpeg.size() - 1, 64 * 48, 1, 10), false},
      {"jpeg a pixel over", &jpeg, limits(jpeg.size(), 64 * 48 - 1, 1, 10), false},
      {"jpeg a scan over", &jpeg, limits(jpeg.size(), 64 * 48, 1, 9), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto image = Image::fromData(*c.bytes, 1.0, c.limits);
    EXPECT_EQ(image != nullptr, c.decodes);
  }
  // A file past the byte bound is not read whole.
  const std::string path = (std::filesystem::temp_directory_path() / "zv-decode-bounds.png").string();
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
  EXPECT_TRUE(Image::fromFile(path, 1.0, limits(png.size(), 32 * 32, chunks, 10)));
  EXPECT_FALSE(Image::fromFile(path, 1.0, limits(png.size() - 1, 32 * 32, chunks, 10)));
  std::filesystem::remove(path);
}

TEST(ImageDecodeBounds, AProgressiveJpegPastItsScansIsRefusedBeforeDecoding) {
  const Bytes jpeg = progressiveJpeg(256, 256);
  const int bound = DecodeLimits{}.maxScans;
  struct Case {
    int scans;
    bool decodes;
  } cases[] = {{10, true}, {bound, true}, {bound + 1, false}, {50'000, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scans);
    const Bytes repeated = withScans(jpeg, c.scans);
    auto image = Image::fromData(repeated);
    ASSERT_EQ(image != nullptr, c.decodes);
    if (image) {
      EXPECT_EQ(image->pixelWidth(), 256);
    }
  }
}

}  // namespace
