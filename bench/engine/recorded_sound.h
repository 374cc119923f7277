#pragma once
// The sound of a recording (FLV or MP4) as ffprobe and ffmpeg read it: its audio packets' stamps,
// the holes among them, and the microphone's beeps, each timed by its own packet's stamp. The
// engine bench and the engine's tests read recordings alike.

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "bench/engine/beep_timing.h"
#include "tests/support/nginx/nginx_rtmp.h"

namespace zvbench {

// The stamps (seconds) of a recording's audio packets, in order.
inline std::vector<double> audioStamps(const std::string& path) {
  auto probe = zvtest::runCommand({"ffprobe", "-v", "error", "-select_streams", "a", "-show_entries", "packet=pts_time",
                                   "-of", "csv=p=0", path},
                                  60);
  std::vector<double> pts;
  std::istringstream lines(probe.out);
  for (std::string l; std::getline(lines, l);)
    if (!l.empty()) pts.push_back(std::atof(l.c_str()));
  return pts;
}

struct RecordedSound {
  AudioPackets packets;
  std::vector<Beep> beeps;
};

// The packets and the beeps of a recording's sound, decoded to mono.
inline RecordedSound recordedSound(const std::string& path, int sampleRate) {
  RecordedSound s;
  const std::vector<double> pts = audioStamps(path);
  s.packets = audioPackets(pts, sampleRate);
  auto pcm = zvtest::runCommand({"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-map", "0:a", "-ac", "1", "-f",
                                 "s16le", "-"},
                                120);
  s.beeps = findBeeps(reinterpret_cast<const int16_t*>(pcm.out.data()), pcm.out.size() / 2, pts, sampleRate);
  return s;
}

}  // namespace zvbench
