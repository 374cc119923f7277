/*
 * Exercises H264CompressionSession end to end. A session is created with a size and an output
 * callback, configured with applyConfig, optionally prepared, then fed pictures with encodeFrame
 * and flushed with completeFrames. Each encoded picture reaches the callback as a length-prefixed
 * sample. The tests rebuild Annex B streams from those samples and from the session's out-of-band
 * SPS and PPS, then decode them with the libavcodec-based helper to check key-frame placement,
 * timestamps, bitrate, colour conversion and range. Other tests hold the output thread inside its
 * callback to check how queued pictures are kept, released or dropped, and which calls the session
 * refuses.
 */
#include "platform/media/h264_compression_session.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <utility>
#include <pthread.h>
#include <string>

#include "tests/platform/media/media_test_util.h"

using namespace platform::media;

namespace {

// Gathers what the session's output thread delivers. The mutex guards both fields because
// callbacks run off the test thread. The returned callback captures this, so a Collected must
// outlive any session that uses it.
struct Collected {
  std::mutex mutex;
  std::vector<SampleBufferRef> samples;
  int errors = 0;
  H264CompressionSession::OutputCallback callback() {
    return [this](int status, SampleBufferRef s) {
      std::lock_guard<std::mutex> l(mutex);
      // A nonzero status or a null sample counts as one error and is not stored, so samples holds
      // only usable output, in callback order.
      if (status != 0 || !s) ++errors;
      else samples.push_back(std::move(s));
    };
  }
};

// Rebuilds an Annex B stream by putting a four-byte start code before each NAL unit; e.g. units
// {A,B} and {C} give 00 00 00 01 A B 00 00 00 01 C.
std::vector<uint8_t> annexB(const std::vector<std::vector<uint8_t>>& units) {
  std::vector<uint8_t> out;
  for (auto& u : units) {
    out.insert(out.end(), {0, 0, 0, 1});
    out.insert(out.end(), u.begin(), u.end());
  }
  return out;
}

}  // namespace

