// Pictures that cost much to decode, in the cache: one held in its decode holds up no other
// picture, and one past the decoding bounds is dropped from the disk, not read again.
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "tests/platform/remote_images/remote_images_fixture.h"
#include "tests/platform/ui/crafted_pictures.h"

namespace remotetest {
namespace {

using platform::ui::ImagePtr;
using platform::ui::RemoteImageLoader;
using platform::ui::RemoteImageSource;

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Holds the decodes of one picture's bytes until released (each for at most 30 s).
class DecodeHold {
 public:
  explicit DecodeHold(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {
    RemoteImageLoader::setBeforeDecodeForTests([this](const std::vector<uint8_t>& bytes) {
      if (bytes != bytes_) return;
      std::unique_lock lock(mu_);
      ++held_;
      changed_.notify_all();
      changed_.wait_for(lock, std::chrono::seconds(30), [&] { return released_; });
    });
  }
  ~DecodeHold() {
    release();
    RemoteImageLoader::setBeforeDecodeForTests({});
  }
  // Until `count` decodes are held (30 s at most); whether they are.
  bool waitHeld(int count) {
    std::unique_lock lock(mu_);
    return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return held_ >= count; });
  }
  void release() {
    std::lock_guard lock(mu_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::vector<uint8_t> bytes_;
  std::mutex mu_;
  std::condition_variable changed_;
  int held_ = 0;
  bool released_ = false;
};

TEST_F(RemoteImages, APictureAskedBehindTwoCostlyCachedOnesArrivesWhileTheyDecode) {
  auto loader = newLoader();
  // Two cached copies of a JPEG repeating a scan thousands of times, held in their decodes, and
  // a 64 x 64 picture asked after them. Nothing comes from the network.
  const auto costly = craftedpictures::withScans(craftedpictures::progressiveJpeg(256, 256), 5000);
  const auto small = platform::ui::Image::filled({64, 64}, platform::ui::Color(0, 0, 1, 1))->pngData();
  std::string urls[3];
  for (int i = 0; i < 3; ++i) {
    const std::string path = "pic/gift/" + std::to_string(70 + i) + ".png";
    sim_->setPictureFault(path, {zvsim::PictureFault::Kind::NotFound, 0, -1});
    urls[i] = sim_->pictureURL(path);
    writeFile(loader->diskPath(urls[i]), i < 2 ? costly : small);
  }
  DecodeHold hold(costly);
  Result results[3];
  loader->load(urls[0], {}, results[0].completion());
  loader->load(urls[1], {}, results[1].completion());
  ASSERT_TRUE(hold.waitHeld(2));
  loader->load(urls[2], {}, results[2].completion());
  ASSERT_TRUE(runUntil([&] { return results[2].done; }));
  ASSERT_TRUE(results[2].image) << results[2].error;
  EXPECT_EQ(results[2].source, RemoteImageSource::Disk);
  EXPECT_EQ(results[2].image->pixelWidth(), 64);
  EXPECT_FALSE(results[0].done);
  EXPECT_FALSE(results[1].done);

  // Let go, the costly ones are refused before their scans are decoded; their files go, and the
  // network, which has nothing, is asked.
  hold.release();
  ASSERT_TRUE(runUntil([&] { return results[0].done && results[1].done; }));
  for (int i = 0; i < 2; ++i) {
    EXPECT_FALSE(results[i].image);
    EXPECT_EQ(sim_->pictureDownloads("pic/gift/" + std::to_string(70 + i) + ".png"), 1);
  }
  waitForDisk();
  EXPECT_FALSE(std::filesystem::exists(loader->diskPath(urls[0])));
  EXPECT_FALSE(std::filesystem::exists(loader->diskPath(urls[1])));
  EXPECT_TRUE(std::filesystem::exists(loader->diskPath(urls[2])));
  EXPECT_EQ(sim_->pictureDownloads("pic/gift/72.png"), 0);
}

TEST_F(RemoteImages, ACachedPicturePastTheDecodingBoundsIsDroppedFromTheDisk) {
  const auto jpeg = craftedpictures::progressiveJpeg(128, 128);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool decodes;
  } cases[] = {
      {"repeated scans", craftedpictures::withScans(jpeg, 1000), false},
      {"scans within the bound", jpeg, true},
      // Its text is passed over: the picture is what its pixels cost, and stays.
      {"text chunks", craftedpictures::textChunkPng(16, 40, 1u << 20), true},
  };
  int n = 80;
  for (const auto& c : cases) {
    for (bool now : {false, true}) {  // load(), or cachedImage() for callers that answer at once
      SCOPED_TRACE(std::string(c.name) + (now ? ", read at once" : ", loaded"));
      auto loader = newLoader();
      const std::string path = "pic/gift/" + std::to_string(++n) + ".png";
      sim_->setPictureFault(path, {zvsim::PictureFault::Kind::NotFound, 0, -1});
      const std::string url = sim_->pictureURL(path);
      writeFile(loader->diskPath(url), c.bytes);
      ImagePtr image;
      if (now) {
        image = loader->cachedImage(url);
      } else {
        Result r;
        loader->load(url, {}, r.completion());
        ASSERT_TRUE(runUntil([&] { return r.done; }));
        image = r.image;
        EXPECT_EQ(r.source, c.decodes ? RemoteImageSource::Disk : RemoteImageSource::Network);
      }
      EXPECT_EQ(image != nullptr, c.decodes);
      waitForDisk();
      EXPECT_EQ(std::filesystem::exists(loader->diskPath(url)), c.decodes);
    }
  }
}

}  // namespace
}  // namespace remotetest
