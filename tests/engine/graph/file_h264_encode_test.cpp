#include "engine/graph/file_h264_encode.h"

#include <gtest/gtest.h>

#include <thread>

#include "engine/graph/h264_encode.h"
#include "engine/graph/h264_encoder_factory.h"
#include "platform/base/settings.h"
#include "tests/engine/graph/graph_fakes.h"
#include "tests/platform/media/media_test_util.h"

using namespace avgraph;
using zvtest::RecordingOutput;
using platform::media::PixelBufferPool;
using platform::media::PixelFormat;

namespace {


int nalType(const zvtest::Delivery& d) { return d.bytes.size() > 4 ? d.bytes[4] & 0x1F : -1; }

}  // namespace

TEST(FileH264Encode, SystemVersionChoosesTheEncoder) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  } cases[] = {{"7.1", "8.0", -1}, {"8.0", "8.0", 0}, {"8.4", "8.0", 1}, {"10.0", "8.0", 1},
               {"10", "10.0", 0},  {"7", "7.0.1", -1}, {"", "8.0", -1}};
  for (auto& c : cases) {
    int r = compareVersionsNumerically(c.a, c.b);
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
  }
  EXPECT_TRUE(usesFileWriterEncoder("7.1"));
  EXPECT_FALSE(usesFileWriterEncoder("10.0"));
  platform::Settings::patchForTests({{"app", {{"system_version", "7.1"}}}});
  auto enc = makeH264Encoder(160, 120, 25, 200000);
  EXPECT_TRUE(dynamic_cast<iOS::H264Encode*>(enc.get()));
  enc.reset();
  platform::Settings::patchForTests({{"app", {{"system_version", "10.0"}}}});
  enc = makeH264Encoder(160, 120, 25, 200000);
  EXPECT_TRUE(dynamic_cast<Apple::H264Encode*>(enc.get()));
  platform::Settings::resetForTests();
}

TEST(FileH264Encode, ReadsPicturesBackFromAlternatingFiles) {
  const int w = 160, h = 120, fps = 25;
  // Built as the session front builds it on a system below 8.0.
  platform::Settings::patchForTests({{"app", {{"system_version", "7.1"}}}});
  auto enc = std::dynamic_pointer_cast<iOS::H264Encode>(makeH264Encoder(w, h, fps, 300000));
  platform::Settings::resetForTests();
  ASSERT_TRUE(enc);
  auto out = std::make_shared<RecordingOutput>();
  enc->setOutput(out);
  PixelBufferPool pool(w, h, PixelFormat::NV12VideoRange);
  int frame = 0;
  auto send = [&] {
    auto pic = pool.acquire();
    zvtest::drawNV12(*pic, frame);
    enc->deliverBuffer(pixelBufferDelivery(pic.get()), kPixelBufferDeliverySize, VideoBufferMetadata(frame * 40.0));
    ++frame;
    std::this_thread::sleep_for(std::chrono::milliseconds(3));  // let the writer keep up
  };
  // Sends frames until the encoder moves to the other file; returns the frame count of the file
  // it left (frames the writer refused on a busy machine are not counted, as in the encoder).
  auto sendUntilSwitch = [&](int maxFrames) {
    const int slot = enc->currentSlot();
    uint32_t before = 0;
    for (int i = 0; i < maxFrames && enc->currentSlot() == slot; ++i) {
      before = enc->frameCount();
      send();
    }
    return enc->currentSlot() != slot ? int(before) + 1 : -1;
  };
  // Without parameter sets a file is finished after every 4 frames; nothing is delivered.
  EXPECT_EQ(sendUntilSwitch(40), 4);
  EXPECT_EQ(enc->currentSlot(), 1);
  ASSERT_TRUE(enc->waitForTurnover());
  ASSERT_TRUE(enc->parameterSetsKnown()) << "the finished file's avcC gave SPS and PPS";
  EXPECT_EQ(out->count(), 0u);

  // Now a file takes 10 x 25 + 2 frames before the encoder moves on (and abandons it).
  EXPECT_EQ(sendUntilSwitch(400), 252);
  ASSERT_TRUE(enc->waitForTurnover());
  for (int i = 0; i < 30; ++i) send();
  ASSERT_TRUE(enc->waitForTurnover());
  enc.reset();

  auto d = out->take();
  ASSERT_GT(d.size(), 250u);
  EXPECT_EQ(nalType(d[0]), 7);
  EXPECT_EQ(nalType(d[1]), 8);
  EXPECT_EQ(nalType(d[2]), 5);
  zvtest::H264Decoder dec;
  int pictures = 0, idr = 0;
  for (size_t i = 0; i < d.size(); ++i) {
    const int t = nalType(d[i]);
    if (t == 5) {
      ++idr;
      ASSERT_GE(i, 2u);
      EXPECT_EQ(nalType(d[i - 2]), 7) << "SPS and PPS before every IDR picture";
      EXPECT_EQ(nalType(d[i - 1]), 8);
    }
    if (t == 1 || t == 5) ++pictures;
    if (i > 0) {
      EXPECT_GE(d[i].timestamp, d[i - 1].timestamp);
    }
    dec.feed(d[i].bytes.data(), d[i].bytes.size());
  }
  dec.finish();
  EXPECT_GE(idr, 2) << "the second file starts with its own IDR";
  EXPECT_EQ(dec.errors, 0);
  EXPECT_EQ(dec.frames, pictures);
  // Each picture goes out with the metadata of the frame being submitted: never ahead of it.
  EXPECT_LE(d.back().timestamp, (frame - 1) * 40.0);
}