TEST(H264CompressionSession, EncodesKeyFramesEvery50AtTheBitrateAndDecodesClean) {
  const int w = 640, h = 480, fps = 25, bitrate = 600000, frames = 150;
  Collected out;
  auto session = H264CompressionSession::create(w, h, out.callback());
  ASSERT_TRUE(session);
  // live(w, h, fps, bitrate) is what x264ParamsFor turns into encoder settings; the next test
  // shows it gives 50 pictures between key frames, no B-frames and no repeated headers.
  ASSERT_EQ(session->applyConfig(H264SessionConfig::live(w, h, fps, bitrate)), 0);
  ASSERT_EQ(session->prepareToEncodeFrames(), 0);
  auto sps = session->sequenceParameterSet();
  auto pps = session->pictureParameterSet();
  ASSERT_FALSE(sps.empty());
  ASSERT_FALSE(pps.empty());
  // The low five bits of a NAL header byte are its type, 7 for an SPS and 8 for a PPS, so the sets
  // come back without start codes or length prefixes.
  EXPECT_EQ(sps[0] & 0x1F, 7);
  EXPECT_EQ(pps[0] & 0x1F, 8);
  EXPECT_EQ(sps[1], 100) << "High profile";
  EXPECT_EQ(sps[3], 52) << "level 5.2";

  PixelBufferPool pool(w, h, PixelFormat::NV12VideoRange);
  for (int i = 0; i < frames; ++i) {
    auto pic = pool.acquire();
    zvtest::drawNV12(*pic, i);
    // Timestamps are in milliseconds: 40 ms per picture is 25 fps, so picture i has presentation
    // time i*40.
    ASSERT_EQ(session->encodeFrame(pic, MediaTime::make(i * 40, 1000), MediaTime::make(40, 1000)), 0);
    // Keep the queue short so no frame is refused on a slow machine.
    if (i % 4 == 3) {
      ASSERT_EQ(session->completeFrames(), 0);
    }
  }
  ASSERT_EQ(session->completeFrames(), 0);
  session->invalidate();

  ASSERT_EQ(out.errors, 0);
  ASSERT_EQ(out.samples.size(), size_t(frames));
  zvtest::H264Decoder dec;
  // Primes the decoder with the out-of-band SPS and PPS; it keeps them and sends them along with
  // the first picture's slices.
  dec.feed(annexB({sps, pps}).data(), annexB({sps, pps}).size());
  size_t totalBytes = 0;
  for (int i = 0; i < frames; ++i) {
    auto& s = out.samples[i];
    // With a 50-picture key-frame interval and none forced, pictures 0, 50 and 100 are the only
    // ones that stand alone.
    EXPECT_EQ(s->dependsOnOthers(), i % 50 != 0) << i;
    EXPECT_EQ(s->presentationTime().value, i * 40);
    ASSERT_TRUE(s->formatDescription());
    // Every sample carries a format description whose parameter sets 0 and 1 equal the session's
    // SPS and PPS.
    EXPECT_EQ(*s->formatDescription()->parameterSet(0), sps);
    EXPECT_EQ(*s->formatDescription()->parameterSet(1), pps);
    auto units = zvtest::splitLengthPrefixed(s->data(), s->size());
    ASSERT_FALSE(units.empty()) << "frame " << i << " is not length-prefixed";
    for (auto& u : units) {
      int type = u[0] & 0x1F;
      EXPECT_NE(type, 7) << "no SPS inside pictures";
      EXPECT_NE(type, 8) << "no PPS inside pictures";
    }
    // A key frame must start with an IDR slice (type 5); any other picture must start with a
    // non-IDR slice (type 1).
    EXPECT_EQ(units.front()[0] & 0x1F, i % 50 == 0 ? 5 : 1);
    totalBytes += s->size();
    auto ab = annexB(units);
    dec.feed(ab.data(), ab.size());
  }
  // finish flushes the decoder, so pictures it still holds are counted before frames is checked.
  dec.finish();
  EXPECT_EQ(dec.errors, 0);
  EXPECT_EQ(dec.frames, frames);
  EXPECT_EQ(dec.width, w);
  EXPECT_EQ(dec.height, h);
  // 150 pictures at 25 fps last 6 s, so kbps is totalBytes*8/6/1000; for 600000 bit/s the accepted
  // range is 360 to 780 kbps.
  const double kbps = totalBytes * 8.0 / (frames / double(fps)) / 1000.0;
  EXPECT_GT(kbps, bitrate / 1000.0 * 0.6);
  EXPECT_LT(kbps, bitrate / 1000.0 * 1.3);
}

TEST(H264CompressionSession, ParameterSetsDependOnlyOnSizeAndRate) {
  auto pps = [](int w, int h, double fps, int bitrate) {
    Collected out;
    auto s = H264CompressionSession::create(w, h, out.callback());
    // applyConfig's result is not checked here, but prepareToEncodeFrames must still succeed.
    s->applyConfig(H264SessionConfig::live(w, h, fps, bitrate));
    EXPECT_EQ(s->prepareToEncodeFrames(), 0);
    return std::make_pair(s->sequenceParameterSet(), s->pictureParameterSet());
  };
  auto a = pps(640, 480, 15, 500000);
  auto b = pps(640, 480, 15, 1500000);
  // Changing only the bitrate (500000 against 1500000) changes neither set.
  EXPECT_EQ(a.first, b.first);
  EXPECT_EQ(a.second, b.second);
  EXPECT_EQ(pps(1280, 720, 25, 800000).second, a.second) << "the PPS does not carry the size";
  // A new size must change the SPS, since the decoder takes the picture size from it.
  EXPECT_NE(pps(1280, 720, 25, 800000).first, a.first);

  x264_param_t p1, p2;
  ASSERT_TRUE(H264CompressionSession::x264ParamsFor(H264SessionConfig::live(640, 480, 15, 500000), &p1));
  ASSERT_TRUE(H264CompressionSession::x264ParamsFor(H264SessionConfig::live(640, 480, 15, 900000), &p2));
  EXPECT_EQ(p1.rc.i_rc_method, X264_RC_ABR);
  EXPECT_EQ(p2.rc.i_rc_method, X264_RC_ABR);
  // x264 takes the bitrate in kbit/s, so 500000 bit/s becomes 500, and the VBV ceiling equals the
  // average.
  EXPECT_EQ(p1.rc.i_bitrate, 500);
  EXPECT_EQ(p1.rc.i_vbv_max_bitrate, 500);
  // 50 pictures between key frames at 15 fps, as at 25 fps in the first test.
  EXPECT_EQ(p1.i_keyint_max, 50);
  EXPECT_EQ(p1.i_bframe, 0);
  // No repeated headers matches the first test's rule that pictures carry no SPS or PPS.
  EXPECT_EQ(p1.b_repeat_headers, 0);
  EXPECT_FALSE(H264CompressionSession::x264ParamsFor(H264SessionConfig::live(641, 480, 15, 1), &p1));
}

