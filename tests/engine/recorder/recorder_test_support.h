/*
 * Test helpers for the recorder suites. Messages collects recorder callbacks under a lock and lets
 * a test block until the list matches a predicate. feed interleaves the prepared video and audio
 * access units by timestamp and passes each one to a WriteFn; recorderWriter routes those calls
 * into a recorder handle. The ffprobe and ffmpeg helpers turn a written file or stream into JSON,
 * packet lists or decode errors. Warnings, RecorderSettings and RecorderRig change process-wide
 * state (log sink, settings, recordings directory) and restore it when destroyed, so each must
 * stay alive for the whole test that relies on it.
 */
#pragma once
// Shared pieces of the recorder tests: a message collector, a feeder of pre-encoded streams
// and ffprobe queries.

#include <gtest/gtest.h>

#include <chrono>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/recorder/media_recorder.h"
#include "engine/recorder/recorder_utils.h"
#include "platform/base/log.h"
#include "platform/base/settings.h"
#include "tests/support/nginx/nginx_rtmp.h"

namespace rectest {

struct Message {
  int what;
  int arg1;
  std::string text;
};

class Messages {
 public:
  // Matches a C callback whose user pointer must be the Messages it was registered with. The text
  // is copied into the list, a null text becomes empty, and every waiter wakes to re-check its
  // predicate.
  static void callback(void* user, int what, int arg1, const char* text) {
    auto* self = static_cast<Messages*>(user);
    std::lock_guard lock(self->mutex_);
    self->list_.push_back({what, arg1, text ? text : ""});
    self->cond_.notify_all();
  }
  // The predicate runs under the lock against the whole history, both at once and after each new
  // message. The result is false only if the timeout passes with the predicate still false.
  bool waitFor(const std::function<bool(const std::vector<Message>&)>& pred, int timeoutMs = 15000) {
    std::unique_lock lock(mutex_);
    return cond_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return pred(list_); });
  }
  // True as soon as any message with this code has arrived, including one that arrived before the
  // call.
  bool waitForWhat(int what, int timeoutMs = 15000) {
    return waitFor([what](const auto& l) {
      for (auto& m : l)
        if (m.what == what) return true;
      return false;
    }, timeoutMs);
  }
  // Returns a copy, so callers can iterate without holding the lock while the recorder keeps
  // posting.
  std::vector<Message> all() {
    std::lock_guard lock(mutex_);
    return list_;
  }
  // "101 122/102 122/123 102", without message 0.
  std::string summary() {
    // Only codes 109, 120 and 122 get their arg1 appended. For example, messages (0,0), (101,7)
    // and (122,5) give "101 122/5".
    std::string s;
    for (auto& m : all()) {
      if (m.what == 0) continue;
      if (!s.empty()) s += ' ';
      s += std::to_string(m.what);
      if (m.what == 109 || m.what == 120 || m.what == 122) s += "/" + std::to_string(m.arg1);
    }
    return s;
  }
  int count(int what, int arg1) {
    int n = 0;
    // The bool from the comparison adds 1 only when both code and arg1 match.
    for (auto& m : all()) n += m.what == what && m.arg1 == arg1;
    return n;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cond_;
  std::vector<Message> list_;
};

// Function-local statics make the streams build only once per process, even across tests. A failed
// build is reported once, through the test that first asked, and later callers get whatever s
// holds.
inline const zvtest::ElementaryStreams& streams320() {
  static zvtest::ElementaryStreams s;
  static bool ok = [] {
    std::string error;
    bool r = zvtest::makeElementaryStreams(320, 240, 25, 10, 50, &s, &error);
    if (!r) ADD_FAILURE() << error;
    return r;
  }();
  (void)ok;
  return s;
}

using WriteFn = std::function<void(bool audio, const uint8_t* data, int size, int64_t ts, int flag)>;

