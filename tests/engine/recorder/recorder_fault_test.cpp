// Faults of the push and of the storage, each under a watchdog: refused and hostile addresses,
// a server that never speaks, one that dies or stalls mid-push, no configuration, a full disk.

#include <filesystem>

#include "engine/recorder/finished_recordings.h"
#include "platform/base/log.h"
#include "tests/engine/recorder/recorder_test_support.h"

namespace fs = std::filesystem;
using namespace rectest;

namespace {
int closedPort() { return zvtest::freeLoopbackPort(); }

struct LogCapture {
  std::mutex mutex;
  std::string text;
  LogCapture() {
    platform::setLogSink([this](platform::LogLevel, std::string_view line) {
      std::lock_guard l(mutex);
      text.append(line).append("\n");
    });
  }
  ~LogCapture() { platform::setLogSink(nullptr); }
  bool contains(const std::string& s) {
    std::lock_guard l(mutex);
    return text.find(s) != std::string::npos;
  }
};
}  // namespace

TEST(RecorderFaults, UnusablePushAddressesFailOnceWith109AndTouchNothing) {
  RecorderSettings settings;
  zvtest::TempDir outside("zvoutside");
  const std::string port = std::to_string(closedPort());
  const std::string secret = "Sk3yS3cretStreamKey";
  struct Case {
    std::string url;
    int code;
  } cases[] = {
      {"", -100},
      {outside.path() + "/push.flv", -100},
      {"file://" + outside.path() + "/push.flv", -100},
      {"concat:rtmp://127.0.0.1:" + port + "/a|file:" + outside.path() + "/x", -100},
      {"rtmp://127.0.0.1:" + port + "/live/" + secret + std::string(20000, 'k'), -100},
      {"rtmp://user:pw@127.0.0.1:" + port + "/live/" + secret, -100},
      {"http://127.0.0.1:" + port + "/live/" + secret, -100},
      {"rtmp://[::1/live/x", -100},
  };
  LogCapture logs;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url.substr(0, 80));
    RecorderRig rig(false);
    ASSERT_TRUE(finishesWithin(8000, [&] { EXPECT_EQ(-1, rig.prepare(c.url)); }));
    EXPECT_EQ(-1, mediaRecorder_start(rig.h));
    ASSERT_TRUE(rig.messages.waitForWhat(109));
    rig.release();
    EXPECT_EQ(rig.messages.count(109, c.code), 1) << rig.messages.summary();
    EXPECT_EQ(rig.messages.count(101, 0), 0);
  }
  EXPECT_TRUE(fs::is_empty(outside.path()));
  EXPECT_FALSE(logs.contains(secret)) << "a stream key reached the log";
  EXPECT_FALSE(logs.contains("pw@"));
}

TEST(RecorderFaults, ServerThatAcceptsAndNeverSpeaksFailsWithinTheIoBound) {
  RecorderSettings settings({{"io_timeout_ms", 1500}});
  zvtest::SilentTcpServer silent;
  RecorderRig rig(false);
  auto t0 = std::chrono::steady_clock::now();
  ASSERT_TRUE(finishesWithin(8000, [&] {
    EXPECT_EQ(-1, rig.prepare("rtmp://127.0.0.1:" + std::to_string(silent.port()) + "/live/x"));
  }));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(6));
  ASSERT_TRUE(rig.messages.waitForWhat(109));
  EXPECT_EQ(rig.messages.summary(), "109/-100");
  ASSERT_TRUE(finishesWithin(5000, [&] { rig.release(); }));
}

TEST(RecorderFaults, ServerKilledMidPushReports105AndStopsInBoundedTime) {
  RecorderSettings settings;
  const auto& s = streams320();  // made before the start: the first making outlasts the configuration wait
  RecorderRig rig;
  ASSERT_EQ(0, rig.prepare(rig.nginx.url("killed")));
  ASSERT_EQ(0, mediaRecorder_start(rig.h));
  feed(s, recorderWriter(rig.h), 0, 1000, true, 2.0);
  rig.nginx.kill();
  // Frames go on arriving from the encoders; their writes fail until the hundredth in a row.
  feed(s, recorderWriter(rig.h), 1000, 12000, false, 8.0);
  ASSERT_TRUE(rig.messages.waitFor([](auto& l) {
    for (auto& m : l)
      if (m.what == 109) return true;
    return false;
  }, 15000)) << rig.messages.summary();
  EXPECT_EQ(rig.messages.count(109, -105), 1) << rig.messages.summary();
  ASSERT_TRUE(finishesWithin(8000, [&] { mediaRecorder_stop(rig.h, 1, 1); }));
  ASSERT_TRUE(finishesWithin(5000, [&] { rig.release(); }));
}