// Pictures are encoded on a thread named for it, which a process's CPU by thread books apart.
TEST(H264CompressionSession, EncodesOnAThreadNamedForIt) {
  const int w = 320, h = 240;
  std::string name;
  auto session = H264CompressionSession::create(w, h, [&name](int, SampleBufferRef) {
    char buffer[16] = {};
    // Linux limits thread names to 16 bytes including the terminator; "zv.h264.encode" is 14
    // characters, so it fits whole.
    pthread_getname_np(pthread_self(), buffer, sizeof buffer);
    name = buffer;
  });
  session->applyConfig(H264SessionConfig::live(w, h, 25, 400000));
  auto pic = PixelBuffer::create(w, h, PixelFormat::BGRA);
  zvtest::fillBGRA(*pic, 200, 200, 200);
  ASSERT_EQ(session->encodeFrame(pic, MediaTime::make(0, 1000), MediaTime::make(40, 1000)), 0);
  ASSERT_EQ(session->completeFrames(), 0);  // the callback has returned: its write is seen here
  EXPECT_EQ(name, "zv.h264.encode");
}

TEST(H264CompressionSession, CopiesThePictureBeforeReturningAndConvertsBGRA) {
  const int w = 320, h = 240;
  Collected out;
  auto session = H264CompressionSession::create(w, h, out.callback());
  session->applyConfig(H264SessionConfig::live(w, h, 25, 400000));
  auto pic = PixelBuffer::create(w, h, PixelFormat::BGRA);
  zvtest::fillBGRA(*pic, 200, 200, 200);  // light grey
  ASSERT_EQ(session->encodeFrame(pic, MediaTime::make(0, 1000), MediaTime::make(40, 1000)), 0);
  // Had the session kept only a reference, this black would be encoded and the decoded luma would
  // sit near 16 instead of 188.
  zvtest::fillBGRA(*pic, 0, 0, 0);  // overwritten at once: must not reach the encoder
  ASSERT_EQ(session->completeFrames(), 0);
  ASSERT_EQ(out.samples.size(), 1u);
  zvtest::H264Decoder dec;
  auto sps = session->sequenceParameterSet(), pps = session->pictureParameterSet();
  auto hdr = annexB({sps, pps});
  dec.feed(hdr.data(), hdr.size());
  auto pic0 = annexB(zvtest::splitLengthPrefixed(out.samples[0]->data(), out.samples[0]->size()));
  dec.feed(pic0.data(), pic0.size());
  dec.finish();
  ASSERT_EQ(dec.frames, 1);
  // 200 grey in video range: 16 + 200 * 219 / 255 = 188.
  EXPECT_NEAR(dec.lastLumaMean, 188, 6);
}

