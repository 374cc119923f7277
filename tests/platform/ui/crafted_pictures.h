#pragma once
// Pictures made in the tests to cost much to decode: a small PNG carrying compressed text chunks
// that each inflate to megabytes, and a progressive JPEG whose cheapest scan is repeated. Also
// the PNG pieces to build pictures chunk by chunk.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/ui/image.h"

// The reader's header wants size_t and FILE declared before it.
#include <jpeglib.h>
#include <zlib.h>

namespace craftedpictures {

using Bytes = std::vector<uint8_t>;

inline void putBigEndian32(uint8_t* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

inline Bytes deflated(const Bytes& data) {
  uLongf length = compressBound(static_cast<uLong>(data.size()));
  Bytes out(length);
  if (compress2(out.data(), &length, data.data(), static_cast<uLong>(data.size()), 9) != Z_OK) std::abort();
  out.resize(length);
  return out;
}

// One chunk: length, type, data, and the checksum of type and data.
inline Bytes pngChunk(const std::string& type, const Bytes& data) {
  Bytes out(12 + data.size());
  putBigEndian32(out.data(), static_cast<uint32_t>(data.size()));
  std::copy(type.begin(), type.begin() + 4, out.begin() + 4);
  std::copy(data.begin(), data.end(), out.begin() + 8);
  const uLong crc = crc32(0, out.data() + 4, static_cast<uInt>(4 + data.size()));
  putBigEndian32(out.data() + 8 + data.size(), static_cast<uint32_t>(crc));
  return out;
}

inline Bytes pngSignature() { return {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}; }

inline Bytes pngHeader(uint32_t width, uint32_t height, uint8_t depth, uint8_t colorType) {
  Bytes data(13, 0);
  putBigEndian32(data.data(), width);
  putBigEndian32(data.data() + 4, height);
  data[8] = depth;
  data[9] = colorType;
  return pngChunk("IHDR", data);
}

// The PNG with `extra` (whole chunks) put before its first image data chunk.
inline Bytes withChunksBeforeImageData(const Bytes& png, const Bytes& extra) {
  size_t pos = 8;
  while (pos + 8 <= png.size() && std::string(png.begin() + long(pos) + 4, png.begin() + long(pos) + 8) != "IDAT")
    pos += 12 + (uint32_t(png[pos]) << 24 | uint32_t(png[pos + 1]) << 16 | uint32_t(png[pos + 2]) << 8 | png[pos + 3]);
  Bytes out(png.begin(), png.begin() + long(pos));
  out.insert(out.end(), extra.begin(), extra.end());
  out.insert(out.end(), png.begin() + long(pos), png.end());
  return out;
}

// A compressed text chunk whose text inflates to `inflated` bytes: zTXt, or iTXt with its
// compression flag set.
inline Bytes textChunk(bool international, size_t inflated) {
  const std::string keyword = "Comment";
  Bytes data(keyword.begin(), keyword.end());
  data.push_back(0);
  if (international) data.insert(data.end(), {1, 0, 0, 0});  // compressed, deflate, no language, no translation
  else data.push_back(0);                                     // deflate
  const Bytes text = deflated(Bytes(inflated, 'a'));
  data.insert(data.end(), text.begin(), text.end());
  return pngChunk(international ? "iTXt" : "zTXt", data);
}

// A plain picture of side x side pixels carrying `chunks` text chunks (zTXt and iTXt in turn),
// each inflating to `inflated` bytes.
inline Bytes textChunkPng(int side, size_t chunks, size_t inflated) {
  const Bytes picture = platform::ui::Image::filled({double(side), double(side)}, platform::ui::Color::red(), 1.0)->pngData();
  const Bytes z = textChunk(false, inflated), i = textChunk(true, inflated);
  Bytes extra;
  for (size_t n = 0; n < chunks; ++n) extra.insert(extra.end(), (n % 2 ? i : z).begin(), (n % 2 ? i : z).end());
  return withChunksBeforeImageData(picture, extra);
}

// A width x height JPEG in libjpeg's usual progressive order (ten scans), of a gradient with
// some detail so that every scan carries data; or, not detailed, of one grey, whose scans past
// the first carry next to nothing (the cheapest to repeat).
inline Bytes progressiveJpeg(int width, int height, bool detailed = true) {
  jpeg_compress_struct info;
  jpeg_error_mgr err;
  info.err = jpeg_std_error(&err);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long length = 0;
  jpeg_mem_dest(&info, &buffer, &length);
  info.image_width = JDIMENSION(width);
  info.image_height = JDIMENSION(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 90, TRUE);
  jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  std::vector<unsigned char> row(size_t(width) * 3);
  while (info.next_scanline < info.image_height) {
    const int y = int(info.next_scanline);
    for (int x = 0; x < width && detailed; ++x) {
      row[size_t(x) * 3] = static_cast<unsigned char>(x * 255 / std::max(1, width - 1));
      row[size_t(x) * 3 + 1] = static_cast<unsigned char>(y * 255 / std::max(1, height - 1));
      row[size_t(x) * 3 + 2] = static_cast<unsigned char>((x ^ y) * 37);
    }
    if (!detailed) std::fill(row.begin(), row.end(), 128);
    unsigned char* rp = row.data();
    jpeg_write_scanlines(&info, &rp, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  Bytes out(buffer, buffer + length);
  std::free(buffer);
  return out;
}

// The JPEG with its smallest scan (marker, header and coded data) repeated before its end until
// it has `scans` scans: each repeat makes the reader pass over the coefficients again.
inline Bytes withScans(const Bytes& jpeg, int scans) {
  struct Scan {
    size_t from, to;
  };
  std::vector<Scan> found;
  size_t end = jpeg.size(), i = 2;
  bool inScan = false;
  while (i + 1 < jpeg.size()) {
    const uint8_t m = jpeg[i + 1];
    if (jpeg[i] != 0xFF || m == 0x00 || (m >= 0xD0 && m <= 0xD7)) {
      i += jpeg[i] == 0xFF ? 2 : 1;
      continue;
    }
    if (inScan) found.back().to = i;
    inScan = m == 0xDA;
    if (m == 0xD9) {
      end = i;
      break;
    }
    if (inScan) found.push_back({i, i});
    i += 2 + (size_t(jpeg[i + 2]) << 8 | jpeg[i + 3]);
  }
  if (found.empty()) std::abort();
  const Scan smallest = *std::min_element(found.begin(), found.end(),
                                          [](const Scan& a, const Scan& b) { return a.to - a.from < b.to - b.from; });
  Bytes out(jpeg.begin(), jpeg.begin() + long(end));
  for (int n = int(found.size()); n < scans; ++n)
    out.insert(out.end(), jpeg.begin() + long(smallest.from), jpeg.begin() + long(smallest.to));
  out.insert(out.end(), jpeg.begin() + long(end), jpeg.end());
  return out;
}

inline int scanCount(const Bytes& jpeg) {
  int scans = 0;
  for (size_t i = 0; i + 1 < jpeg.size(); ++i) scans += jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA;
  return scans;
}

}  // namespace craftedpictures