TEST(RecorderFaults, StalledServerKeepsQueuesBoundedAndCannotHangTheStop) {
  RecorderSettings settings;
  zvtest::ElementaryStreams heavy;
  std::string error;
  ASSERT_TRUE(zvtest::makeElementaryStreams(640, 480, 25, 10, 50, &heavy, &error, 3000)) << error;
  RecorderRig rig;
  ASSERT_EQ(0, rig.prepare(rig.nginx.url("stalled")));
  ASSERT_EQ(0, mediaRecorder_start(rig.h));
  feed(heavy, recorderWriter(rig.h), 0, 1000, true, 2.0);
  rig.nginx.pause();
  int maxVideo = 0, maxAudio = 0;
  auto sample = [&] {
    PacketList* list = rig.h->mtp->ofile->list;
    std::lock_guard lock(list->mutex);
    maxVideo = std::max(maxVideo, list->videoCount);
    maxAudio = std::max(maxAudio, static_cast<int>(list->packets.size()) - list->videoCount);
  };
  int n = 0;
  feed(heavy, [&](bool audio, const uint8_t* d, int size, int64_t ts, int flag) {
    recorderWriter(rig.h)(audio, d, size, ts, flag);
    if (++n % 20 == 0) sample();
  }, 1000, 60000, false);
  sample();
  EXPECT_GT(maxVideo, 150) << "the server never stalled the writer";
  EXPECT_LE(maxVideo, 401);
  EXPECT_LE(maxAudio, 1201);
  auto t0 = std::chrono::steady_clock::now();
  ASSERT_TRUE(finishesWithin(10000, [&] { mediaRecorder_stop(rig.h, 1, 1); }));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(7));
  ASSERT_TRUE(rig.messages.waitForWhat(102));
  rig.nginx.resume();
  ASSERT_TRUE(finishesWithin(5000, [&] { rig.release(); }));
}

TEST(RecorderFaults, PushWithoutAnyConfigurationFailsWith106) {
  RecorderSettings settings({{"config_wait_ms", 700}});
  RecorderRig rig;
  ASSERT_EQ(0, rig.prepare(rig.nginx.url("noconfig")));
  ASSERT_EQ(0, mediaRecorder_start(rig.h));
  ASSERT_TRUE(rig.messages.waitForWhat(109, 5000));
  EXPECT_EQ(rig.messages.summary(), "101 109/-106");
  ASSERT_TRUE(finishesWithin(5000, [&] { mediaRecorder_stop(rig.h, 1, 0); }));
}

// No picture ever comes, only sound: the push fails for want of pictures and says so, once. The
// local recording beside it, which waits for the same pictures, ends without a failure of its own: the streamer is not told that the recording failed while the
// broadcast went on.
TEST(RecorderFaults, PushWithoutPicturesFailsAloneNotItsLocalRecording) {
  RecorderSettings settings({{"config_wait_ms", 700}});
  const auto& s = streams320();
  RecorderRig rig;
  ASSERT_EQ(0, rig.prepare(rig.nginx.url("nopictures"), rig.home.path() + "/rec/"));
  ASSERT_EQ(0, mediaRecorder_start(rig.h));
  mediaRecorder_writeEncodecAudio(rig.h, s.audioConfig.data(), 2, 40, 2);
  ASSERT_TRUE(rig.messages.waitForWhat(109, 10000)) << rig.messages.summary();
  ASSERT_TRUE(waitUntilTrue([&] { return rig.h->mtp->second_file_thread_runing.load() == 0; }))
      << "the local recording still waits";
  EXPECT_EQ(rig.messages.summary(), "101 109/-109");
  ASSERT_TRUE(finishesWithin(5000, [&] { mediaRecorder_stop(rig.h, 1, 0); }));
  EXPECT_EQ(rig.messages.count(120, -109), 0) << rig.messages.summary();
}

