#include "engine/graph/file_h264_encode.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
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

extern char** environ;

namespace {

int nalType(const zvtest::Delivery& d) { return d.bytes.size() > 4 ? d.bytes[4] & 0x1F : -1; }

// Sets an environment variable (or removes it: nullopt) while it lives.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) ::setenv(name, value->c_str(), 1); else ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_) ::setenv(name_, old_->c_str(), 1); else ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Eight frames through an encoder: enough for both of its files to be written.
void encodeEightFrames(iOS::H264Encode& enc) {
  PixelBufferPool pool(160, 120, PixelFormat::NV12VideoRange);
  for (int frame = 0; frame < 8; ++frame) {
    auto pic = pool.acquire();
    zvtest::drawNV12(*pic, frame);
    enc.deliverBuffer(pixelBufferDelivery(pic.get()), kPixelBufferDeliverySize, VideoBufferMetadata(frame * 40.0));
    ASSERT_TRUE(enc.waitForTurnover());
  }
}

std::string textOf(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

constexpr uid_t kSecondUser = 1;
constexpr uid_t kOtherUser = 65534;

// The folder where the encoder's files once went, <TMPDIR>/zvlive, made by another user (uid
// 65534) with links at their names to the second user's files; a data folder of the second user.
struct PlantedFolders {
  std::string top, shared, data;
  PlantedFolders() {
    char pattern[] = "/tmp/zvencoder-XXXXXX";
    if (!::mkdtemp(pattern)) return;
    top = pattern;
    shared = top + "/zvlive";
    data = top + "/data";
    ::chmod(top.c_str(), 0755);
    std::filesystem::create_directories(shared);
    std::filesystem::create_directories(data);
    for (const char* name : {"tmp1.mov", "tmp2.mov"}) {
      std::ofstream(victim(name)) << "victim";
      ::chmod(victim(name).c_str(), 0600);
      ::chown(victim(name).c_str(), kSecondUser, kSecondUser);
      ::symlink(victim(name).c_str(), (shared + "/" + name).c_str());
      ::lchown((shared + "/" + name).c_str(), kOtherUser, kOtherUser);
    }
    ::chown(shared.c_str(), kOtherUser, kOtherUser);
    ::chmod(data.c_str(), 0700);
    ::chown(data.c_str(), kSecondUser, kSecondUser);
  }
  ~PlantedFolders() {
    std::error_code ec;
    if (!top.empty()) std::filesystem::remove_all(top, ec);
  }
  std::string victim(const char* name) const { return top + "/victim-" + name; }
  // The victims as they were, and the links still in place.
  void expectUntouched() const {
    for (const char* name : {"tmp1.mov", "tmp2.mov"}) {
      EXPECT_EQ(textOf(victim(name)), "victim") << name;
      EXPECT_TRUE(std::filesystem::is_symlink(std::filesystem::symlink_status(shared + "/" + name))) << name;
    }
  }
};

}  // namespace

// Run by the test below as a second user (uid 1): the encoder with its default folder, TMPDIR
// naming the folder that holds another user's <TMPDIR>/zvlive.
TEST(FileH264EncodeSecondUser, EncodesWithItsDefaultFolder) {
  if (!std::getenv("ZV_ENCODER_CHILD")) GTEST_SKIP() << "run by FileH264Encode.ItsFilesLieInAPrivateFolder...";
  platform::Settings::resetForTests();
  if (::setgroups(0, nullptr) != 0 || ::setgid(kSecondUser) != 0 || ::setuid(kSecondUser) != 0) std::_Exit(77);
  auto enc = std::make_shared<iOS::H264Encode>(160, 120, 25, 300000);
  encodeEightFrames(*enc);
  EXPECT_TRUE(enc->parameterSetsKnown()) << "the files were written";
  EXPECT_EQ(enc->filePath(0), std::string(std::getenv("XDG_DATA_HOME")) + "/zvlive/tmp/tmp1.mov");
  enc.reset();
  std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
}

// Another user's folder where the encoder's files once went, with links at their names to this
// user's files: the encoder writes only in a folder of its user's alone (the data folder's
// "tmp", else one of its own made fresh and removed with it); a folder it is handed that is not
// is not written at all. No planted link is followed or removed.
TEST(FileH264Encode, ItsFilesLieInAPrivateFolderAndNoPlantedLinkIsFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can make the folders of other users here";
  namespace fs = std::filesystem;
  {
    SCOPED_TRACE("run as a second user, the default folder");
    PlantedFolders planted;
    ASSERT_FALSE(planted.top.empty());
    std::vector<std::string> env = {"TMPDIR=" + planted.top, "XDG_DATA_HOME=" + planted.data, "ZV_ENCODER_CHILD=1"};
    for (char** e = environ; *e; ++e) {
      const std::string_view entry(*e);
      if (!entry.starts_with("TMPDIR=") && !entry.starts_with("XDG_DATA_HOME=") && !entry.starts_with("ZVLIVE_HOME="))
        env.emplace_back(entry);
    }
    std::vector<char*> envp;
    for (auto& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string exe = fs::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=FileH264EncodeSecondUser.EncodesWithItsDefaultFolder";
    char* argv[] = {exe.data(), filter.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 77) << "the second user could not be taken";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    planted.expectUntouched();
  }
  struct Case {
    const char* what;
    bool othersDataFolder;  // ZVLIVE_HOME is another user's folder
    bool handedShared;      // the encoder is handed <TMPDIR>/zvlive
  } cases[] = {
      {"a data folder of another user: a folder of its own", true, false},
      {"another user's folder handed to it: nothing written", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlantedFolders planted;
    ASSERT_FALSE(planted.top.empty());
    const std::string other = planted.top + "/other";
    fs::create_directories(other);
    ::chmod(other.c_str(), 0777);
    ASSERT_EQ(::chown(other.c_str(), kOtherUser, kOtherUser), 0);
    ScopedEnv tmpdir("TMPDIR", planted.top), home("ZVLIVE_HOME", c.othersDataFolder ? other : planted.data + "/zvlive");
    auto enc = std::make_shared<iOS::H264Encode>(160, 120, 25, 300000, c.handedShared ? planted.shared : "");
    const std::string folder = fs::path(enc->filePath(0)).parent_path().string();
    encodeEightFrames(*enc);
    if (c.handedShared) {
      EXPECT_EQ(folder, "");
      EXPECT_FALSE(enc->parameterSetsKnown());
    } else {
      EXPECT_EQ(folder.rfind(planted.top + "/zvlive-encoder-", 0), 0u) << folder;
      EXPECT_TRUE(enc->parameterSetsKnown()) << "the files were written";
      struct stat st {};
      ASSERT_EQ(::stat(folder.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0700u);
    }
    enc.reset();
    EXPECT_FALSE(!folder.empty() && fs::exists(folder)) << "its own folder goes with it";
    EXPECT_TRUE(fs::is_empty(other));
    planted.expectUntouched();
  }
}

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
