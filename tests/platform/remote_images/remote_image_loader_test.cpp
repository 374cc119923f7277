// The remote-image loader against the simulator's pictures, in virtual time.
#include <filesystem>
#include <fstream>

#include "tests/platform/remote_images/remote_images_fixture.h"

namespace remotetest {
namespace {

using platform::ui::ImagePtr;
using platform::ui::RemoteImageLoader;
using platform::ui::RemoteImageSource;

TEST_F(RemoteImages, ManyAsksShareOneDownloadAndLaterOnesComeFromMemory) {
  auto loader = newLoader();
  std::string url = sim_->pictureURL("pic/level/20.png");
  Result results[5];
  for (auto& r : results) loader->load(url, {}, r.completion());
  EXPECT_TRUE(loader->isInFlight(url));
  ASSERT_TRUE(runUntil([&] { return results[4].done; }));
  for (auto& r : results) {
    ASSERT_TRUE(r.image);
    EXPECT_EQ(r.source, RemoteImageSource::Network);
  }
  EXPECT_EQ(results[0].image->pixelWidth(), 80);  // the badge is drawn at 2x
  EXPECT_EQ(sim_->pictureDownloads("pic/level/20.png"), 1);
  Result again;
  EXPECT_EQ(loader->load(url, {}, again.completion()), 0u);  // answered at once
  EXPECT_EQ(again.source, RemoteImageSource::Memory);
  EXPECT_EQ(sim_->pictureDownloads("pic/level/20.png"), 1);
  // The disk file is named by a digest of the URL, not by the URL.
  std::string file = std::filesystem::path(loader->diskPath(url)).filename();
  EXPECT_EQ(file.size(), 64u);
  EXPECT_EQ(file.find_first_not_of("0123456789abcdef"), std::string::npos);
  waitForDisk();
  EXPECT_TRUE(std::filesystem::exists(loader->diskPath(url)));
}

TEST_F(RemoteImages, AFailedAddressWaitsForItsBackOff) {
  auto loader = newLoader();
  std::string path = "pic/honor/2.png";
  sim_->setPictureFault(path, {zvsim::PictureFault::Kind::NotFound, 0, 1});
  std::string url = sim_->pictureURL(path);
  Result first;
  loader->load(url, {.retryFailed = true}, first.completion());
  ASSERT_TRUE(runUntil([&] { return first.done; }));
  EXPECT_FALSE(first.image);
  EXPECT_EQ(first.error, "HTTP status 404");
  EXPECT_TRUE(loader->isFailed(url));

  // Within the back-off nobody asks again, retrying or not.
  harness_->step(29);
  Result refused, notRetrying;
  EXPECT_EQ(loader->load(url, {.retryFailed = true}, refused.completion()), 0u);
  EXPECT_TRUE(refused.done);
  EXPECT_FALSE(refused.image);
  EXPECT_EQ(sim_->pictureDownloads(path), 1);

  // After it, a caller that retries failures gets a new download; one that does not, does not.
  harness_->step(1.5);
  loader->load(url, {}, notRetrying.completion());
  EXPECT_TRUE(notRetrying.done);
  EXPECT_EQ(sim_->pictureDownloads(path), 1);
  Result retried;
  loader->load(url, {.retryFailed = true}, retried.completion());
  ASSERT_TRUE(runUntil([&] { return retried.done; }));
  EXPECT_TRUE(retried.image);
  EXPECT_EQ(sim_->pictureDownloads(path), 2);
  EXPECT_FALSE(loader->isFailed(url));
}

TEST_F(RemoteImages, BrokenOversizeAndForeignPicturesAreRefused) {
  auto loader = newLoader();
  struct Case {
    std::string path;
    zvsim::PictureFault::Kind kind;
    std::string error;
  } cases[] = {{"pic/gift/1.png", zvsim::PictureFault::Kind::Broken, "picture does not decode"},
               {"pic/gift/2.png", zvsim::PictureFault::Kind::Oversize, "download failed: answer larger than the client accepts"}};
  for (const auto& c : cases) {
    sim_->setPictureFault(c.path, {c.kind, 0, -1});
    Result r;
    std::string url = sim_->pictureURL(c.path);
    loader->load(url, {}, r.completion());
    ASSERT_TRUE(runUntil([&] { return r.done; })) << c.path;
    EXPECT_FALSE(r.image) << c.path;
    EXPECT_EQ(r.error.rfind(c.error, 0), 0u) << r.error;
    EXPECT_FALSE(loader->memoryImage(url)) << c.path;
    EXPECT_FALSE(std::filesystem::exists(loader->diskPath(url))) << c.path;
  }
  // Not an http(s) address: nothing is asked.
  Result local;
  loader->load("file:///etc/passwd", {}, local.completion());
  EXPECT_TRUE(local.done);
  EXPECT_FALSE(local.image);
  EXPECT_EQ(loader->downloadsStarted(), 2u);
}

TEST_F(RemoteImages, PictureBytesAreCheckedBeforeDecoding) {
  auto png = [](uint32_t w, uint32_t h) {
    std::vector<uint8_t> b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    for (uint32_t v : {w, h})
      for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
    b.resize(40, 0);
    return b;
  };
  std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0, 4, 0, 0, 0xFF, 0xC0, 0, 11, 8, 0x10, 0x00, 0x20, 0x00, 3, 0, 0, 0};
  struct Case {
    std::vector<uint8_t> bytes;
    bool ok;
  } cases[] = {{png(80, 24), true},  {png(4096, 4096), false}, {png(0, 10), false},
               {jpeg, false},        // 8192 x 4096 pixels
               {{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0}, false}, {{}, false}};
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(platform::ui::checkPictureBytes(cases[i].bytes, 1 << 20, 2048 * 2048).empty(), cases[i].ok) << i;
  jpeg[13] = 0x01;  // 256 x 4096 pixels
  jpeg[15] = 0x01;
  EXPECT_EQ(platform::ui::checkPictureBytes(jpeg, 1 << 20, 2048 * 2048), "");
  EXPECT_NE(platform::ui::checkPictureBytes(png(80, 24), 39, 2048 * 2048), "");  // over the byte bound
}

TEST_F(RemoteImages, CancelLeavesTheViewWithItsPlaceholder) {
  auto loader = newLoader();
  std::string path = "avatar/upload/ab_big.jpg";
  sim_->setPictureFault(path, {zvsim::PictureFault::Kind::Slow, 300, 1});
  std::string url = sim_->pictureURL(path);
  auto placeholder = platform::ui::Image::filled({10, 10}, platform::ui::Color::red());
  auto cancelled = std::make_shared<platform::ui::ImageView>();
  auto kept = std::make_shared<platform::ui::ImageView>();
  Result cancelledResult, keptResult;
  loader->loadInto(cancelled, url, placeholder, {}, cancelledResult.completion());
  loader->loadInto(kept, url, placeholder, {}, keptResult.completion());
  EXPECT_EQ(cancelled->image(), placeholder);
  loader->cancelLoad(*cancelled);
  ASSERT_TRUE(runUntil([&] { return keptResult.done; }));
  EXPECT_FALSE(cancelledResult.done);
  EXPECT_EQ(cancelled->image(), placeholder);
  ASSERT_TRUE(keptResult.image);
  EXPECT_EQ(kept->image(), keptResult.image);
  EXPECT_EQ(sim_->pictureDownloads(path), 1);

  // A new load into a view replaces the one before: only the last one lands.
  auto view = std::make_shared<platform::ui::ImageView>();
  Result a, b;
  loader->loadInto(view, sim_->pictureURL("pic/level/3.png"), placeholder, {}, a.completion());
  loader->loadInto(view, sim_->pictureURL("pic/level/4.png"), placeholder, {}, b.completion());
  ASSERT_TRUE(runUntil([&] { return b.done; }));
  EXPECT_FALSE(a.done);
  EXPECT_EQ(view->image(), b.image);
  // A failure leaves the placeholder.
  sim_->setPictureFault("pic/level/5.png", {zvsim::PictureFault::Kind::NotFound, 0, 1});
  Result c;
  loader->loadInto(view, sim_->pictureURL("pic/level/5.png"), placeholder, {}, c.completion());
  ASSERT_TRUE(runUntil([&] { return c.done; }));
  EXPECT_EQ(view->image(), placeholder);
}

TEST_F(RemoteImages, CachedAcrossARestartPrefetchedAndRemovedByKey) {
  std::string path = "pic/level/30.png", url = sim_->pictureURL(path);
  {
    auto loader = newLoader();
    loader->prefetch(url);
    ASSERT_TRUE(runUntil([&] { return !loader->isInFlight(url); }));
    EXPECT_TRUE(loader->memoryImage(url));
  }
  auto restarted = newLoader();
  EXPECT_FALSE(restarted->memoryImage(url));
  Result fromDisk;
  restarted->load(url, {}, fromDisk.completion());
  ASSERT_TRUE(runUntil([&] { return fromDisk.done; }));
  ASSERT_TRUE(fromDisk.image);
  EXPECT_EQ(fromDisk.source, RemoteImageSource::Disk);
  EXPECT_EQ(sim_->pictureDownloads(path), 1);

  restarted->remove(url);
  EXPECT_FALSE(restarted->memoryImage(url));
  waitForDisk();
  EXPECT_FALSE(std::filesystem::exists(restarted->diskPath(url)));
  EXPECT_FALSE(restarted->cachedImage(url));
  Result again;
  restarted->load(url, {}, again.completion());
  ASSERT_TRUE(runUntil([&] { return again.done; }));
  EXPECT_EQ(again.source, RemoteImageSource::Network);
  EXPECT_EQ(sim_->pictureDownloads(path), 2);
}

TEST_F(RemoteImages, MemoryAndDiskStayWithinTheirBounds) {
  platform::ui::RemoteImageLimits limits;
  limits.memoryBytes = 80 * 24 * 4 * 2;  // two level badges
  auto loader = newLoader(limits);
  for (int level = 1; level <= 4; ++level) {
    Result r;
    loader->load(sim_->pictureURL("pic/level/" + std::to_string(level) + ".png"), {}, r.completion());
    ASSERT_TRUE(runUntil([&] { return r.done; }));
  }
  int inMemory = 0;
  for (int level = 1; level <= 4; ++level) inMemory += loader->memoryImage(sim_->pictureURL("pic/level/" + std::to_string(level) + ".png")) ? 1 : 0;
  EXPECT_EQ(inMemory, 2);
  EXPECT_TRUE(loader->memoryImage(sim_->pictureURL("pic/level/4.png")));  // the latest stay

  waitForDisk();
  uintmax_t fileSize = std::filesystem::file_size(loader->diskPath(sim_->pictureURL("pic/level/4.png")));
  limits.diskBytes = static_cast<size_t>(fileSize * 2 + fileSize / 2);
  auto small = newLoader(limits);
  small->store(loader->memoryImage(sim_->pictureURL("pic/level/4.png")), "key-a");
  small->store(loader->memoryImage(sim_->pictureURL("pic/level/4.png")), "key-b");
  waitForDisk();
  uintmax_t total = 0;
  for (const auto& e : std::filesystem::directory_iterator(cacheDir_)) total += e.file_size();
  EXPECT_LE(total, limits.diskBytes);
}

TEST_F(RemoteImages, TheMainThreadNeverWaitsForTheDisk) {
  auto loader = newLoader();
  std::string url = sim_->pictureURL("pic/level/21.png");
  Result r;
  loader->load(url, {}, r.completion());
  ASSERT_TRUE(runUntil([&] { return loader->downloadsStarted() == 1; }));  // the disk had nothing
  // The disk's worker is held: the picture still arrives, and what goes to disk waits for it.
  auto disk = RemoteImageLoader::diskQueue();
  disk.suspend();
  struct Resume {
    platform::dispatch::Queue queue;
    ~Resume() { queue.resume(); }
  } resume{disk};
  ASSERT_TRUE(runUntil([&] { return r.done; }));
  ASSERT_TRUE(r.image) << r.error;
  EXPECT_EQ(r.source, RemoteImageSource::Network);
  loader->store(r.image, "kept-by-hand");
  loader->remove(url);
  EXPECT_FALSE(std::filesystem::exists(loader->diskPath("kept-by-hand")));
  disk.resume();
  waitForDisk();
  EXPECT_TRUE(std::filesystem::exists(loader->diskPath("kept-by-hand")));
  // Done in the order asked: the removal came after the download's write.
  EXPECT_FALSE(std::filesystem::exists(loader->diskPath(url)));
  EXPECT_FALSE(loader->cachedImage(url));
  EXPECT_TRUE(loader->cachedImage("kept-by-hand"));
}

TEST_F(RemoteImages, AFileCutShortIsNeverShownAsAPicture) {
  auto whole = platform::ui::Image::filled({40, 30}, platform::ui::Color::red())->pngData();
  auto half = std::string(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2));
  ASSERT_TRUE(platform::ui::checkPictureBytes({half.begin(), half.end()}, 1 << 20, 1 << 20).empty());
  auto write = [](const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  };
  // What a crash can leave: a write stopped before its rename (the temporary file), or, as the
  // files are not flushed, a renamed file whose bytes never all reached the disk.
  struct Case {
    const char* name;
    bool oldPicture;      // a whole picture from before at the file's name
    const char* atName;   // else what is at the name (nullptr: nothing)
    bool temporary;       // half a picture left under a temporary name beside it
    RemoteImageSource source;
  } cases[] = {
      {"temporary beside nothing", false, nullptr, true, RemoteImageSource::Network},
      {"temporary beside the old picture", true, nullptr, true, RemoteImageSource::Disk},
      {"cut short at its name", false, "half", false, RemoteImageSource::Network},
      {"empty at its name", false, "", false, RemoteImageSource::Network},
  };
  int level = 40;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto loader = newLoader();
    std::string url = sim_->pictureURL("pic/level/" + std::to_string(++level) + ".png");
    std::string path = loader->diskPath(url);
    if (c.oldPicture) write(path, std::string(whole.begin(), whole.end()));
    if (c.atName) write(path, std::string(c.atName) == "half" ? half : std::string());
    if (c.temporary) write(path + ".tmp.4242.0", half);
    Result r;
    loader->load(url, {}, r.completion());
    ASSERT_TRUE(runUntil([&] { return r.done; }));
    ASSERT_TRUE(r.image) << r.error;
    EXPECT_EQ(r.source, c.source);
    // The old picture, or the one the network has (a badge 80 pixels wide).
    EXPECT_EQ(r.image->pixelWidth(), c.source == RemoteImageSource::Disk ? 40 : 80);
    waitForDisk();
    auto onDisk = platform::ui::Image::fromFile(path);
    ASSERT_TRUE(onDisk);
    EXPECT_EQ(onDisk->pixelWidth(), r.image->pixelWidth());
  }
}