TEST(RecorderFaults, StorageNearlyFullEndsTheLocalRecordingOnceAndThePushGoesOn) {
  RecorderSettings settings({{"min_free_bytes", int64_t(16) << 40}});
  const auto& s = streams320();  // made before the start: the first making outlasts the configuration wait
  RecorderRig rig;
  ASSERT_EQ(0, rig.prepare(rig.nginx.url("full"), rig.home.path() + "/rec/"));
  ASSERT_EQ(0, mediaRecorder_start(rig.h));
  feed(s, recorderWriter(rig.h), 0, 3000, true, 2.0);
  ASSERT_TRUE(finishesWithin(8000, [&] { mediaRecorder_stop(rig.h, 1, 1); }));
  ASSERT_TRUE(rig.messages.waitForWhat(102));
  EXPECT_EQ(rig.messages.summary(), "101 122/121 122/123 102");
  rig.release();
  rig.nginx.stop();
  EXPECT_GT(videoPackets(rig.nginx.recordDir() + "/full.flv"), 60);
}

// Storage runs short while the local file still waits for the sound's configuration: the
// recording ends before its file is made, and the streamer is told why (121), once.
TEST(RecorderFaults, StorageNearlyFullBeforeTheLocalFileOpensIsToldOnce) {
  RecorderSettings settings({{"min_free_bytes", int64_t(16) << 40}, {"config_wait_ms", 30000}});
  const auto& s = streams320();
  RecorderRig rig;
  ASSERT_EQ(0, rig.prepare(rig.nginx.url("fullearly"), rig.home.path() + "/rec/"));
  ASSERT_EQ(0, mediaRecorder_start(rig.h));
  const auto vc = s.videoConfig();
  mediaRecorder_writeEncodecVideo(rig.h, vc.data(), static_cast<int>(vc.size()), 40, 2);
  for (int i = 0; i < 10; ++i) {
    const auto& au = s.video[static_cast<size_t>(i)];
    mediaRecorder_writeEncodecVideo(rig.h, au.data.data(), static_cast<int>(au.data.size()), 40 + 40 * i,
                                    au.key ? 16 : 0);
  }
  EXPECT_TRUE(rig.messages.waitForWhat(122)) << rig.messages.summary();
  ASSERT_TRUE(finishesWithin(8000, [&] { mediaRecorder_stop(rig.h, 1, 1); }));
  ASSERT_TRUE(rig.messages.waitForWhat(102));
  EXPECT_EQ(rig.messages.summary(), "101 122/121 102");
  EXPECT_FALSE(fs::exists(rig.home.path() + "/rec") && !fs::is_empty(rig.home.path() + "/rec"))
      << "a file made after the storage ran short";
}

TEST(RecorderFaults, LocalPathsOutsideTheRecordingsDirectoryAreRefused) {
  RecorderSettings settings;
  zvtest::TempDir outside("zvoutside");
  RecorderRig rig;
  fs::create_directories(rig.home.path() + "/inner");
  fs::create_symlink(outside.path(), rig.home.path() + "/inner/link");
  const std::string cases[] = {
      outside.path() + "/",
      outside.path() + "/one.mp4",
      rig.home.path() + "/../" + fs::path(outside.path()).filename().string() + "/x.mp4",
      rig.home.path() + "/inner/link/",
      rig.home.path() + "/inner/link/deeper/file.mp4",
  };
  const auto& s = streams320();
  for (const auto& path : cases) {
    SCOPED_TRACE(path);
    Messages messages;
    stru_XEffectMediaRecorder* h = mediaRecorder_setup(&Messages::callback, &messages);
    ASSERT_EQ(0, mediaRecorder_prepare(h, rig.nginx.url("out"), path, 320, 240, 500000, 25, 0, 131072, 2, 44100, 1,
                                       1, 0, nullptr, nullptr, 0));
    ASSERT_EQ(0, mediaRecorder_start(h));
    feed(s, recorderWriter(h), 0, 500, true);
    ASSERT_TRUE(finishesWithin(8000, [&] { mediaRecorder_stop(h, 1, 1); }));
    ASSERT_TRUE(messages.waitForWhat(102));
    mediaRecorder_release(h);
    EXPECT_EQ(messages.summary(), "120/-100 101 102");
  }
  EXPECT_TRUE(fs::is_empty(outside.path()));
}

