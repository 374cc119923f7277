#pragma once
// The sound of a recording (FLV or MP4) as ffprobe and ffmpeg read it: its audio packets' stamps,
// the holes among them, and the microphone's beeps, each timed by its own packet's stamp. The
// engine bench and the engine's tests read recordings alike.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/engine/beep_timing.h"
#include "bench/engine/median.h"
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

// An audio packet of a recording: its stamp (seconds) and a digest of its bytes.
struct HashedPacket {
  double pts = 0;
  std::string hash;
};

inline std::vector<HashedPacket> hashedAudioPackets(const std::string& path) {
  auto probe = zvtest::runCommand({"ffprobe", "-v", "error", "-select_streams", "a", "-show_entries",
                                   "packet=pts_time,data_hash", "-show_data_hash", "CRC32", "-of", "compact=p=0", path},
                                  60);
  // A packet with side data has it on lines of its own, its digest after them.
  std::vector<HashedPacket> packets;
  std::istringstream lines(probe.out);
  for (std::string l; std::getline(lines, l);) {
    if (const size_t at = l.find("pts_time="); at != std::string::npos)
      packets.push_back({std::atof(l.c_str() + at + 9), {}});
    if (const size_t at = l.find("data_hash="); at != std::string::npos && !packets.empty())
      packets.back().hash = l.substr(at + 10, l.find('|', at) - (at + 10));
  }
  return packets;
}

// Where a recording places its sound against another recording of the same push: the frames
// both hold, found by their bytes (a frame whose bytes another frame of either recording repeats,
// digital silence, is left out), each one's stamp less the reference's, less the median of those
// differences (the recordings' clocks start apart). Its largest value is how far the recording
// places any frame from where the reference does; its holes are then the reference's.
struct PlacementAgainst {
  int matched = 0;           // frames found once in each
  double shiftMs = NAN;      // the median difference of the stamps
  double worstMs = NAN;      // the largest departure from it (absolute)
  double worstAtSeconds = NAN;  // where, on the reference's clock
};

inline PlacementAgainst placementAgainst(const std::vector<HashedPacket>& reference,
                                         const std::vector<HashedPacket>& recording) {
  std::map<std::string, std::pair<int, size_t>> inReference;  // count, index
  for (size_t i = 0; i < reference.size(); ++i) {
    auto& e = inReference[reference[i].hash];
    ++e.first;
    e.second = i;
  }
  std::map<std::string, int> inRecording;
  for (const auto& p : recording) ++inRecording[p.hash];
  std::vector<std::pair<double, double>> pairs;  // reference stamp, difference (ms)
  for (const auto& p : recording) {
    auto it = inReference.find(p.hash);
    if (p.hash.empty() || it == inReference.end() || it->second.first != 1 || inRecording[p.hash] != 1) continue;
    const double ref = reference[it->second.second].pts;
    pairs.push_back({ref, (p.pts - ref) * 1000.0});
  }
  PlacementAgainst a;
  a.matched = static_cast<int>(pairs.size());
  if (pairs.empty()) return a;
  std::vector<double> differences;
  for (const auto& [ref, d] : pairs) differences.push_back(d);
  a.shiftMs = median(differences);
  a.worstMs = 0;
  for (const auto& [ref, d] : pairs)
    if (std::fabs(d - a.shiftMs) > a.worstMs) {
      a.worstMs = std::fabs(d - a.shiftMs);
      a.worstAtSeconds = ref;
    }
  return a;
}

inline std::vector<double> stampsOf(const std::vector<HashedPacket>& packets) {
  std::vector<double> pts;
  for (const auto& p : packets) pts.push_back(p.pts);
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
