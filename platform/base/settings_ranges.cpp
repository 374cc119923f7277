// The one table of bounds for number settings. Every interval, time-out, back-off, size and
// count the system reads has a line here; Settings::integer and Settings::number apply it on top
// of the bounds a caller asks for, so a value outside it is logged and the caller's default used.
// The bounds are what still makes sense to run with, not what is recommended.

#include "platform/base/settings.h"

namespace platform {

namespace {
constexpr double kKiB = 1024.0, kMiB = kKiB * 1024, kGiB = kMiB * 1024, kTiB = kGiB * 1024;
constexpr double kDay = 86400.0;
constexpr double kInt32Max = 2147483647.0;
}  // namespace

// Never destroyed, like the settings themselves: a worker the process does not join (the stores'
// writer finishing its last write) reads a bound while the process's static objects go.
const std::vector<SettingRange>& Settings::ranges() {
  static const auto* table = new std::vector<SettingRange>{
      {"app.quit_recordings_wait_seconds", 0, 600},
      {"app.quit_timeout_seconds", 1, 600},

      {"api.timeout_seconds", 1, 600},
      {"api.request_timeout_seconds", 1, 3600},
      {"api.click_queue_limit", 1, 100000},
      {"api.max_answer_bytes", 64 * kKiB, 32 * kMiB},
      {"api.click_upload_interval_seconds", 1, kDay},
      {"api.rtmp_605_max_attempts", 1, 100},
      {"api.reachability_poll_seconds", 0.1, 3600},

      {"danmaku.connect_timeout_ms", 1, 600000},
      {"danmaku.keepalive_interval_seconds", 0.1, kDay},
      {"danmaku.send_timeout_ms", 1, 600000},
      {"danmaku.max_frame_bytes", 7, kInt32Max - 1},
      {"danmaku.queue_limit", 1, 100000},
      {"danmaku.broadcast_queue_limit", 1, 100000},
      {"danmaku.relogin_backoff_seconds", 0.1, 3600},
      {"danmaku.relogin_backoff_max_seconds", 0.1, kDay},
      {"danmaku.queue_wait_seconds", 0.1, 3600},
      {"danmaku.system_broadcast_queue_limit", 1, 100000},

      {"services.movie_open_timeout_seconds", 0.1, 600},
      {"web.load_timeout_seconds", 0.1, 3600},
      {"share.completion_timeout_seconds", 1, 3600},
      {"input.json_max_depth", 1, 1000},
      {"gifts.effect_frames_timeout_seconds", 0.1, 600},
      {"gifts.effect_queue_limit", 1, 100000},

      // Texts strangers wrote, in characters, and the emoticon pictures of one line.
      {"received_text.chat_max_chars", 1, 10000},
      {"received_text.name_max_chars", 1, 1000},
      {"received_text.gift_name_max_chars", 1, 1000},
      {"received_text.broadcast_max_chars", 1, 10000},
      {"received_text.emoticons_per_line", 0, 1000},

      {"ui.screen_width", 160, 8192},
      {"ui.screen_height", 160, 8192},
      {"ui.screen_scale", 1, 4},
      {"ui.transition_seconds", 0, 10},
      {"ui.remote_images.retry_backoff_seconds", 0, kDay},
      {"ui.remote_images.max_bytes", 1, kGiB},
      {"ui.remote_images.max_pixels", 1, 256 * kMiB},
      {"ui.remote_images.timeout_seconds", 0.1, 600},
      {"ui.remote_images.memory_bytes", 0, 16 * kGiB},
      {"ui.remote_images.disk_bytes", 0, 1024 * kGiB},

      {"media.synthetic_microphone.buffer_frames", 16, 65536},
      {"media.synthetic_microphone.tone_hz", 1, 20000},
      {"media.synthetic_microphone.beep_hz", 1, 20000},
      {"media.synthetic_microphone.beep_ms", 1, 10000},
      {"media.synthetic_microphone.rate_skew_ppm", -100000, 100000},
      {"media.synthetic_microphone.beep_cycle", 1, 16},
      // A planted stall: where the schedule stops (-1: never) and for how long.
      {"media.synthetic_microphone.stall_at_ms", -1, kDay * 1000},
      {"media.synthetic_microphone.stall_ms", 0, 60000},
      {"media.audio_session.input_gain", 0, 1},

      {"recorder.config_wait_ms", 1, 600000},
      {"recorder.io_timeout_ms", 100, 600000},
      {"recorder.write_timeout_ms", 100, 600000},
      {"recorder.stall_seconds", 0.5, 600},
      {"recorder.send_buffer_seconds", 0.1, 60},
      {"recorder.max_interleave_ms", 1, 60000},
      {"recorder.split_duration_ms", 1000, 7 * kDay * 1000},
      // Up to more than a disk of today keeps free (a test's disk that is always nearly full);
      // a larger reserve is a slip that would stop every recording at once.
      {"recorder.min_free_bytes", 0, 16 * kTiB},
      {"engine.end_session_timeout_ms", 1, 600000},

      {"sim.danmaku.main_port", 0, 65535},
      {"sim.danmaku.group_port", 0, 65535},
      {"sim.danmaku.env_flag", 0, 1},
      {"sim.danmaku.userid", 0, kInt32Max},
      {"sim.danmaku.roomgroup", 0, kInt32Max},
      {"sim.danmaku.pg", 0, kInt32Max},
      {"sim.danmaku.group_id", 0, kInt32Max},
      {"sim.danmaku.audience_count", 0, kInt32Max},
      {"sim.api.http_port", 0, 65535},
      {"sim.api.sign_mode", 0, 3},
      {"sim.api.time_tolerance_seconds", 0, 365 * kDay},
      {"sim.api.request_log_limit", 1, 10000000},
      {"sim.api.max_body_bytes", kKiB, kGiB},
  };
  return *table;
}

const SettingRange* Settings::rangeOf(std::string_view path) {
  for (const auto& range : ranges())
    if (range.key == path) return &range;
  return nullptr;
}

}  // namespace platform