TEST(RecorderFaults, StartStopCyclesLeaveNothingBehind) {
  RecorderSettings settings;
  RecorderRig rig;
  const auto& s = streams320();
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    Messages messages;
    // Odd cycles reuse one handle (prepare after stop), even ones make a new handle.
    stru_XEffectMediaRecorder* h = i % 2 ? rig.h : mediaRecorder_setup(&Messages::callback, &messages);
    std::string local = i % 4 == 0 ? rig.home.path() + "/cycle/" : "";
    ASSERT_EQ(0, mediaRecorder_prepare(h, rig.nginx.url("cycle" + std::to_string(i)), local, 320, 240, 500000, 25,
                                       0, 131072, 2, 44100, 1, 1, 0, nullptr, nullptr, 0));
    ASSERT_EQ(0, mediaRecorder_start(h));
    feed(s, recorderWriter(h), 0, 300 + 100 * i, true);
    ASSERT_TRUE(finishesWithin(8000, [&] { mediaRecorder_stop(h, 1, i % 3 == 0 ? 0 : 1); }));
    if (h != rig.h) {
      ASSERT_TRUE(messages.waitForWhat(102));
      mediaRecorder_release(h);
    }
  }
  ASSERT_TRUE(rig.messages.waitFor([](auto& l) {
    return std::count_if(l.begin(), l.end(), [](auto& m) { return m.what == 102; }) == 4;
  }));
  EXPECT_EQ(rig.messages.summary(), "101 102 101 102 101 102 101 102");
}

TEST(RecorderFaults, PrepareWhileAPushIsOpenFailsWith109) {
  RecorderSettings settings;
  RecorderRig rig;
  ASSERT_EQ(0, rig.prepare(rig.nginx.url("twice")));
  EXPECT_EQ(-1, rig.prepare(rig.nginx.url("twice2")));
  ASSERT_TRUE(rig.messages.waitForWhat(109));
  EXPECT_EQ(rig.messages.summary(), "109/-1");
}

TEST(RecorderFaults, StopWhileFramesAreBeingDeliveredIsSafe) {
  RecorderSettings settings;
  RecorderRig rig;
  const auto& s = streams320();
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(0, rig.prepare(rig.nginx.url("race" + std::to_string(round)), rig.home.path() + "/race/"));
    ASSERT_EQ(0, mediaRecorder_start(rig.h));
    std::atomic<bool> stop{false};
    std::thread video([&] { feed(s, recorderWriter(rig.h), 0, 600000, true, 0.0, false, 40, &stop); });
    std::thread audio([&] {
      for (int i = 0; !stop.load(); ++i) {
        const auto& fr = s.audio[static_cast<size_t>(i) % s.audio.size()];
        mediaRecorder_writeEncodecAudio(rig.h, fr.data(), static_cast<int>(fr.size()), 40 + i * 23, 0);
        mediaRecorder_getWriteBytes(rig.h);
      }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300 + 200 * round));
    ASSERT_TRUE(finishesWithin(10000, [&] { mediaRecorder_stop(rig.h, 1, round % 2); }));
    stop.store(true);
    video.join();
    audio.join();
  }
}

TEST(RecorderFaults, LocalFailureReportEndsTheRecordingWithoutWaitingAndThePushGoesOn) {
  RecorderSettings settings;
  const auto& s = streams320();  // made before the start: the first making outlasts the configuration wait
  RecorderRig rig;
  ASSERT_EQ(0, rig.prepare(rig.nginx.url("localfail"), rig.home.path() + "/rec/"));
  ASSERT_EQ(0, mediaRecorder_start(rig.h));
  feed(s, recorderWriter(rig.h), 0, 1000, true, 4.0);
  // What a local file's writer reports from its own write thread after a hundred failed writes:
  // the report must not wait for the recording to wind down (that thread joins the reporter).
  auto t0 = std::chrono::steady_clock::now();
  std::thread reporter([&] { x_effect_media_recorder_notify(rig.h, 120, -105, 0, nullptr, nullptr); });
  reporter.join();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(500));
  ASSERT_TRUE(rig.messages.waitFor([](auto& l) {
    for (auto& m : l)
      if (m.what == 122 && m.arg1 == 123) return true;
    return false;
  })) << rig.messages.summary();
  feed(s, recorderWriter(rig.h), 1000, 3000, false, 4.0);
  ASSERT_TRUE(finishesWithin(10000, [&] { mediaRecorder_stop(rig.h, 1, 1); }));
  ASSERT_TRUE(rig.messages.waitForWhat(102));
  EXPECT_EQ(rig.messages.summary(), "101 120/-105 122/102 122/123 102");
  rig.release();
  rig.nginx.stop();
  EXPECT_EQ(videoPackets(rig.nginx.recordDir() + "/localfail.flv"), 75);
}

