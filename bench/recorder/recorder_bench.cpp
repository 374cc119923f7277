// Packets per second and CPU per packet through the recorder's writer, to nginx-rtmp and to an
// MP4 file, beside the ffmpeg command-line tool remuxing the same elementary streams (-c copy)
// in the same run; and the memory of a push whose server has stalled.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <fstream>
#include <functional>
#include <string>

#include "engine/recorder/media_recorder.h"
#include "engine/recorder/media_writer.h"
#include "engine/recorder/recorder_utils.h"
#include "platform/base/log.h"
#include "platform/base/settings.h"
#include "tests/support/nginx/nginx_rtmp.h"

namespace {

constexpr int kWidth = 640, kHeight = 480, kFps = 25, kSeconds = 60;

// Shared set-up: a temporary directory, the parsed elementary streams and an nginx-rtmp server. ok
// is false when any step fails, and the steps after a failing one are not run.
struct Rig {
  zvtest::TempDir dir{"zvbench"};
  zvtest::ElementaryStreams streams;
  zvtest::NginxRtmpServer nginx;
  bool ok = false;
  int stream = 0;
  Rig() {
    platform::setLogLevel(platform::LogLevel::Warn);
    platform::Settings::patchForTests({{"recorder", {{"io_timeout_ms", 2000}}}});
    std::string error;
    ok = zvtest::makeElementaryStreamFiles(dir.path(), kWidth, kHeight, kFps, kSeconds, 50, 1500, &error) &&
         zvtest::parseElementaryStreamFiles(dir.path(), kWidth, kHeight, kFps, &streams) && nginx.start(&error);
    if (!ok) std::fprintf(stderr, "bench set-up failed: %s\n", error.c_str());
  }
  size_t packets() const { return streams.video.size() + streams.audio.size(); }
  // Each push gets a fresh stream name, bench1, bench2 and so on.
  std::string nextUrl() { return nginx.url("bench" + std::to_string(++stream)); }
};

Rig& rig() {
  // Built on first use and shared by every benchmark in this file.
  static Rig r;
  return r;
}

// Adds user and system time; with RUSAGE_CHILDREN, only children already waited for count, which
// runCli ensures.
double cpuSeconds(int who) {
  rusage u;
  getrusage(who, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Every packet in time order through one writer, waiting for room instead of dropping.
bool writeAll(const std::string& target) {
  const auto& s = rig().streams;
  int error = 0;
  stru_av_outfile_info* w = wf_openwithinfile(target, 27, kWidth, kHeight, 1500000, kFps, 0, 86018, 131072, 2, 44100,
                                              1, 1, 0, nullptr, &error);
  if (!w) return false;
  wf_start(w);
  auto vc = s.videoConfig();
  wf_write_video_header(w, vc.data(), static_cast<int>(vc.size()));
  wf_write_audio_header(w, s.audioConfig.data(), 2);
  size_t vi = 0, ai = 0;
  // Merges the streams by timestamp: video steps 40 ms (1000/25), audio about 23.2 ms (1024
  // samples at 44.1 kHz). With vi=1 (40) and ai=1 (23) audio goes first; at ai=2 (46) video does.
  // Ties go to video.
  while (vi < s.video.size() || ai < s.audio.size()) {
    int64_t vts = static_cast<int64_t>(vi) * 1000 / kFps;
    int64_t ats = static_cast<int64_t>(ai) * 1024 * 1000 / 44100;
    bool video = ai >= s.audio.size() || (vi < s.video.size() && vts <= ats);
    for (;;) {
      int r = video ? wf_push_video2(w, s.video[vi].data.data(), static_cast<int>(s.video[vi].data.size()), vts,
                                     s.video[vi].key ? 16 : 0)
                    : wf_push_audio3(w, s.audio[ai].data(), static_cast<int>(s.audio[ai].size()), ats);
      // On -2 it waits up to five seconds for room and pushes again; any other result, or a failed
      // wait, moves on to the next packet.
      if (r != -2 || !wf_wait_room(w, x_utils_nowMs() + 5000)) break;
    }
    (video ? vi : ai)++;
  }
  wf_close(w, 1);
  return true;
}

int runCli(const std::vector<std::string>& argv) {
  pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // execvp looks the tool up on PATH; 127 marks a failed exec.
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // -1 when the child did not exit normally, e.g. was killed by a signal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> cliArgs(const std::string& out, const char* format) {
  const std::string& d = rig().dir.path();
  // Copies both streams unchanged into the given container: mp4 for the file, flv for nginx.
  return {"ffmpeg", "-nostdin", "-v", "error", "-y", "-framerate", std::to_string(kFps), "-f", "h264", "-i",
          d + "/v.h264", "-f", "aac", "-i", d + "/a.aac", "-map", "0", "-map", "1", "-c", "copy", "-f", format, out};
}

// Runs one remux per iteration; CPU from this process (our writer) or from its children (the
// command-line tool), per packet.
void measure(benchmark::State& state, int who, const std::function<bool()>& once) {
  if (!rig().ok) return state.SkipWithError("set-up failed");
  double cpu = 0;
  for (auto _ : state) {
    double c0 = cpuSeconds(who);
    if (!once()) state.SkipWithError("remux failed");
    cpu += cpuSeconds(who) - c0;
  }
  // Packets per run times runs; kIsRate divides this by the elapsed time.
  double packets = static_cast<double>(rig().packets()) * static_cast<double>(state.iterations());
  state.counters["packets_per_s"] = benchmark::Counter(packets, benchmark::Counter::kIsRate);
  state.counters["cpu_us_per_packet"] = cpu * 1e6 / packets;
  state.SetLabel(who == RUSAGE_SELF ? "recorder writer" : "ffmpeg CLI -c copy");
}

void BM_WriterToMp4(benchmark::State& state) {
  measure(state, RUSAGE_SELF, [] { return writeAll(rig().dir.path() + "/ours.mp4"); });
}

void BM_CliToMp4(benchmark::State& state) {
  measure(state, RUSAGE_CHILDREN, [] { return runCli(cliArgs(rig().dir.path() + "/cli.mp4", "mp4")) == 0; });
}

void BM_WriterToNginx(benchmark::State& state) {
  measure(state, RUSAGE_SELF, [] { return writeAll(rig().nextUrl()); });
}

void BM_CliToNginx(benchmark::State& state) {
  measure(state, RUSAGE_CHILDREN, [] { return runCli(cliArgs(rig().nextUrl(), "flv")) == 0; });
}

int64_t rssKiB() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stoll(line.substr(6));
  return -1;
}

void noMessages(void*, int, int, const char*) {}

// A server that stops reading: the recorder's lists stay within 400 video / 1,200 packets.
void BM_StalledPushMemory(benchmark::State& state) {
  if (!rig().ok) return state.SkipWithError("set-up failed");
  const auto& s = rig().streams;
  size_t maxPacket = 0, pushed = 0;
  for (auto& v : s.video) maxPacket = std::max(maxPacket, v.data.size());
  // Example: with a largest video packet of 60,000 bytes, 401 × 60,000 + 1,201 × 800 = 25,020,800
  // bytes, about 23.9 MiB.
  double bound = 401.0 * static_cast<double>(maxPacket) + 1201.0 * 800.0;
  int64_t growth = 0;
  for (auto _ : state) {
    stru_XEffectMediaRecorder* h = mediaRecorder_setup(noMessages, nullptr);
    mediaRecorder_prepare(h, rig().nextUrl(), "", kWidth, kHeight, 1500000, kFps, 0, 131072, 2, 44100, 1, 1, 0,
                          nullptr, nullptr, 0);
    mediaRecorder_start(h);
    auto vc = s.videoConfig();
    // Both configs go in at timestamp 40 with flag 2, before any media; media timestamps start at
    // 40 as well.
    mediaRecorder_writeEncodecAudio(h, s.audioConfig.data(), 2, 40, 2);
    mediaRecorder_writeEncodecVideo(h, vc.data(), static_cast<int>(vc.size()), 40, 2);
    int64_t before = 0, peak = 0;
    // Six passes over the minute of media: far more than the socket buffers absorb.
    const size_t nv = s.video.size(), na = s.audio.size(), passes = 6;
    size_t vi = 0, ai = 0;
    // Indexes wrap over the streams, so the minute of media repeats with timestamps that keep
    // rising.
    while (vi < nv * passes) {
      int64_t vts = 40 + static_cast<int64_t>(vi) * 1000 / kFps;
      int64_t ats = 40 + static_cast<int64_t>(ai) * 1024 * 1000 / 44100;
      // At the 50th video packet (2 s of media) the server stops reading, and the memory then is
      // the baseline; the before == 0 test keeps this to once.
      if (vi == 50 && before == 0) {
        rig().nginx.pause();
        before = rssKiB();
      }
      if (ats < vts) {
        const auto& fr = s.audio[ai++ % na];
        mediaRecorder_writeEncodecAudio(h, fr.data(), static_cast<int>(fr.size()), ats, 0);
      } else {
        const auto& au = s.video[vi++ % nv];
        pushed += au.data.size();
        mediaRecorder_writeEncodecVideo(h, au.data.data(), static_cast<int>(au.data.size()), vts, au.key ? 16 : 0);
      }
      // Samples memory once per second of media (every 25 video packets) after the pause.
      if (vi > 50 && vi % 25 == 0) peak = std::max(peak, rssKiB());
    }
    mediaRecorder_stop(h, 1, 1);
    // Resumed each run so the shared server reads again for anything pushed to it later.
    rig().nginx.resume();
    mediaRecorder_release(h);
    growth = peak - before;
  }
  state.counters["rss_growth_MiB"] = static_cast<double>(growth) / 1024.0;
  state.counters["list_bound_MiB"] = bound / (1024.0 * 1024.0);
  state.counters["pushed_MiB"] = static_cast<double>(pushed) / (1024.0 * 1024.0);
}

}  // namespace

// Real time is used because the work also runs in the writer's threads, child processes and the
// server.
BENCHMARK(BM_WriterToMp4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_CliToMp4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_WriterToNginx)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_CliToNginx)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_StalledPushMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