TEST_F(RemoteImages, ADownloadUnderWayWhenItsKeyIsRemovedIsNotKept) {
  // A download the server holds open, then the key removed: its answer must not bring the old
  // picture back. Those still waiting get the address's picture from a new download.
  struct Case {
    const char* path;
    bool waiting;  // a caller waits (else only a prefetch asked)
  } cases[] = {{"avatar/upload/ef_big.jpg", false}, {"avatar/upload/gh_big.jpg", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto loader = newLoader();
    sim_->setPictureFault(c.path, {zvsim::PictureFault::Kind::Slow, 300, 1});
    std::string url = sim_->pictureURL(c.path);
    Result r;
    if (c.waiting) loader->load(url, {}, r.completion());
    else loader->prefetch(url);
    ASSERT_TRUE(runUntil([&] { return sim_->pictureDownloads(c.path) == 1; }));
    loader->remove(url);
    if (c.waiting) {
      ASSERT_TRUE(runUntil([&] { return r.done; }));
      ASSERT_TRUE(r.image) << r.error;
      EXPECT_EQ(r.source, RemoteImageSource::Network);
      EXPECT_EQ(sim_->pictureDownloads(c.path), 2);
    } else {
      EXPECT_FALSE(loader->isInFlight(url));
    }
    // The held answer arrives (virtual time waits for it) and is dropped.
    harness_->step(1);
    waitForDisk();
    EXPECT_EQ(loader->memoryImage(url) != nullptr, c.waiting);
    EXPECT_EQ(std::filesystem::exists(loader->diskPath(url)), c.waiting);
    EXPECT_EQ(sim_->pictureDownloads(c.path), c.waiting ? 2 : 1);
  }
}

}  // namespace
}  // namespace remotetest