namespace {
// A tiny tmpfs, when this process may mount one.
struct SmallFilesystem {
  zvtest::TempDir dir{"zvsmallfs"};
  std::string path = dir.path() + "/mnt";
  bool mounted = false;
  explicit SmallFilesystem(const char* size) {
    fs::create_directories(path);
    // Private, as a recordings folder must be (a tmpfs is shared, mode 1777, by default).
    mounted = zvtest::runCommand({"mount", "-t", "tmpfs", "-o", std::string("mode=0700,size=") + size, "tmpfs", path}, 10)
                  .status == 0;
  }
  ~SmallFilesystem() {
    if (mounted) zvtest::runCommand({"umount", path}, 10);
  }
};
}  // namespace

TEST(RecorderFaults, FileThatCannotBeCompletedOnAFullDiskIsReportedAsFailed) {
  SmallFilesystem small("48k");
  if (!small.mounted) GTEST_SKIP() << "cannot mount a tmpfs here";
  RecorderSettings settings({{"min_free_bytes", 1}});
  const auto& streams = streams320();  // made before the start: its configuration wait is short
  RecorderRig rig;
  x_utils_setRecordingsDirectory(small.path);
  ASSERT_EQ(0, rig.prepare(rig.nginx.url("diskfull"), small.path + "/rec/"));
  ASSERT_EQ(0, mediaRecorder_start(rig.h));
  feed(streams, recorderWriter(rig.h), 0, 4000, true, 4.0);
  ASSERT_TRUE(finishesWithin(10000, [&] { mediaRecorder_stop(rig.h, 1, 1); }));
  ASSERT_TRUE(rig.messages.waitForWhat(102));
  // The end comes either from the failed writes (102) or from the free-space check (121).
  const std::string summary = rig.messages.summary();
  EXPECT_TRUE(summary == "101 122/102 120/-105 102" || summary == "101 122/121 120/-105 102") << summary;
  rig.release();
  rig.nginx.stop();
  EXPECT_EQ(videoPackets(rig.nginx.recordDir() + "/diskfull.flv"), 100);
}

// A recording written whole onto a disk without room for its finishing copy: it stays in
// fragments, is reported once as not finished and never as finished, and the next start's
// finisher makes it whole once the disk has room.
TEST(RecorderFaults, FileWithoutRoomToBeFinishedIsReportedUnfinishedOnceAndFinishedLater) {
  RecorderSettings settings({{"min_free_bytes", 1}});
  const auto& streams = streams320();  // made before the start: its configuration wait is short
  auto record = [&](const std::string& dir, std::string* summary) {
    RecorderRig rig;
    x_utils_setRecordingsDirectory(dir);
    if (rig.prepare(rig.nginx.url("room"), dir + "/take.mp4") != 0 || mediaRecorder_start(rig.h) != 0) return;
    feed(streams, recorderWriter(rig.h), 0, 3000, true, 4.0);
    EXPECT_TRUE(finishesWithin(10000, [&] { mediaRecorder_stop(rig.h, 1, 1); }));
    EXPECT_TRUE(rig.messages.waitForWhat(102));
    rig.release();
    *summary = rig.messages.summary();
  };
  // Its size where there is room.
  zvtest::TempDir roomy("zvroomy");
  std::string summary;
  record(roomy.path(), &summary);
  ASSERT_EQ(summary, "101 122/102 122/123 102");
  const uintmax_t size = fs::file_size(roomy.path() + "/take.mp4");
  ASSERT_GT(size, 64u * 1024);
  // Room for the recording in fragments, not for a second copy beside it.
  SmallFilesystem small(std::to_string((size * 3 / 2 + 4095) / 4096 * 4096).c_str());
  if (!small.mounted) GTEST_SKIP() << "cannot mount a tmpfs here";
  record(small.path, &summary);
  EXPECT_EQ(summary, "101 122/102 120/-110 102");
  const std::string file = small.path + "/take.mp4";
  ASSERT_TRUE(fs::exists(file));
  EXPECT_FALSE(fs::exists(file + ".part")) << "the failed copy is removed";
  EXPECT_EQ(avgraph::finishCutRecording(file), avgraph::CutRecording::NoRoom);
  ASSERT_EQ(zvtest::runCommand({"mount", "-o", "remount,size=" + std::to_string(size * 4), small.path}, 10).status, 0);
  EXPECT_EQ(avgraph::finishCutRecording(file), avgraph::CutRecording::Finished);
  EXPECT_EQ(videoPackets(file), videoPackets(roomy.path() + "/take.mp4"));
  EXPECT_EQ(decodeErrors(file), "");
}

