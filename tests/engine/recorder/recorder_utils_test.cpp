// Address masking, directory-or-file decisions, key-frame scanning and the recordings root.

#include <unistd.h>

#include <filesystem>

#include "engine/recorder/recorder_utils.h"
#include "tests/engine/recorder/recorder_test_support.h"

namespace fs = std::filesystem;

// Each input is paired with its expected masked form. Query strings, credentials and the last path
// part are dropped, and a non-network path becomes "<local>".
TEST(RecorderUtils, PushAddressesAreMaskedToHostAndApplication) {
  const std::pair<std::string, std::string> cases[] = {
      {"rtmp://push.example.com/live/abc123?token=zz", "rtmp://push.example.com/live/***"},
      {"rtmp://user:pw@10.0.0.1:1935/app/key", "rtmp://10.0.0.1:1935/app/***"},
      {"rtmp://host/app", "rtmp://host/***"},  // a lone name may be the key
      {"rtmp://host", "rtmp://host"},
      {"/local/file.mp4", "<local>"},
  };
  // The streamed input names the failing case.
  for (auto& [in, out] : cases) EXPECT_EQ(x_utils_maskUrl(in), out) << in;
}

// Also pins that the network check is case-sensitive on the scheme and rejects file URLs.
TEST(RecorderUtils, LastPathComponentDecidesDirectoryOrFile) {
  EXPECT_TRUE(x_utils_isDirectoryPath("/a/b.c/"));
  EXPECT_TRUE(x_utils_isDirectoryPath("/a/b.c/clips"));
  EXPECT_FALSE(x_utils_isDirectoryPath("/a/b/clip.mp4"));
  EXPECT_FALSE(x_utils_isDirectoryPath(""));
  EXPECT_TRUE(x_utils_is_network("rtmp://h/a/k"));
  EXPECT_TRUE(x_utils_is_network("http://h/a"));
  EXPECT_FALSE(x_utils_is_network("RTMP://h/a"));
  EXPECT_FALSE(x_utils_is_network("file:///x"));
}

// Each buffer is an access unit in Annex B form. The cases cover a key unit first, a key unit
// after another unit, none at all, a 3-byte start code, and a null buffer with a non-zero size.
TEST(RecorderUtils, KeyFramesAreFoundAnywhereInTheAccessUnit) {
  const std::vector<uint8_t> idrFirst = {0, 0, 0, 1, 0x65, 0x88};
  const std::vector<uint8_t> seiThenIdr = {0, 0, 0, 1, 0x06, 0x05, 0x01, 0x80, 0, 0, 1, 0x65, 0x88};
  const std::vector<uint8_t> pOnly = {0, 0, 0, 1, 0x41, 0x9a, 0, 0, 1, 0x41, 0x05};
  const std::vector<uint8_t> threeByte = {0, 0, 1, 0x25, 0x88};
  EXPECT_TRUE(x_utils_isKeyFrame(idrFirst.data(), idrFirst.size()));
  EXPECT_TRUE(x_utils_isKeyFrame(seiThenIdr.data(), seiThenIdr.size()));
  EXPECT_FALSE(x_utils_isKeyFrame(pOnly.data(), pOnly.size()));
  EXPECT_TRUE(x_utils_isKeyFrame(threeByte.data(), threeByte.size()));
  EXPECT_FALSE(x_utils_isKeyFrame(nullptr, 10));
}