namespace {

// An output callback that waits until it is let go: pictures handed in meanwhile stay queued.
struct HeldOutput {
  std::mutex mutex;
  std::condition_variable changed;
  bool letGo = false;
  std::function<void()> onFirst;  // runs on the output thread, in the first callback
  Collected collected;
  H264CompressionSession::OutputCallback callback() {
    return [this, collect = collected.callback()](int status, SampleBufferRef s) {
      {
        std::unique_lock<std::mutex> l(mutex);
        // wait_for with a predicate gives up after 10 s, so a missing release slows the test
        // instead of hanging it; meanwhile every later picture stays queued.
        changed.wait_for(l, std::chrono::seconds(10), [&] { return letGo; });
        // std::exchange clears onFirst before the old value is called, so it runs in the first
        // callback only, still under the mutex.
        if (onFirst) std::exchange(onFirst, nullptr)();
      }
      // The sample is collected after the inner lock is released; Collected takes its own mutex.
      collect(status, std::move(s));
    };
  }
  void release() {
    std::lock_guard<std::mutex> l(mutex);
    letGo = true;
    changed.notify_all();
  }
};

void fillFlat(PixelBuffer& p, uint8_t luma) {
  // Fills each plane through its row stride: luma rows get the given value and the interleaved
  // chroma plane gets 128, which is neutral, so the decoded luma mean should come out near luma.
  std::memset(p.planeData(0), luma, p.bytesPerRow(0) * size_t(p.height()));
  std::memset(p.planeData(1), 128, p.bytesPerRow(1) * size_t(p.planeHeight(1)));
}

// Decodes the samples after the session's SPS and PPS and returns one luma mean per decoded
// picture, in output order; a decoder error fails the calling test through EXPECT_EQ.
std::vector<double> decodedLumaMeans(H264CompressionSession& session, const std::vector<SampleBufferRef>& samples) {
  zvtest::H264Decoder dec;
  auto hdr = annexB({session.sequenceParameterSet(), session.pictureParameterSet()});
  dec.feed(hdr.data(), hdr.size());
  for (const auto& s : samples) {
    auto unit = annexB(zvtest::splitLengthPrefixed(s->data(), s->size()));
    dec.feed(unit.data(), unit.size());
  }
  dec.finish();
  EXPECT_EQ(dec.errors, 0);
  return dec.lumaMeans;
}

}  // namespace

// A video-range picture is encoded from the caller's own planes: the session keeps the buffer
// until x264 has read it. A pool cannot hand it out again meanwhile, and a writer of the same
// buffer waits for it, so what is encoded is what was handed in.
TEST(H264CompressionSession, KeepsAVideoRangePictureUntilX264HasReadIt) {
  const int w = 320, h = 240;
  HeldOutput out;
  auto session = H264CompressionSession::create(w, h, out.callback());
  session->applyConfig(H264SessionConfig::live(w, h, 25, 400000));
  // The last argument, 4, caps the pool's free buffers, as the pool test shows with 2.
  PixelBufferPool pool(w, h, PixelFormat::NV12VideoRange, 4);
  // The first picture stops the output thread in its callback: the next ones wait in the queue.
  auto first = pool.acquire();
  fillFlat(*first, 60);
  // The first picture's callback blocks in HeldOutput until release, so the pictures after it
  // cannot leave the queue.
  ASSERT_EQ(session->encodeFrame(first, MediaTime::make(0, 25), MediaTime::make(1, 25)), 0);
  first.reset();
  auto pooled = pool.acquire();
  fillFlat(*pooled, 200);
  const PixelBuffer* pooledAt = pooled.get();
  ASSERT_EQ(session->encodeFrame(pooled, MediaTime::make(1, 25), MediaTime::make(1, 25)), 0);
  pooled.reset();  // the caller lets go at once
  std::vector<PixelBufferRef> others;
  for (int i = 0; i < 4; ++i) {
    others.push_back(pool.acquire());
    // The session still holds the pooled picture, so four fresh acquisitions must all be other
    // buffers.
    ASSERT_NE(others.back().get(), pooledAt) << "the pool handed out a picture still to be encoded";
    fillFlat(*others.back(), 0);
  }
  // One buffer rewritten in place, as a producer with a single buffer does.
  auto single = PixelBuffer::create(w, h, PixelFormat::NV12VideoRange);
  fillFlat(*single, 120);
  ASSERT_EQ(session->encodeFrame(single, MediaTime::make(2, 25), MediaTime::make(1, 25)), 0);
  // While the buffer is queued the session holds it, so a write lock must time out within 50 ms.
  EXPECT_FALSE(single->lock(LockMode::ReadWrite, std::chrono::milliseconds(50)))
      << "written over while queued (the output thread is held, so it cannot have been read)";
  out.release();
  // After release the output thread encodes the queue; once x264 has read the picture the session
  // lets go and the write lock is granted.
  ASSERT_TRUE(single->lock(LockMode::ReadWrite, std::chrono::seconds(5)));
  // Writing 16 now must not change what was encoded: means[2] below still expects 120.
  fillFlat(*single, 16);
  single->unlock(LockMode::ReadWrite);
  ASSERT_EQ(session->completeFrames(), 0);
  ASSERT_EQ(out.collected.samples.size(), 3u);
  // Only the four buffers in others are out, so first and pooled went back to the free list once
  // encoded.
  EXPECT_EQ(pool.freeCount(), pool.created() - others.size()) << "encoded pictures went back to the pool";
  const auto means = decodedLumaMeans(*session, out.collected.samples);
  ASSERT_EQ(means.size(), 3u);
  EXPECT_NEAR(means[0], 60, 3);
  EXPECT_NEAR(means[1], 200, 3);
  EXPECT_NEAR(means[2], 120, 3);
}