// Feeds [fromMs, toMs) of the streams in time order (configurations first when withConfig).
// pace 0 feeds as fast as possible, 1 in real time.
inline void feed(const zvtest::ElementaryStreams& s, const WriteFn& write, int64_t fromMs, int64_t toMs,
                 bool withConfig, double pace = 0.0, bool withAudio = true, int64_t baseMs = 40,
                 const std::atomic<bool>* stop = nullptr) {
  // Configurations go out at baseMs with flag 2, ahead of any frame. The audio configuration is
  // always written as its first 2 bytes.
  if (withConfig) {
    if (withAudio) write(true, s.audioConfig.data(), 2, baseMs, 2);
    auto vc = s.videoConfig();
    write(false, vc.data(), static_cast<int>(vc.size()), baseMs, 2);
  }
  auto start = std::chrono::steady_clock::now();
  size_t nv = s.video.size(), na = s.audio.size();
  int64_t vi = 0, ai = 0;
  for (;;) {
    // Each video frame advances 1000/fps ms and each audio frame 1024 samples. At 25 fps and 44100
    // Hz, video runs 0, 40, 80 and audio 0, 23, 46, so the order is V0 A0 A23 V40 A46.
    int64_t vts = vi * 1000 / s.fps;
    int64_t ats = ai * 1024 * 1000 / s.sampleRate;
    // On equal timestamps video goes first. Without audio, every step is video.
    bool takeVideo = !withAudio || vts <= ats;
    int64_t ts = takeVideo ? vts : ats;
    // The range is relative: the loop ends at the first timestamp that reaches toMs - fromMs, or
    // when the stop flag is set.
    if ((ts >= toMs - fromMs && ts >= 0) || (stop && stop->load())) break;
    // Sleeps until ts/pace ms after start. With pace 1 a frame at 400 ms leaves at about 400 ms;
    // with pace 2 it leaves at 200 ms.
    if (pace > 0) std::this_thread::sleep_until(start + std::chrono::milliseconds(static_cast<int64_t>(ts / pace)));
    // The written timestamp carries baseMs and the range start. With fromMs 1000 and baseMs 40,
    // the first frame is written at 1040.
    int64_t abs = baseMs + fromMs + ts;
    if (takeVideo) {
      // The start index matches the position fromMs would reach, and the modulo wraps to repeat
      // the streams. At 25 fps, fromMs 1000 starts at frame 25.
      const auto& au = s.video[static_cast<size_t>((fromMs * s.fps / 1000 + vi)) % nv];
      // Flag 16 marks key frames and 0 marks the rest.
      write(false, au.data.data(), static_cast<int>(au.data.size()), abs, au.key ? 16 : 0);
      ++vi;
    } else {
      const auto& fr = s.audio[static_cast<size_t>((fromMs * s.sampleRate / 1024000 + ai)) % na];
      write(true, fr.data(), static_cast<int>(fr.size()), abs, 0);
      ++ai;
    }
  }
}

// The lambda captures the raw handle, so the recorder must not be released while the writer is in
// use.
inline WriteFn recorderWriter(stru_XEffectMediaRecorder* h) {
  return [h](bool audio, const uint8_t* d, int n, int64_t ts, int flag) {
    if (audio)
      mediaRecorder_writeEncodecAudio(h, d, n, ts, flag);
    else
      mediaRecorder_writeEncodecVideo(h, d, n, ts, flag);
  };
}

inline nlohmann::json ffprobeJson(const std::vector<std::string>& args, int timeoutSeconds = 30) {
  // Output is JSON and only errors are logged, so stdout holds just the document to parse.
  std::vector<std::string> argv = {"ffprobe", "-v", "error", "-of", "json"};
  argv.insert(argv.end(), args.begin(), args.end());
  auto r = zvtest::runCommand(argv, timeoutSeconds);
  // A failed run yields an object with a single "error" key holding stderr. Callers detect failure
  // by the absence of the keys they expect.
  if (r.status != 0) return nlohmann::json{{"error", r.err}};
  // Parsing without exceptions marks bad input as discarded instead of throwing.
  auto j = nlohmann::json::parse(r.out, nullptr, false);
  return j.is_discarded() ? nlohmann::json{{"error", "bad json"}} : j;
}

// Decodes the whole file; returns ffmpeg's error output (empty on a clean decode).
inline std::string decodeErrors(const std::string& path) {
  // Decode on the file's own time base, so the tool does not re-time frames one tick apart.
  auto r = zvtest::runCommand({"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-fps_mode", "passthrough",
                               "-enc_time_base", "-1", "-f", "null", "-"},
                              60);
  // A non-zero exit comes back prefixed "exit N: ", so it is never empty even when stderr is.
  return r.status == 0 ? r.err : "exit " + std::to_string(r.status) + ": " + r.err;
}

// One ffprobe packet entry: its codec type, its pts, and whether it is a key packet.
struct PacketInfo {
  std::string type;
  int64_t pts;
  bool key;
};

inline std::vector<PacketInfo> probePackets(const std::string& path) {
  auto j = ffprobeJson({"-show_entries", "packet=codec_type,pts,flags", path});
  std::vector<PacketInfo> out;
  // An error object from ffprobeJson has no "packets", so an unreadable file gives an empty list.
  if (!j.contains("packets")) return out;
  for (auto& p : j["packets"]) {
    PacketInfo i;
    i.type = p.value("codec_type", "");
    // A missing or non-numeric pts becomes INT64_MIN, so tests can tell it apart from any real
    // timestamp.
    i.pts = p.contains("pts") && p["pts"].is_number() ? p["pts"].get<int64_t>() : INT64_MIN;
    // A packet counts as key when its flags text holds 'K'.
    i.key = p.value("flags", "").find('K') != std::string::npos;
    out.push_back(i);
  }
  return out;
}

inline long videoPackets(const std::string& path) {
  auto packets = probePackets(path);
  // Counts only video packets. It is 0 both for a file with no video and for one ffprobe could not
  // read.
  return std::count_if(packets.begin(), packets.end(), [](auto& p) { return p.type == "video"; });
}