TEST(RecorderUtils, RecordingsRootHoldsEveryLocalPathAndDefaultsToDocuments) {
  rectest::RecorderSettings settings;
  zvtest::TempDir root("zvroot");
  x_utils_setRecordingsDirectory(root.path());
  // "." and ".." are resolved inside the root, so the expected path is the normalized one.
  EXPECT_EQ(x_utils_pathInRecordings(root.path() + "/a/./b/../c.mp4"), fs::path(root.path() + "/a/c.mp4").string());
  EXPECT_EQ(x_utils_pathInRecordings(root.path() + "/d/"), root.path() + "/d/");
  // A path that climbs above the root, or a relative path, maps to "", which callers take as
  // refusal.
  EXPECT_EQ(x_utils_pathInRecordings(root.path() + "/../x.mp4"), "");
  // The root plus "x" shares the root's text prefix, so the check must compare whole path
  // components.
  EXPECT_EQ(x_utils_pathInRecordings(root.path() + "x/y.mp4"), "") << "a sibling with the same prefix";
  EXPECT_EQ(x_utils_pathInRecordings("relative.mp4"), "");
  // Creation under a directory the test cannot write to must fail without leaving anything behind.
  EXPECT_EQ(x_utils_createDirs("/etc/zv-never/"), -1);
  EXPECT_FALSE(fs::exists("/etc/zv-never"));
  EXPECT_EQ(x_utils_createDirs(root.path() + "/n1/n2/"), 0);
  EXPECT_TRUE(fs::is_directory(root.path() + "/n1/n2"));
  // New folders are created owner-only.
  EXPECT_EQ(fs::status(root.path() + "/n1/n2").permissions(), fs::perms::owner_all);
  // A folder on the way that others could change is made private; one of another user is refused.
  fs::permissions(root.path() + "/n1", fs::perms::all);
  // Creating beneath n1 after it was opened to everyone narrows n1 back to owner-only.
  EXPECT_EQ(x_utils_createDirs(root.path() + "/n1/n2/n3/"), 0);
  EXPECT_EQ(fs::status(root.path() + "/n1").permissions(), fs::perms::owner_all);
  // This part runs only as root, and only when the chown succeeds. Elsewhere the refusal of
  // another user's folder goes unchecked.
  if (::geteuid() == 0 && ::chown((root.path() + "/n1/n2").c_str(), 65534, 65534) == 0) {
    std::string why;
    EXPECT_EQ(x_utils_createDirs(root.path() + "/n1/n2/n3/n4/", &why), -1);
    EXPECT_NE(why.find("n1/n2 belongs to another user (uid 65534)"), std::string::npos) << why;
    EXPECT_FALSE(fs::exists(root.path() + "/n1/n2/n3/n4"));
  }
  // The free-space query must report some space on the test machine.
  EXPECT_GT(x_utils_getFreeDiskSize(), 0);
  // With the directory cleared, the root falls back to Documents under ZVLIVE_HOME, and that is
  // checked only when the variable is set.
  x_utils_setRecordingsDirectory("");
  const char* home = std::getenv("ZVLIVE_HOME");
  if (home) {
    EXPECT_EQ(x_utils_recordingsDirectory(), std::string(home) + "/Documents");
  }
}

TEST(RecorderUtils, MinimumFreeSpaceTakesZeroAndFallsBackOnlyOutsideItsRange) {
  // 300 MiB, which is 314572800 bytes, checked again against the untouched settings at the end.
  constexpr int64_t kDefault = 300LL * 1024 * 1024;
  // A reserve beyond what any disk keeps free would stop every recording at once.
  const std::pair<int64_t, int64_t> cases[] = {{0, 0},           {1, 1}, {kDefault * 2, kDefault * 2},
                                               {-1, kDefault},   {int64_t(16) << 40, int64_t(16) << 40},
                                               {int64_t(1) << 62, kDefault}};
  // Zero and values up to at least 16 TiB are taken as set. -1 and 2^62 fall back to the default.
  for (auto [set, used] : cases) {
    // A fresh RecorderSettings each turn resets the previous patch before applying this one.
    rectest::RecorderSettings settings({{"min_free_bytes", set}});
    EXPECT_EQ(x_utils_minFreeBytes(), used) << set;
  }
  rectest::RecorderSettings none;
  EXPECT_EQ(x_utils_minFreeBytes(), 314572800) << "the default settings' value";
}
