// zvpush: one live broadcast end to end without screens. It signs in through the platform API,
// asks for the room and its push addresses, pushes the camera and microphone through the
// capture manager (with an MP4 copy in the documents directory), follows the room's danmaku
// and prints what the audience says, then stops and reports the stream states, the bytes
// written, what the server received and where the recording is.
//
//   zvpush [--seconds N] [--size WxH] [--fps N] [--kbps N] [--no-record] [--settings FILE] [--help]
//
// A media library that cannot be used (missing, or lacking a function the push calls) refuses
// the push at once with its name, status 1.
//
// SIGINT, SIGTERM, SIGHUP and SIGQUIT stop the push as the end of --seconds does: the recording
// is finished and the report written. Before the push has started (the API still being asked),
// they end the run at once, with the report, status 1. A second signal, or an end that overruns
// its bounds, ends the process at once with status 1. The report names a recording the engine
// left unfinished in the documents folder.
//
// The API base address comes from the settings (ZVLIVE_SETTINGS or --settings). The account
// comes from ZVPUSH_USER and ZVPUSH_PASSWORD_MD5, else from the simulator's first user.

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include "app/signal_watcher.h"
#include "danmaku/core/danmu_manager.h"
#include "demo/zvpush/danmaku_printer.h"
#include "demo/zvpush/line_writer.h"
#include "demo/zvpush/push_report.h"
#include "engine/capture/ag_simple_session.h"
#include "engine/capture/kr_capture_manager.h"
#include "engine/recorder/recorder_utils.h"
#include "foundation/api/api_config.h"
#include "foundation/api/api_service.h"
#include "foundation/api/session_store.h"
#include "platform/base/log.h"
#include "platform/base/run_clock.h"
#include "platform/base/settings.h"
#include "platform/dispatch/run_loop.h"
#include "platform/media/media_libraries.h"
#include "platform/store/directories.h"

namespace {

using platform::dispatch::mainQueue;
using platform::dispatch::RunLoop;
using namespace std::chrono_literals;

struct Options {
  int seconds = 12;
  int width = 640, height = 480;
  int fps = 25;
  int kbps = 800;
  bool record = true;
};

const char kUsage[] =
    "usage: zvpush [OPTION]...   one live broadcast of the synthetic camera without screens, then a report\n"
    "options:\n"
    "  --seconds N          how long to push, 1 to 3600 (default 12)\n"
    "  --size WxH           picture size, 16 to 4096 each way (default 640x480)\n"
    "  --fps N              frames a second, 1 to 60 (default 25)\n"
    "  --kbps N             video bit rate in kbit/s, 1 to 100000 (default 800)\n"
    "  --no-record          no MP4 copy in the documents folder\n"
    "  --settings FILE      settings over resources/settings.default.json (else ZVLIVE_SETTINGS)\n"
    "  --help               this text\n"
    "environment:\n"
    "  ZVPUSH_USER          the account to sign in with\n"
    "  ZVPUSH_PASSWORD_MD5  that account's password digest (never printed)\n"
    "  ZVPUSH_ENGINE_LOG    1: the engine's own log lines on stderr too\n"
    "  ZVLIVE_SETTINGS      settings file when --settings is not given (the API base address)\n"
    "  ZVLIVE_HOME          the data folder, whose Documents keep the recording\n"
    "  ZVLIVE_RESOURCES     the resources folder (default: the one of the build)\n"
    "  ZVLIVE_LOG_LEVEL     debug, info (default), warn or error\n"
    "  TMPDIR               where the report's probe keeps its scratch file (default /tmp)\n";

// False with *error for an unknown option or a value out of range.
bool parseOptions(int argc, char** argv, Options* o, bool* help, std::string* error) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&](std::string* out) {
      if (i + 1 >= argc) return false;
      *out = argv[++i];
      return true;
    };
    auto number = [&](int* out) {
      std::string v;
      if (!next(&v)) return false;
      char* end = nullptr;
      long n = std::strtol(v.c_str(), &end, 10);
      if (v.empty() || *end || n < 0 || n > 1000000) return false;
      *out = static_cast<int>(n);
      return true;
    };
    std::string v;
    bool ok = true;
    if (a == "--help" || a == "-h") *help = true;
    else if (a == "--seconds") ok = number(&o->seconds);
    else if (a == "--fps") ok = number(&o->fps);
    else if (a == "--kbps") ok = number(&o->kbps);
    else if (a == "--size") ok = next(&v) && std::sscanf(v.c_str(), "%dx%d", &o->width, &o->height) == 2;
    else if (a == "--no-record") o->record = false;
    else if (a == "--settings") ok = next(&v);
    else if (a.rfind("--settings=", 0) == 0) continue;
    else {
      *error = "unknown option " + a + " (zvpush --help lists the options)";
      return false;
    }
    if (!ok) {
      *error = a + " needs a value in its range (zvpush --help)";
      return false;
    }
  }
  if (o->seconds > 0 && o->seconds <= 3600 && o->width >= 16 && o->height >= 16 && o->width <= 4096 &&
      o->height <= 4096 && o->fps > 0 && o->fps <= 60 && o->kbps > 0 && o->kbps <= 100000)
    return true;
  *error = "a value is out of its range (zvpush --help)";
  return false;
}