// A session invalidated with pictures still queued lets go of them: their writers go on.
TEST(H264CompressionSession, InvalidatingGivesQueuedPicturesBack) {
  const int w = 64, h = 64;
  HeldOutput out;
  auto session = H264CompressionSession::create(w, h, out.callback());
  session->applyConfig(H264SessionConfig::live(w, h, 25, 200000));
  H264CompressionSession* raw = session.get();
  // invalidate runs inside the first callback while queued still waits, so the queue is dropped
  // before queued is encoded.
  out.onFirst = [raw] { raw->invalidate(); };  // from the output thread: the queue is dropped
  auto first = PixelBuffer::create(w, h, PixelFormat::NV12VideoRange);
  auto queued = PixelBuffer::create(w, h, PixelFormat::NV12VideoRange);
  // The weak_ptr shows whether any owner besides the test remains once queued is reset.
  std::weak_ptr<PixelBuffer> queuedWatch = queued;
  ASSERT_EQ(session->encodeFrame(first, MediaTime::make(0, 25), MediaTime::make(1, 25)), 0);
  ASSERT_EQ(session->encodeFrame(queued, MediaTime::make(1, 25), MediaTime::make(1, 25)), 0);
  out.release();
  // Dropping the picture must also free its lock, or this 5 s wait would fail.
  EXPECT_TRUE(queued->lock(LockMode::ReadWrite, std::chrono::seconds(5))) << "the dropped picture stayed locked";
  queued->unlock(LockMode::ReadWrite);
  EXPECT_TRUE(first->lock(LockMode::ReadWrite, std::chrono::seconds(5)));
  first->unlock(LockMode::ReadWrite);
  queued.reset();
  EXPECT_TRUE(queuedWatch.expired()) << "the session still holds a dropped picture";
  // Only the first picture, already in its callback, is delivered.
  EXPECT_EQ(out.collected.samples.size(), 1u);
}