TEST(FileH264Encode, ParameterSetRecordIsCheckedAgainstTheBytesRead) {
  const std::vector<uint8_t> sps{0x67, 0x42, 0xC0, 0x0D, 0x8C};
  const std::vector<uint8_t> pps{0x68, 0xCE, 0x3C, 0x80};
  std::vector<uint8_t> movie{0, 0, 0, 40, 'a', 'v', 'c', 'C', 1, 0x42, 0xC0, 0x0D, 0xFF, 0xE1, 0, 5};
  movie.insert(movie.end(), sps.begin(), sps.end());
  movie.insert(movie.end(), {1, 0, 4});
  movie.insert(movie.end(), pps.begin(), pps.end());
  std::vector<uint8_t> a, b;
  ASSERT_TRUE(iOS::H264Encode::parseParameterSets(movie, &a, &b));
  EXPECT_EQ(a, sps);
  EXPECT_EQ(b, pps);
  // Cut anywhere inside the record, or with a length that runs past the end: nothing.
  for (size_t cut = 4; cut < movie.size(); ++cut) {
    std::vector<uint8_t> shortMovie(movie.begin(), movie.begin() + cut);
    std::vector<uint8_t> x, y;
    EXPECT_FALSE(iOS::H264Encode::parseParameterSets(shortMovie, &x, &y)) << cut;
    EXPECT_TRUE(x.empty());
  }
  auto bad = movie;
  bad[15] = 200;  // SPS length beyond the data
  EXPECT_FALSE(iOS::H264Encode::parseParameterSets(bad, &a, &b));
  EXPECT_FALSE(iOS::H264Encode::parseParameterSets({}, &a, &b));
}

TEST(FileH264Encode, FirstMbInSliceDecidesNewPictures) {
  // ue(v): "1" = 0, "010" = 1, "00111" = 6.
  const uint8_t first[] = {0x65, 0x80};
  const uint8_t second[] = {0x41, 0x40};
  const uint8_t seventh[] = {0x41, 0x38};
  const uint8_t sei[] = {0x06, 0x05};
  EXPECT_TRUE(iOS::H264Encode::startsNewPicture(first, 2));
  EXPECT_FALSE(iOS::H264Encode::startsNewPicture(second, 2));
  EXPECT_FALSE(iOS::H264Encode::startsNewPicture(seventh, 2));
  EXPECT_TRUE(iOS::H264Encode::startsNewPicture(sei, 2));
  const uint8_t zeros[] = {0x41, 0, 0};
  EXPECT_FALSE(iOS::H264Encode::startsNewPicture(zeros, 3)) << "no value in the bits: not a start";
}