// Standard output's writer. Never destroyed: a thread that ends late (an engine's end) may still
// say a line while the process's statics are being destroyed.
zvpush::LineWriter& output() {
  static auto* writer = new zvpush::LineWriter(STDOUT_FILENO);
  return *writer;
}

// One line of output, from any thread (the engine's, the danmaku link's under its delivery lock,
// the main one): queued for standard output's writer thread, so no thread of the push waits for a
// reader that stops reading, nor holds a lock across a write to it. During such an outage lines
// are dropped and counted (see LineWriter); the run's last line says how many.
void say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void say(const char* format, ...) {
  va_list args, copy;
  va_start(args, format);
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string line(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  if (n > 0) std::vsnprintf(line.data(), line.size() + 1, format, args);
  va_end(args);
  line += '\n';
  output().say(std::move(line));
}

// What the run's end waits for, on the time the main thread could run: a process stopped while
// the recording was being finished and continued later waits out its whole bound.
using Bound = std::unique_ptr<platform::RunDeadline>;
Bound bound(std::chrono::milliseconds length) { return std::make_unique<platform::RunDeadline>(length); }

class Broadcast : public KRCaptureManagerDelegate, public std::enable_shared_from_this<Broadcast> {
 public:
  explicit Broadcast(Options options) : options_(options) {}

  void start() {
    std::string user = std::getenv("ZVPUSH_USER") ? std::getenv("ZVPUSH_USER") : "";
    std::string digest = std::getenv("ZVPUSH_PASSWORD_MD5") ? std::getenv("ZVPUSH_PASSWORD_MD5") : "";
    if (user.empty()) {
      auto users = platform::Settings::value("sim.api.users");
      if (users.is_array() && !users.empty() && users[0].is_object()) {
        user = users[0].value("username", "");
        digest = users[0].value("password_md5", "");
      }
    }
    if (user.empty() || digest.empty()) return fail("no account: set ZVPUSH_USER and ZVPUSH_PASSWORD_MD5");
    say("API %s, signing in as %s", ZVAPIConfig::baseURL().c_str(), user.c_str());
    auto self = shared_from_this();
    ZVAPIService::loginWithUsername(user, digest, true, [self, user, digest](bool ok, const std::string& message,
                                                                             const ZVAPIData& data) {
      if (self->endedBySignal()) return;
      auto model = data.model<ZVUserModel>();
      if (!ok || !model) return self->fail("login failed: " + message);
      if (!model->username) model->username = zv::received::Id(user);
      model->pwd = digest;
      ZVSessionStore::sharedInstance().setUserModel(model);
      say("signed in: uid %s, nickname %s", model->uid.value_or("?").c_str(),
          zvShown(model->nickname, zv::received::Field::Name).str().c_str());
      self->askRoom();
    });
  }

  // KRCaptureManagerDelegate: the engine's threads.
  void captureManager(KRCaptureManager*, unsigned long state, int32_t info, bool keep,
                      const std::optional<std::string>& content) override {
    (void)keep;
    say("stream state: %s%s%s", KRStreamStateLogText(state, info).c_str(),
        content && !content->empty() ? "  " : "", content ? content->c_str() : "");
    std::weak_ptr<Broadcast> weak = weak_from_this();
    mainQueue().async([weak, state, info, content] {
      if (auto self = weak.lock()) self->onState(state, info, content);
    });
  }

  int exitCode() const { return exitCode_; }

  // A quit signal, on the main thread: the push stops as at the end of --seconds. Before the push
  // has started, the run ends now, with its summary: the API's answer is not waited for (a sign-in
  // the API never answers has a bound longer than the signal's); the request under way ends with
  // the process, its completion never run.
  void quit(int sig) {
    if (signal_ || stopping_) return;
    signal_ = sig;
    say("zvpush: signal %d: stopping", sig);
    if (manager_) return stop();
    say("zvpush: stopped by signal %d before the push started", sig);
    exitCode_ = 1;
    finished_ = true;
    report();
    RunLoop::main().stop();
  }

 private:
  void askRoom() {
    auto self = shared_from_this();
    ZVAPIService::getMyRoom([self](bool ok, const std::string& message, const ZVAPIData& data) {
      if (self->endedBySignal()) return;
      auto room = data.model<ZVRoomModel>();
      if (!ok || !room) return self->fail("my_room failed: " + message);
      ZVSessionStore::sharedInstance().setZvRoomModel(room);
      say("room %s \"%s\", %zu danmaku server(s)", zvShown(room->room_id, zv::received::Field::Name).str().c_str(),
          zvShown(room->room_name).str().c_str(), room->servers ? room->servers->size() : 0u);
      self->askRtmpList();
    });
  }

  void askRtmpList() {
    auto self = shared_from_this();
    ZVAPIService::getRtmpList(std::nullopt, [self](bool ok, const std::string& message, const ZVAPIData& data) {
      if (self->endedBySignal()) return;
      auto rtmps = data.model<ZVRtmpsModel>();
      if (!ok || !rtmps || !rtmps->list || !rtmps->list->is_object() || rtmps->list->empty())
        return self->fail("get_rtmplist failed: " + message);
      const auto first = rtmps->list->begin();
      if (!first.value().is_string()) return self->fail("get_rtmplist: the first address is not a text");
      self->pushUrl_ = first.value().get<std::string>();
      say("push address %s (id %s, %zu in the list)", x_utils_maskUrl(self->pushUrl_).c_str(), first.key().c_str(),
          rtmps->list->size());
      self->goLive();
    });
  }

  // Before the push: a signal ended the run already; an answer that still comes is left alone.
  bool endedBySignal() const { return signal_ != 0; }

  void goLive() {
    manager_ = KRCaptureManager::initWithVideoSize(options_.width, options_.height, options_.fps,
                                                   options_.kbps << 10, 0);
    manager_->setDelegate(weak_from_this());
    manager_->setImageFillMode(1);
    manager_->setPushURL(pushUrl_);
    if (options_.record) {
      recordingsBefore_ = recordingsInDocuments();
      manager_->setFileURL("file://" + platform::AppDirectories::documents() + "/");
    }
    say("capture %dx%d at %d fps, %d kbit/s%s", options_.width, options_.height, manager_->session()->fps(),
        options_.kbps, options_.record ? ", recording to the documents directory" : "");
    manager_->connect();
    auto self = shared_from_this();
    // A push that never connects ends the run too.
    RunLoop::main().scheduleTimer(std::chrono::seconds(30), false, self, [self] {
      if (!self->connected_ && !self->stopping_) self->fail("the push did not connect within 30 s");
    });
  }

  void onState(unsigned long state, int info, const std::optional<std::string>& content) {
    states_.push_back(KRStreamStateLogText(state, info));
    if (state == KRStreamStateInfo && info == KRStreamInfoLocalFileFinished && content) recording_ = *content;
    // A local recording that failed never reports a finished file: nothing to wait for.
    if (state == KRStreamStateInfo && info < 0 && !recordingFailed_) {
      recordingFailed_ = true;
      recordingError_ = KRStreamStateLogText(state, info) + (content && !content->empty() ? ": " + *content : "");
    }
    if (state == KRStreamStateConnected && !connected_) onConnected();
    if (state == KRStreamStateDisconnected && (stopping_ || connected_)) disconnected_ = true;
    // An error that names its cause (a failed encoder) fails the run even when it comes as the
    // push ends: what was sent or recorded lacks what that part made.
    const bool named = state == KRStreamStateError && content && !content->empty();
    if (named) say("zvpush: the broadcast failed: %s", content->c_str());
    if ((state == KRStreamStateError || state == KRStreamStateServerDied) && (!stopping_ || named)) {
      exitCode_ = 1;
      stop();
    }
  }

  void onConnected() {
    connected_ = true;
    connectedAt_ = std::chrono::steady_clock::now();
    startDanmaku();
    auto self = shared_from_this();
    RunLoop::main().scheduleTimer(std::chrono::seconds(1), true, self, [self] { self->tick(); });
    // What the server passes on to players, while the push runs. The stop cancels it through
    // the pipe (a probe that has not answered by then is killed, see maybeFinish).
    if (pipe2(probeCancel_, O_CLOEXEC) == 0) {
      probe_ = std::thread([self, url = pushUrl_, cancel = probeCancel_[0]] {
        pollfd p{cancel, POLLIN, 0};
        if (poll(&p, 1, 2000) == 0) {
          auto r = zvpush::probeStream(url, 20, cancel);
          std::lock_guard lock(self->probeMutex_);
          self->probeJson_ = r.out;
        }
        self->probeDone_ = true;
      });
    }
    RunLoop::main().scheduleTimer(std::chrono::seconds(options_.seconds), false, self, [self] { self->stop(); });
  }

  void tick() {
    if (!manager_ || stopping_) return;
    const int64_t bytes = manager_->getRtmpWriteBytes();
    if (bytes >= 0) {
      const double kbps = lastBytes_ >= 0 ? (bytes - lastBytes_) * 8 / 1000.0 : 0.0;
      say("pushed %lld bytes (%.0f kbit/s)", static_cast<long long>(bytes), kbps);
      lastBytes_ = bytes;
      bytes_ = bytes;
    }
  }

  // The room's danmaku as the live screens follow it: the danmaku manager asks for the room's
  // servers, logs in, logs in again after errors and reports every message to the printer.
  void startDanmaku() {
    danmakuPrinter_ = std::make_shared<zvpush::DanmakuPrinter>([](const std::string& line) { say("%s", line.c_str()); });
    auto danmaku = ZVDanmuManager::sharedInstance();
    danmaku->setDelegate(danmakuPrinter_);
    danmaku->start();
    danmakuStarted_ = true;
  }

  void stop() {
    if (stopping_) return;
    stopping_ = true;
    if (manager_) {
      const int64_t bytes = manager_->getRtmpWriteBytes();
      if (bytes >= 0) bytes_ = bytes;
    }
    if (danmakuStarted_) {
      ZVDanmuManager::sharedInstance()->stop();
      danmakuStarted_ = false;
    }
    say("stopping the push");
    if (manager_) manager_->disconnect();
    stoppedAt_ = std::chrono::steady_clock::now();
    endBound_ = bound(10s);
    probeBound_ = bound(1500ms);
    auto self = shared_from_this();
    RunLoop::main().scheduleTimer(std::chrono::milliseconds(100), true, self, [self] { self->maybeFinish(); });
  }

  void maybeFinish() {
    const bool waitRecording =
        options_.record && connected_ && exitCode_ == 0 && recording_.empty() && !recordingFailed_;
    // Both bounds are looked at every tick (a bound's clock takes a long gap between its looks for
    // a stop of the process).
    const bool timedOut = endBound_->passed();
    const bool probeWaitOver = probeBound_->passed();
    const bool pushEnding = !disconnected_ && connected_;
    if (!timedOut && (pushEnding || waitRecording)) return;
    if (finished_) return;
    if (timedOut && !waitedTooLong_ && (pushEnding || waitRecording)) {
      waitedTooLong_ = true;
      say("gave up waiting after 10 s for %s", pushEnding ? "the push to end" : "the recording to be finished");
    }
    // The probe may still answer shortly after the stop; the exit waits for it 1.5 s at most.
    if (!probeDone_ && !probeWaitOver) return;
    finished_ = true;
    endProbe();
    report();
    RunLoop::main().stop();
  }

  void report() {
    std::string sequence;
    for (auto& s : states_) sequence += (sequence.empty() ? "" : " -> ") + s;
    say("\n== summary");
    if (signal_) say("stopped by signal %d", signal_);
    say("stream states: %s", sequence.c_str());
    if (connected_) {
      const double seconds = std::chrono::duration<double>(stoppedAt_ - connectedAt_).count();
      say("bytes written: %lld in %.1f s (%.0f kbit/s)", static_cast<long long>(bytes_), seconds,
          seconds > 0 ? bytes_ * 8 / 1000.0 / seconds : 0.0);
    }
    std::string probed;
    {
      std::lock_guard lock(probeMutex_);
      probed = probeJson_;
    }
    if (connected_) say("server received: %s", zvpush::probeSummary(probed).c_str());
    else say("server received: (nothing: the push never connected)");
    // A recording the engine did not report finished may still lie in the documents folder, as
    // fragments playable as far as they go: it is named.
    std::vector<std::string> unfinished;
    if (options_.record && recording_.empty() && manager_)
      for (const auto& path : recordingsInDocuments())
        if (!recordingsBefore_.count(path)) unfinished.push_back(path);
    if (!recording_.empty()) say("recording: %s", recording_.c_str());
    else if (recordingFailed_) say("recording: (failed) %s", recordingError_.c_str());
    else if (unfinished.empty()) say("recording: (none)");
    for (const auto& path : unfinished) say("recording: (unfinished) %s", path.c_str());
    if (!connected_ || !disconnected_) exitCode_ = exitCode_ ? exitCode_ : 1;
    // A recording asked for and not made fails the run, though the push went well.
    if (options_.record && recording_.empty() && exitCode_ == 0) {
      exitCode_ = 1;
      say("zvpush: the recording asked for was not made%s%s", recordingFailed_ ? ": " : "",
          recordingFailed_ ? recordingError_.c_str() : " (no finished file was reported)");
    }
  }

  void fail(const std::string& why) {
    say("zvpush: %s", why.c_str());
    exitCode_ = 1;
    if (manager_ && !stopping_) {
      stop();
      return;
    }
    endProbe();
    RunLoop::main().stop();
  }

  // The MP4 files of the documents folder, by path.
  static std::set<std::string> recordingsInDocuments() {
    std::set<std::string> found;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(platform::AppDirectories::documents(), ec), end; !ec && it != end;
         it.increment(ec))
      if (it->path().extension() == ".mp4") found.insert(it->path().string());
    return found;
  }

  // Stops a probe that still runs (its ffprobe is killed) and waits for its thread.
  void endProbe() {
    if (probeCancel_[1] >= 0) {
      const char stop = 1;
      if (write(probeCancel_[1], &stop, 1) < 0) {
        // A full or closed pipe already wakes the probe.
      }
    }
    if (probe_.joinable()) probe_.join();
    for (int& fd : probeCancel_) {
      if (fd >= 0) close(fd);
      fd = -1;
    }
  }

  Options options_;
  std::shared_ptr<KRCaptureManager> manager_;
  std::string pushUrl_;
  std::vector<std::string> states_;
  std::string recording_;
  std::string recordingError_;  // the first failure the engine reported for the local file
  std::set<std::string> recordingsBefore_;  // the documents folder's MP4 files as the push started
  bool connected_ = false, disconnected_ = false, stopping_ = false, finished_ = false, recordingFailed_ = false;
  bool waitedTooLong_ = false;
  bool danmakuStarted_ = false;
  std::shared_ptr<zvpush::DanmakuPrinter> danmakuPrinter_;
  int64_t bytes_ = 0, lastBytes_ = -1;
  std::chrono::steady_clock::time_point connectedAt_, stoppedAt_;
  Bound endBound_, probeBound_;  // from the stop: the push's end and recording, the probe's answer
  std::thread probe_;
  int probeCancel_[2] = {-1, -1};
  std::atomic<bool> probeDone_{false};
  std::mutex probeMutex_;
  std::string probeJson_;
  int exitCode_ = 0;
  int signal_ = 0;  // the quit signal that stopped the run
};