TEST(H264CompressionSession, ForcedKeyFrameAndBitrateChange) {
  const int w = 320, h = 240;
  Collected out;
  auto session = H264CompressionSession::create(w, h, out.callback());
  session->applyConfig(H264SessionConfig::live(w, h, 25, 300000));
  PixelBufferPool pool(w, h, PixelFormat::NV12VideoRange);
  for (int i = 0; i < 10; ++i) {
    auto pic = pool.acquire();
    zvtest::drawNV12(*pic, i);
    if (i == 5) {
      // Pictures 0 to 4 are finished before the rates change, so they are encoded at the old
      // 300000 bit/s.
      ASSERT_EQ(session->completeFrames(), 0);
      EXPECT_EQ(session->setAverageBitRate(900000), 0);
      // 1000000/8 = 125000 bytes per 1.0 s is a ceiling of 1 Mbit/s, above the new 900000 average.
      EXPECT_EQ(session->setDataRateLimits(1000000 / 8, 1.0), 0);
    }
    // The last argument forces a key frame at picture 5, so dependsOnOthers is false at 0 and 5
    // only.
    ASSERT_EQ(session->encodeFrame(pic, MediaTime::make(i, 25), MediaTime::make(1, 25), i == 5), 0);
    ASSERT_EQ(session->completeFrames(), 0);
  }
  ASSERT_EQ(out.samples.size(), 10u);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(out.samples[i]->dependsOnOthers(), !(i == 0 || i == 5)) << i;
  EXPECT_EQ(session->config().averageBitRate, 900000);
  session->invalidate();
  EXPECT_EQ(session->encodeFrame(pool.acquire(), MediaTime::make(11, 25), MediaTime::make(1, 25)),
            H264CompressionSession::kErrInvalidSession);
  // Even on an invalidated session, a 16x16 BGRA picture for a 320x240 session gets kErrBadFrame,
  // so the bad picture is reported ahead of the invalid session.
  EXPECT_EQ(session->encodeFrame(PixelBuffer::create(16, 16, PixelFormat::BGRA), MediaTime(), MediaTime()),
            H264CompressionSession::kErrBadFrame);
}

TEST(H264CompressionSession, RefusesWhatItCannotDo) {
  Collected out;
  EXPECT_FALSE(H264CompressionSession::create(0, 240, out.callback()));
  // An odd width is refused at creation, as is a null callback.
  EXPECT_FALSE(H264CompressionSession::create(321, 240, out.callback()));
  EXPECT_FALSE(H264CompressionSession::create(320, 240, nullptr));
  auto s = H264CompressionSession::create(320, 240, out.callback());
  // Frame reordering is refused, matching the zero B-frames that x264ParamsFor sets.
  EXPECT_EQ(s->setAllowFrameReordering(true), H264CompressionSession::kErrUnsupported);
  EXPECT_EQ(s->setAllowFrameReordering(false), 0);
  EXPECT_EQ(s->setAverageBitRate(-5), H264CompressionSession::kErrBadParameter);
  ASSERT_EQ(s->prepareToEncodeFrames(), 0);
  // After prepareToEncodeFrames the key-frame interval can no longer change.
  EXPECT_EQ(s->setMaxKeyFrameInterval(10), H264CompressionSession::kErrUnsupported);
}

TEST(H264CompressionSession, FullRangePicturesAreBroughtToVideoRange) {
  const int w = 64, h = 64;
  Collected out;
  auto session = H264CompressionSession::create(w, h, out.callback());
  session->applyConfig(H264SessionConfig::live(w, h, 25, 200000));
  auto pic = PixelBuffer::create(w, h, PixelFormat::NV12FullRange);
  // Full-range white luma: 255 scales to 16 + 255*219/255 = 235 in video range.
  std::memset(pic->planeData(0), 255, pic->bytesPerRow(0) * h);
  // NV12 chroma has half the rows, so h/2 rows of the interleaved plane are set to neutral 128.
  std::memset(pic->planeData(1), 128, pic->bytesPerRow(1) * h / 2);
  ASSERT_EQ(session->encodeFrame(pic, MediaTime::make(0, 25), MediaTime::make(1, 25)), 0);
  ASSERT_EQ(session->completeFrames(), 0);
  ASSERT_EQ(out.samples.size(), 1u);
  zvtest::H264Decoder dec;
  auto hdr = annexB({session->sequenceParameterSet(), session->pictureParameterSet()});
  dec.feed(hdr.data(), hdr.size());
  auto p = annexB(zvtest::splitLengthPrefixed(out.samples[0]->data(), out.samples[0]->size()));
  dec.feed(p.data(), p.size());
  dec.finish();
  ASSERT_EQ(dec.frames, 1);
  EXPECT_NEAR(dec.lastLumaMean, 235, 4) << "full-range white becomes video-range white";
}
