// The files the recorder makes: created fresh in a folder that is this user's alone, never
// through a link planted at their names.

#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/recorder/media_writer.h"
#include "tests/engine/recorder/recorder_test_support.h"

namespace fs = std::filesystem;
using namespace rectest;

namespace {

constexpr uid_t kOtherUser = 65534;

std::string textOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The name the recorder gives a file begun at `when`, in `dir`.
std::string recordingName(const std::string& dir, std::time_t when) {
  std::tm lt{};
  localtime_r(&when, &lt);
  char name[64];
  std::snprintf(name, sizeof name, "zolvi-%04d-%02d-%02d-%02d-%02d-%02d", lt.tm_year + 1900, lt.tm_mon + 1,
                lt.tm_mday, lt.tm_hour, lt.tm_min, lt.tm_sec);
  return dir + "/" + name;
}

bool isLink(const std::string& path) { return fs::is_symlink(fs::symlink_status(path)); }

}  // namespace

// The next 300 seconds' recording names each hold a dangling link (a name that anything holds is
// not free), and the finisher's ".part" of the name the recorder falls back to holds a link to
// the streamer's file: the recording goes to a free name, is finished whole, and neither link is
// followed.
TEST(RecorderFiles, LinksAtTheNextRecordingsNamesAndTheirPartsLeaveTheirTargetsAlone) {
  RecorderSettings settings;
  const auto& streams = streams320();
  RecorderRig rig;
  zvtest::TempDir outside("zvoutside");
  const std::string dir = rig.home.path() + "/rec", victim = outside.path() + "/victim";
  fs::create_directories(dir);
  std::ofstream(victim) << "victim";
  ::chmod(victim.c_str(), 0600);
  const std::time_t now = std::time(nullptr);
  for (std::time_t t = now - 1; t < now + 300; ++t) {
    const std::string name = recordingName(dir, t);
    const std::string created = outside.path() + "/created-" + std::to_string(t);
    ASSERT_EQ(::symlink(created.c_str(), (name + ".mp4").c_str()), 0);
    ASSERT_EQ(::symlink(victim.c_str(), (name + ".mp4.part").c_str()), 0);
    ASSERT_EQ(::symlink(victim.c_str(), (name + "-1.mp4.part").c_str()), 0);
  }
  ASSERT_EQ(0, rig.prepare(rig.nginx.url("planted"), dir + "/"));
  ASSERT_EQ(0, mediaRecorder_start(rig.h));
  feed(streams, recorderWriter(rig.h), 0, 2000, true, 4.0);
  ASSERT_TRUE(finishesWithin(20000, [&] { mediaRecorder_stop(rig.h, 1, 1); }));
  ASSERT_TRUE(rig.messages.waitForWhat(102));
  rig.release();
  EXPECT_EQ(rig.messages.summary(), "101 122/102 122/123 102");
  std::string finished;
  for (const auto& m : rig.messages.all())
    if (m.what == 122 && m.arg1 == 123) finished = m.text;
  ASSERT_FALSE(finished.empty());
  EXPECT_EQ(finished.substr(finished.size() - 6), "-1.mp4") << finished;
  struct stat st {};
  ASSERT_EQ(::lstat(finished.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "a recording is the streamer's alone";
  EXPECT_EQ(decodeErrors(finished), "");
  EXPECT_FALSE(fs::exists(finished + ".part"));
  EXPECT_EQ(textOf(victim), "victim");
  std::vector<std::string> made;
  for (const auto& e : fs::directory_iterator(outside.path())) made.push_back(e.path().filename().string());
  EXPECT_EQ(made, std::vector<std::string>{"victim"}) << "nothing created through a dangling link";
}

// The writer and the finisher against what may stand at their names: a recording's name held by
// a link (dangling or not) is refused, never opened; a ".part" this user left (a killed finisher)
// is replaced, never followed; another user's is left, and the recording stays in fragments.
TEST(RecorderFiles, TheWriterAndTheFinisherCreateTheirFilesFresh) {
  RecorderSettings settings;
  const auto& s = streams320();
  zvtest::TempDir dir("zvfresh");
  const std::string victim = dir.path() + "/victim";
  std::ofstream(victim) << "victim";
  x_utils_setRecordingsDirectory(dir.path());
  // One second of a recording, left in fragments (as a cut recording is).
  auto fragments = [&](const std::string& path) {
    int error = 0;
    stru_av_outfile_info* w =
        wf_openwithinfile(path, 27, 320, 240, 500000, 25, 0, 86018, 131072, 2, 44100, 1, 1, 0, nullptr, &error);
    if (!w) return error;
    wf_start(w);
    feed(s, [w](bool audio, const uint8_t* d, int n, int64_t ts, int flag) {
      if (flag == 2)
        audio ? wf_write_audio_header(w, d, n) : wf_write_video_header(w, d, n);
      else if (audio)
        wf_push_audio3(w, d, n, ts);
      else
        wf_push_video2(w, d, n, ts, flag);
    }, 0, 1000, true);
    return wf_close(w, 1, false);
  };
  for (const bool dangling : {false, true}) {
    SCOPED_TRACE(dangling ? "a dangling link at the name" : "a link to a file at the name");
    const std::string name = dir.path() + (dangling ? "/dangling.mp4" : "/linked.mp4");
    const std::string target = dangling ? dir.path() + "/made-through-the-link" : victim;
    ASSERT_EQ(::symlink(target.c_str(), name.c_str()), 0);
    EXPECT_EQ(fragments(name), kWriterErrorOpen);
    EXPECT_TRUE(isLink(name));
    EXPECT_FALSE(dangling && fs::exists(target));
  }
  EXPECT_EQ(textOf(victim), "victim");

  const std::string take = dir.path() + "/take.mp4";
  ASSERT_EQ(fragments(take), kWriterLeftInFragments);
  struct stat st {};
  ASSERT_EQ(::stat(take.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string fragmented = textOf(take);
  if (::geteuid() == 0) {
    ASSERT_EQ(::symlink(victim.c_str(), (take + ".part").c_str()), 0);
    ASSERT_EQ(::lchown((take + ".part").c_str(), kOtherUser, kOtherUser), 0);
    EXPECT_EQ(wf_defragment_mp4(take), -1);
    EXPECT_TRUE(isLink(take + ".part")) << "another user's name is left as it is";
    EXPECT_EQ(textOf(take), fragmented) << "the recording stays in fragments";
    fs::remove(take + ".part");
  } else {
    std::printf("(another user's link: not planted, this user cannot)\n");
  }
  ASSERT_EQ(::symlink(victim.c_str(), (take + ".part").c_str()), 0);
  EXPECT_EQ(wf_defragment_mp4(take), 0);
  EXPECT_EQ(textOf(victim), "victim");
  EXPECT_FALSE(fs::exists(fs::symlink_status(take + ".part")));
  EXPECT_EQ(decodeErrors(take), "");
  EXPECT_NE(textOf(take), fragmented) << "finished as a regular MP4";
}

// A recordings folder the streamer names (the setting) is held to the data folder's rule: one of
// this user's that others could write to is made private and used; another user's is refused
// with why, the local recording fails at once and nothing is written in it.
TEST(RecorderFiles, ARecordingsFolderOfAnotherUserIsRefusedAndOneOfThisUsersMadePrivate) {
  const auto& streams = streams320();
  for (const bool others : {false, true}) {
    SCOPED_TRACE(others ? "another user's folder" : "this user's folder, open to others");
    zvtest::TempDir top("zvrecdir");
    const std::string folder = top.path() + "/recordings";
    fs::create_directories(folder);
    ::chmod(folder.c_str(), 0777);
    if (others && (::geteuid() != 0 || ::chown(folder.c_str(), kOtherUser, kOtherUser) != 0)) {
      std::printf("(another user's folder: not made, this user cannot)\n");
      continue;
    }
    RecorderSettings settings;
    platform::Settings::patchForTests({{"recorder", {{"recordings_dir", folder}}}});
    std::string why;
    EXPECT_EQ(x_utils_recordingsDirectory(&why), others ? "" : folder) << why;
    RecorderRig rig;
    x_utils_setRecordingsDirectory("");
    ASSERT_EQ(0, rig.prepare(rig.nginx.url("folder"), folder + "/"));
    ASSERT_EQ(0, mediaRecorder_start(rig.h));
    feed(streams, recorderWriter(rig.h), 0, 1000, true, 4.0);
    ASSERT_TRUE(finishesWithin(20000, [&] { mediaRecorder_stop(rig.h, 1, 1); }));
    ASSERT_TRUE(rig.messages.waitForWhat(102));
    rig.release();
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    if (others) {
      EXPECT_NE(why.find("the folder " + folder + " belongs to another user (uid 65534); it is not used"),
                std::string::npos)
          << why;
      EXPECT_EQ(rig.messages.count(120, kWriterErrorOpen), 1) << rig.messages.summary();
      EXPECT_TRUE(fs::is_empty(folder));
      EXPECT_EQ(st.st_mode & 07777, 0777u);
    } else {
      EXPECT_EQ(rig.messages.summary(), "101 122/102 122/123 102");
      EXPECT_EQ(st.st_mode & 07777, 0700u);
    }
  }
}