// Lines standard output could not take are counted on it, and on standard error too where that
// goes elsewhere: the reader of standard output may still be away. The lines queued before are
// written (or dropped) first, within a bound.
void tellDroppedLines() {
  output().flush(3s);
  const uint64_t dropped = output().dropped();
  if (dropped == 0) return;
  char line[160];
  std::snprintf(line, sizeof line, "zvpush: %llu line(s) of output dropped while its reader took none",
                static_cast<unsigned long long>(dropped));
  say("%s", line);
  output().flush(1s);
  struct stat out {}, err {};
  if (fstat(STDOUT_FILENO, &out) == 0 && fstat(STDERR_FILENO, &err) == 0 &&
      (out.st_dev != err.st_dev || out.st_ino != err.st_ino))
    platform::sayWithoutStalling(STDERR_FILENO, std::string(line) + "\n");
}

// How long the main thread has to take up a quit signal, and then to end the push, finish the
// recording and report (the bounds of stop(), maybeFinish() and the end of main() together).
constexpr auto kSignalAnswerBound = 10s;
constexpr auto kSignalEndBound = 45s;

// On the signal thread, when the main thread did not end the run in time or a second signal
// insists: a teardown already under way may still close the recording, then the process ends.
// Takes no lock another thread may hold for ever and waits for no reader without a bound.
[[noreturn]] void endWithoutTheMainThread(int sig, bool insisted) {
  if (insisted) platform::stopWaitingForReaders();
  char line[160];
  std::snprintf(line, sizeof line,
                insisted ? "zvpush: signal %d again; ending without finishing the push\n"
                         : "zvpush: the push did not end in time after signal %d; ending without it\n",
                sig);
  platform::sayWithoutStalling(STDOUT_FILENO, line);
  AGSimpleSession::waitForTeardowns(insisted ? 300ms : 5s);
  _exit(1);
}

