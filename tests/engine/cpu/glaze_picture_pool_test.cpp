#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "engine/gpu/glaze_picture_pool.h"

namespace {

using platform::media::PixelBuffer;
using platform::media::PixelBufferRef;
using platform::media::PixelFormat;

// A buffer serves again only once every holder let it go: while one holds it (the view its
// current picture, a reader a snapshot), the pool hands out another, and never the held one.
TEST(GlazePicturePoolTest, HandsABufferOutAgainOnlyOnceEveryHolderLetItGo) {
  GlazePicturePool pool(2);
  auto shown = pool.acquire(40, 30, PixelFormat::BGRA);
  ASSERT_TRUE(shown);
  PixelBufferRef reader = shown;  // a second holder of the same picture
  auto next = pool.acquire(40, 30, PixelFormat::BGRA);
  ASSERT_TRUE(next);
  EXPECT_NE(next.get(), shown.get());
  const PixelBuffer* held = shown.get();
  shown.reset();  // the view moved on; the reader still reads
  for (int i = 0; i < 4; ++i) {
    auto other = pool.acquire(40, 30, PixelFormat::BGRA);
    ASSERT_TRUE(other);
    EXPECT_NE(other.get(), held) << "handed out while a reader held it";
    EXPECT_NE(other.get(), next.get());
  }
  reader.reset();
  next.reset();
  // Both free now: the next two are those two, and nothing new is made.
  const size_t made = pool.created();
  auto a = pool.acquire(40, 30, PixelFormat::BGRA), b = pool.acquire(40, 30, PixelFormat::BGRA);
  EXPECT_EQ(pool.created(), made);
  EXPECT_TRUE(a.get() == held || b.get() == held);
}

// A frame's steady state costs no new buffer: the view holds one picture while the next is drawn.
TEST(GlazePicturePoolTest, AViewThatKeepsOnePictureCostsTwoBuffers) {
  GlazePicturePool pool;
  PixelBufferRef shown;
  for (int frame = 0; frame < 20; ++frame) shown = pool.acquire(64, 48, PixelFormat::BGRA);
  EXPECT_EQ(pool.created(), 2u);
}

// Another size or format drops the buffers of the old one: those let go later are freed, never
// handed out for the new size (ASan sees any buffer left behind).
TEST(GlazePicturePoolTest, AnotherSizeOrFormatStartsAfresh) {
  struct Case {
    int width, height;
    PixelFormat format;
  };
  const Case cases[] = {{64, 48, PixelFormat::BGRA},
                        {48, 64, PixelFormat::BGRA},
                        {48, 64, PixelFormat::NV12VideoRange},
                        {64, 48, PixelFormat::BGRA}};
  GlazePicturePool pool;
  PixelBufferRef kept;
  for (const Case& c : cases) {
    auto picture = pool.acquire(c.width, c.height, c.format);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width(), c.width);
    EXPECT_EQ(picture->height(), c.height);
    EXPECT_EQ(picture->format(), c.format);
    EXPECT_EQ(pool.created(), 1u) << "buffers of the old size counted or served";
    kept = std::move(picture);  // the last picture of the old size is let go after the change
  }
  EXPECT_FALSE(pool.acquire(0, 48, PixelFormat::BGRA));
}

// Pictures are let go on the threads that showed them while the chain's queue takes the next:
// each is handed out to one holder at a time.
TEST(GlazePicturePoolTest, BuffersLetGoOnOtherThreadsAreHandedOutOnceAtATime) {
  constexpr size_t kInFlight = 8;
  GlazePicturePool pool(kInFlight);
  constexpr int kFrames = 400;
  std::vector<std::thread> readers;
  for (int frame = 0; frame < kFrames; ++frame) {
    auto picture = pool.acquire(32, 16, PixelFormat::BGRA);
    ASSERT_TRUE(picture);
    // Written as the chain writes: a buffer another still held would not give its write lock.
    ASSERT_TRUE(picture->lock(platform::media::LockMode::ReadWrite, std::chrono::milliseconds(0)))
        << "frame " << frame << " got a buffer still read";
    picture->planeData(0)[0] = uint8_t(frame);
    picture->unlock(platform::media::LockMode::ReadWrite);
    ASSERT_TRUE(picture->lock(platform::media::LockMode::ReadOnly, std::chrono::milliseconds(0)));
    readers.emplace_back([picture = std::move(picture), frame] {
      EXPECT_EQ(picture->planeData(0)[0], uint8_t(frame));
      picture->unlock(platform::media::LockMode::ReadOnly);
    });
    if (readers.size() == kInFlight) {
      for (auto& r : readers) r.join();
      readers.clear();
    }
  }
  for (auto& r : readers) r.join();
  EXPECT_LE(pool.created(), kInFlight);
}

}  // namespace
