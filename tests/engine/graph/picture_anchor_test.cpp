// The engine bench's anchor of a recording's clock: its pictures matched to the encoder's by size.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "bench/engine/picture_anchor.h"

namespace {

// 20 s of encoded pictures at 30 a second, stamped from 120 ms on, their sizes as a rate control
// near 1.5 Mbit/s leaves them (a key frame every 50), drawn from a fixed seed.
std::vector<zvbench::EncodedPicture> encodedPictures(unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<long> picture(5800, 7000), key(37000, 43000);
  std::vector<zvbench::EncodedPicture> list;
  for (int i = 0; i < 600; ++i) list.push_back({120.0 + i * 1000.0 / 30, i % 50 == 0 ? key(random) : picture(random)});
  return list;
}

// A recording that began `late` pictures into the encoder's output, its clock rebased to start
// at `startSeconds`, skipping `dropped` pictures from its 100th on, each picture `extraBytes`
// larger (a container's length fields).
std::vector<zvbench::RecordedPicture> recording(const std::vector<zvbench::EncodedPicture>& encoded, size_t late,
                                                double startSeconds, size_t dropped, long extraBytes) {
  std::vector<zvbench::RecordedPicture> list;
  for (size_t j = late; j < encoded.size(); ++j) {
    if (j - late >= 100 && j - late < 100 + dropped) continue;
    list.push_back({startSeconds + (encoded[j].stampMs - encoded[late].stampMs) / 1000.0, encoded[j].bytes + extraBytes});
  }
  return list;
}

// A recording that began 1.17 s after the chain's first picture (as an MP4 opened late under load
// does): anchored on its first picture, its clock was taken 1,167 ms off, and its flashes matched
// a second off; matched by size, its clock is exact, with a drop inside it and bytes added by its
// container. Pictures of another encode match nothing.
TEST(PictureAnchor, ARecordingThatBeganLateIsPlacedByItsPicturesNotItsFirst) {
  const auto encoded = encodedPictures(7);
  struct Case {
    const char* name;
    size_t late;
    double start;
    size_t dropped;
    long extra;
  } cases[] = {
      {"from the first picture", 0, 0.0, 0, 0},
      {"35 pictures late, rebased to 0", 35, 0.0, 0, 0},
      {"35 pictures late, rebased to 0.04 s, 12 dropped, a byte more each", 35, 0.04, 12, 1},
      {"300 pictures late", 300, 0.0, 0, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = recording(encoded, c.late, c.start, c.dropped, c.extra);
    const double truth = c.start * 1000.0 - encoded[c.late].stampMs;
    EXPECT_NEAR(zvbench::matchedClockShiftMs(file, encoded), truth, 0.01);
    // What the first picture said: the chain's first picture's stamp taken for the file's first.
    const double byFirstPicture = file.front().pts * 1000.0 - encoded.front().stampMs;
    if (c.late > 0) {
      EXPECT_GT(std::fabs(byFirstPicture - truth), 1000.0);
    }
  }
  const auto other = recording(encodedPictures(8), 35, 0.0, 0, 0);
  EXPECT_TRUE(std::isnan(zvbench::matchedClockShiftMs(other, encoded)));
  EXPECT_TRUE(std::isnan(zvbench::matchedClockShiftMs({}, encoded)));
}

}  // namespace
