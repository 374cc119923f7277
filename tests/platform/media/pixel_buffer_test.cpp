/*
 * Checks PixelBuffer plane layout, locking, attachments and copying, and PixelBufferPool
 * recycling. Layouts are compared case by case against expected strides and chroma sizes. The lock
 * test shows readers sharing and a writer excluding them, including a reader thread that waits for
 * the writer. The pool test shows a released buffer coming back with attachments and colour matrix
 * reset, and free buffers capped by the pool's last argument.
 */
#include "platform/media/pixel_buffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace platform::media;

TEST(PixelBuffer, PlaneLayoutPerFormat) {
  // In these cases rows are padded to a multiple of 16 bytes and chroma sizes round up: 3 BGRA
  // pixels are 12 bytes stored as 16, a 101-byte NV12 row becomes 112, and 101x33 gives a 51x17
  // chroma plane.
  struct Case {
    int w, h;
    PixelFormat f;
    size_t planes;
    size_t row0, row1;
    int pw1, ph1;
  } cases[] = {
      {640, 480, PixelFormat::BGRA, 1, 2560, 0, 0, 0},
      {1280, 720, PixelFormat::NV12VideoRange, 2, 1280, 1280, 640, 360},
      {101, 33, PixelFormat::NV12FullRange, 2, 112, 112, 51, 17},  // odd sizes round up
      {3, 2, PixelFormat::BGRA, 1, 16, 0, 0, 0},
  };
  for (const auto& c : cases) {
    auto pb = PixelBuffer::create(c.w, c.h, c.f);
    ASSERT_TRUE(pb);
    EXPECT_EQ(pb->planeCount(), c.planes) << c.w;
    EXPECT_EQ(pb->bytesPerRow(0), c.row0) << c.w;
    EXPECT_EQ(pb->bytesPerRow(1), c.row1) << c.w;
    EXPECT_EQ(pb->planeWidth(1), c.pw1) << c.w;
    EXPECT_EQ(pb->planeHeight(1), c.ph1) << c.w;
    // A plane index past the last one returns nullptr.
    EXPECT_EQ(pb->planeData(c.planes), nullptr);
    // The last row of the last plane lies inside the storage.
    size_t last = c.planes - 1;
    EXPECT_LE(size_t(pb->planeData(last) - pb->planeData(0)) + pb->bytesPerRow(last) * pb->planeHeight(last),
              pb->dataSize());
  }
  EXPECT_FALSE(PixelBuffer::create(0, 10, PixelFormat::BGRA));
  EXPECT_FALSE(PixelBuffer::create(10, -1, PixelFormat::BGRA));
  // Zero, negative and 20000-pixel sizes are refused.
  EXPECT_FALSE(PixelBuffer::create(20000, 10, PixelFormat::BGRA));
}

TEST(PixelBuffer, ReadersShareAndWriterIsAlone) {
  auto pb = PixelBuffer::create(16, 16, PixelFormat::BGRA);
  using std::chrono::milliseconds;
  ASSERT_TRUE(pb->lock(LockMode::ReadOnly));
  ASSERT_TRUE(pb->lock(LockMode::ReadOnly, milliseconds(10)));
  // Two read locks are held, so a writer times out.
  EXPECT_FALSE(pb->lock(LockMode::ReadWrite, milliseconds(20)));
  pb->unlock(LockMode::ReadOnly);
  pb->unlock(LockMode::ReadOnly);
  ASSERT_TRUE(pb->lock(LockMode::ReadWrite, milliseconds(10)));
  // While the buffer is written, even a reader times out.
  EXPECT_FALSE(pb->lock(LockMode::ReadOnly, milliseconds(20)));
  std::atomic<bool> got{false};
  std::thread reader([&] { got = pb->lock(LockMode::ReadOnly, milliseconds(5000)); });
  // The sleep lets the reader thread block before the write lock goes, so its success shows that a
  // waiting reader is woken.
  std::this_thread::sleep_for(milliseconds(20));
  pb->unlock(LockMode::ReadWrite);
  reader.join();
  EXPECT_TRUE(got);
  pb->unlock(LockMode::ReadOnly);
}

TEST(PixelBuffer, AttachmentsAndCopy) {
  auto a = PixelBuffer::create(33, 10, PixelFormat::NV12VideoRange);
  EXPECT_EQ(a->colorMatrix(), YCbCrMatrix::ITU_R_601);
  a->setColorMatrix(YCbCrMatrix::ITU_R_709);
  a->setAttachment("rotation", 2);
  EXPECT_EQ(a->colorMatrix(), YCbCrMatrix::ITU_R_709);
  EXPECT_EQ(a->attachment("rotation"), 2);
  EXPECT_TRUE(a->attachment("missing").is_null());
  a->planeData(1)[a->bytesPerRow(1) * 4 + 7] = 99;
  auto b = PixelBuffer::create(33, 10, PixelFormat::NV12VideoRange);
  ASSERT_TRUE(b->copyPixelsFrom(*a));
  EXPECT_EQ(b->planeData(1)[b->bytesPerRow(1) * 4 + 7], 99);
  // Copying between different widths (33 against 32) fails.
  EXPECT_FALSE(b->copyPixelsFrom(*PixelBuffer::create(32, 10, PixelFormat::NV12VideoRange)));
}

TEST(PixelBufferPool, RecyclesAndOutlivesNothing) {
  auto pool = std::make_unique<PixelBufferPool>(64, 32, PixelFormat::BGRA, 2);
  const PixelBuffer* first;
  {
    auto a = pool->acquire();
    ASSERT_TRUE(a);
    first = a.get();
    a->setAttachment("k", "v");
    a->setColorMatrix(YCbCrMatrix::ITU_R_709);
    EXPECT_EQ(pool->freeCount(), 0u);
  }
  EXPECT_EQ(pool->freeCount(), 1u);
  auto again = pool->acquire();
  EXPECT_EQ(again.get(), first);
  // A recycled buffer comes back with attachments cleared and the matrix back to the 601 default.
  EXPECT_TRUE(again->attachment("k").is_null());
  EXPECT_EQ(again->colorMatrix(), YCbCrMatrix::ITU_R_601);
  EXPECT_EQ(pool->created(), 1u);
  {
    // again holds the one existing buffer, so three more are created; when they go, the free list
    // keeps only two.
    auto b = pool->acquire(), c = pool->acquire(), d = pool->acquire();
  }
  EXPECT_EQ(pool->freeCount(), 2u);  // the cap
  // Buffers outliving their pool are freed normally (ASan checks the rest).
  pool.reset();
  again.reset();
}