// A line to standard error before the push starts, bounded as every line of the program.
void tellError(const std::string& text) { platform::sayWithoutStalling(STDERR_FILENO, text + "\n"); }

}  // namespace

int main(int argc, char** argv) {
  // Before any thread starts, so that only the watcher's thread ever sees the quit signals.
  SignalWatcher::block();
  Options options;
  bool help = false;
  std::string error;
  if (!parseOptions(argc, argv, &options, &help, &error)) {
    tellError("zvpush: " + error);
    return 2;
  }
  if (help) {
    platform::sayWithoutStalling(STDOUT_FILENO, kUsage);
    return 0;
  }
  if (!platform::Settings::load(argc, argv, &error)) {
    tellError("zvpush: settings: " + error);
    return 2;
  }
  // A data or secure folder that is not this user's alone is never written: refused at start,
  // as zvlive does, before a recording or a sign-in would go there.
  if (!platform::AppDirectories::ownFolders(&error)) {
    tellError("zvpush: " + error);
    return 2;
  }
  // A media library that cannot be used refuses the push before it signs in, by its name.
  if (!platform::media::checkMediaLibraries(&error)) {
    tellError("zvpush: no push: " + error);
    return 1;
  }
  std::signal(SIGPIPE, SIG_IGN);
  // The engine's own chatter stays off the report: only its errors reach standard error, through
  // the log's own writer (which waits for a stopped reader without the log's lock, then drops and
  // counts what it cannot write).
  if (const char* level = std::getenv("ZVPUSH_ENGINE_LOG"); !level || std::string(level) != "1")
    platform::setLogLevel(std::max(platform::logLevel(), platform::LogLevel::Error));
  auto broadcast = std::make_shared<Broadcast>(options);
  SignalWatcher watcher;
  const bool watching = watcher.start(
      [&watcher, weak = std::weak_ptr<Broadcast>(broadcast)](int sig) {
        mainQueue().async([&watcher, weak, sig] {
          watcher.postpone(kSignalEndBound);
          if (auto b = weak.lock()) b->quit(sig);
        });
      },
      kSignalAnswerBound, [](int sig, bool insisted) { endWithoutTheMainThread(sig, insisted); });
  if (!watching) say("zvpush: cannot watch for the quit signals");
  mainQueue().async([broadcast] { broadcast->start(); });
  RunLoop::main().run();
  // A signal from now on finds no main loop to answer it: the end below has its own bounds.
  watcher.postpone(kSignalEndBound);
  // From here on nothing written to standard output or error waits for its reader.
  platform::stopStandardStreamsBlocking();
  tellDroppedLines();
  const int code = broadcast->exitCode();
  // The danmaku manager's disconnect runs on its own queue, the engine's teardown on its graph
  // queue (it closes the recording): both end before the process does, within a bound, or the
  // process ends without destroying what they still use.
  auto danmakuEnded = std::make_shared<std::promise<void>>();
  auto danmakuDone = danmakuEnded->get_future();
  ZVDanmuManager::sharedInstance()->workQueue()->execute([danmakuEnded] { danmakuEnded->set_value(); });
  bool danmakuStopped = false;
  for (Bound b = bound(10s); !danmakuStopped && !b->passed();)
    danmakuStopped = danmakuDone.wait_for(std::chrono::milliseconds(b->nextWaitMs())) == std::future_status::ready;
  broadcast.reset();
  bool engineStopped = false;
  for (Bound b = bound(10s); !engineStopped && !b->passed();)
    engineStopped = AGSimpleSession::waitForTeardowns(std::chrono::milliseconds(b->nextWaitMs()));
  watcher.stop();
  if (!danmakuStopped || !engineStopped) {
    say("zvpush: the %s is still ending; exiting without waiting longer", danmakuStopped ? "engine" : "danmaku link");
    output().flush(1s);
    _exit(code);
  }
  output().flush(1s);
  return code;
}