// A server that stops reading: the bounded socket buffer fills within seconds and the bounded
// write fails, so the push reports the failure instead of queueing for minutes.
TEST(RecorderFaults, ServerThatStopsReadingIsReportedWithinTenSeconds) {
  RecorderSettings settings;
  // About the rate the push is configured for (the socket buffer is sized by it).
  zvtest::ElementaryStreams streams;
  std::string error;
  ASSERT_TRUE(zvtest::makeElementaryStreams(640, 480, 25, 10, 50, &streams, &error, 500)) << error;
  RecorderRig rig;
  ASSERT_EQ(0, rig.prepare(rig.nginx.url("stops")));
  ASSERT_EQ(0, mediaRecorder_start(rig.h));
  std::atomic<bool> stop{false};
  std::thread feeder([&] { feed(streams, recorderWriter(rig.h), 0, 60000, true, 1.0, true, 40, &stop); });
  ASSERT_TRUE(waitUntilTrue([&] { return mediaRecorder_getWriteBytes(rig.h) > 20000; }));
  rig.nginx.pause();
  const auto paused = std::chrono::steady_clock::now();
  const bool reported = rig.messages.waitForWhat(109, 10000);
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - paused).count();
  stop = true;
  feeder.join();
  EXPECT_TRUE(reported) << "no failure within 10 s of the server stopping: " << rig.messages.summary();
  std::printf("stalled server reported after %.1f s\n", took);
  ASSERT_TRUE(finishesWithin(10000, [&] { mediaRecorder_stop(rig.h, 1, 0); }));
  rig.nginx.resume();
  ASSERT_TRUE(finishesWithin(5000, [&] { rig.release(); }));
}

// A local file whose header cannot be written (no room left at all) is a failure with the
// writer's code, never a finished file.
TEST(RecorderFaults, LocalFileWhoseHeaderFailsIsReportedAsFailed) {
  SmallFilesystem small("48k");
  if (!small.mounted) GTEST_SKIP() << "cannot mount a tmpfs here";
  {
    std::FILE* filler = std::fopen((small.path + "/filler").c_str(), "wb");
    ASSERT_NE(filler, nullptr);
    std::vector<char> block(4096, 'x');
    while (std::fwrite(block.data(), 1, block.size(), filler) == block.size() && std::fflush(filler) == 0) {
    }
    std::fclose(filler);
  }
  RecorderSettings settings;
  const auto& s = streams320();
  RecorderRig rig;
  x_utils_setRecordingsDirectory(small.path);
  ASSERT_EQ(0, rig.prepare(rig.nginx.url("noroom"), small.path + "/one.mp4"));
  ASSERT_EQ(0, mediaRecorder_start(rig.h));
  // Fewer frames than the free-space check needs to run: the header alone decides.
  feed(s, recorderWriter(rig.h), 0, 160, true);
  ASSERT_TRUE(rig.messages.waitForWhat(120)) << rig.messages.summary();
  ASSERT_TRUE(finishesWithin(10000, [&] { mediaRecorder_stop(rig.h, 1, 1); }));
  ASSERT_TRUE(rig.messages.waitForWhat(102));
  rig.release();
  EXPECT_EQ(rig.messages.count(120, kWriterErrorContext), 1) << rig.messages.summary();
  EXPECT_EQ(rig.messages.count(122, 123), 0) << "reported as finished: " << rig.messages.summary();
}