// The warnings logged while it lives, from any thread (a writer's refused or left-out frames);
// every line still reaches standard error.
class Warnings {
 public:
  // Keeps the current level for the destructor, then caps it at Warn so warning lines are produced
  // while this object lives.
  Warnings() : level_(platform::logLevel()) {
    if (level_ > platform::LogLevel::Warn) platform::setLogLevel(platform::LogLevel::Warn);
    // The sink captures this, so a Warnings must outlive any thread that may still log. Lines at
    // Warn or above are kept, and every line is echoed to stderr.
    previous_ = platform::setLogSink([this](platform::LogLevel level, std::string_view line) {
      if (level >= platform::LogLevel::Warn) {
        std::lock_guard lock(mutex_);
        lines_.emplace_back(line);
      }
      std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
    });
  }
  // Puts back the previous sink and then the level. After this, no line reaches this object.
  ~Warnings() {
    platform::setLogSink(previous_);
    platform::setLogLevel(level_);
  }
  // The lines holding any of the texts, one per line.
  std::string holding(std::initializer_list<std::string_view> texts) {
    std::lock_guard lock(mutex_);
    std::string out;
    for (auto& line : lines_)
      for (auto text : texts)
        if (line.find(text) != std::string::npos) {
          out += line + "\n";
          break;
        }
    return out;
  }

 private:
  platform::LogLevel level_;
  platform::LogSink previous_;
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// Test settings: short bounds so faults show within seconds.
class RecorderSettings {
 public:
  // Starts from a 2000 ms I/O timeout and a 1500 ms configuration wait. Each given pair overrides
  // or adds a "recorder" key, so {{"config_wait_ms", 1000}} replaces only that bound.
  explicit RecorderSettings(std::initializer_list<std::pair<const char*, int64_t>> recorder = {}) {
    platform::Json patch = {{"recorder", {{"io_timeout_ms", 2000}, {"config_wait_ms", 1500}}}};
    for (auto& [k, v] : recorder) patch["recorder"][k] = v;
    platform::Settings::patchForTests(patch);
  }
  // Resets every test setting and the recordings directory, whichever test changed them.
  ~RecorderSettings() {
    platform::Settings::resetForTests();
    x_utils_setRecordingsDirectory("");
  }
};

// Polls until done() holds or the bound passes; the verdict is done() itself.
inline bool waitUntilTrue(const std::function<bool()>& done, int timeoutMs = 15000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    // After the deadline, done() is asked once more, so a condition that turned true during the
    // last sleep still counts.
    if (std::chrono::steady_clock::now() >= end) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Runs f on a thread and fails the test when it has not returned within the bound.
inline bool finishesWithin(int ms, std::function<void()> f) {
  // The state is shared rather than kept on this stack, so a thread detached after a timeout can
  // still lock and signal it once this call has returned.
  struct State {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
  };
  auto st = std::make_shared<State>();
  std::thread t([st, f = std::move(f)] {
    f();
    std::lock_guard l(st->m);
    st->done = true;
    st->cv.notify_all();
  });
  std::unique_lock l(st->m);
  bool ok = st->cv.wait_for(l, std::chrono::milliseconds(ms), [&] { return st->done; });
  l.unlock();
  // On timeout the thread is detached rather than joined, because joining would block for as long
  // as f does. f may still run after the test moves on.
  if (!ok) {
    ADD_FAILURE() << "did not finish within " << ms << " ms";
    t.detach();
    return false;
  }
  t.join();
  return true;
}

// A recorder with its message collector, a recordings directory and (when asked) an nginx.
struct RecorderRig {
  // Members are built in order and destroyed in reverse. The destructor releases h first, so the
  // recorder is gone before the messages its callback writes into.
  zvtest::NginxRtmpServer nginx;
  zvtest::TempDir home{"zvrec"};
  Messages messages;
  stru_XEffectMediaRecorder* h = nullptr;

  explicit RecorderRig(bool withNginx = true) {
    if (withNginx) {
      std::string error;
      if (!nginx.start(&error)) ADD_FAILURE() << error;
    }
    x_utils_setRecordingsDirectory(home.path());
    // The callback gets &messages as its user pointer, matching Messages::callback.
    h = mediaRecorder_setup(&Messages::callback, &messages);
  }
  ~RecorderRig() { release(); }
  // Can be called early and again. The handle is nulled, so the destructor does not release it
  // twice.
  void release() {
    if (h) mediaRecorder_release(h);
    h = nullptr;
  }
  // 320x240 at 25 fps, AAC 44.1 kHz stereo.
  int prepare(const std::string& url, const std::string& local = "") {
    // Passes the fixed encoding parameters with the given push and local paths, and returns the
    // recorder's result code. Needs a handle from setup.
    return mediaRecorder_prepare(h, url, local, 320, 240, 500000, 25, 0, 131072, 2, 44100, 1, 1, 0, nullptr,
                                 nullptr, 0);
  }
};

}  // namespace rectest
