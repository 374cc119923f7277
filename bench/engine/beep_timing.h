#pragma once
// The microphone's beeps as a stream carries them, timed by the stamps of the packets they came
// in: a hole in the packets (sound never sent) moves no beep after it, and is counted apart.
// Header only: the engine bench and its test share it.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace zvbench {

struct Beep {
  double pts = 0;      // seconds, onset (the stream's clock)
  double seconds = 0;  // how long it lasted
};

// The packets of one audio stream, by their stamps (seconds): the holes among them.
struct AudioPackets {
  int packets = 0;
  int gaps = 0;             // consecutive packets further apart than one and a half packets
  double longestGapMs = 0;  // the longest step between two packets (0: fewer than two)
  double missingMs = 0;     // the sound the holes lack
};

inline AudioPackets audioPackets(const std::vector<double>& pts, int sampleRate, int samplesPerPacket = 1024) {
  AudioPackets a;
  a.packets = static_cast<int>(pts.size());
  const double packetMs = 1000.0 * samplesPerPacket / sampleRate;
  for (size_t i = 1; i < pts.size(); ++i) {
    const double stepMs = (pts[i] - pts[i - 1]) * 1000.0;
    a.longestGapMs = std::max(a.longestGapMs, stepMs);
    if (stepMs > 1.5 * packetMs) {
      ++a.gaps;
      a.missingMs += stepMs - packetMs;
    }
  }
  return a;
}

// The beeps in mono 16-bit PCM decoded from packets of `samplesPerPacket` samples stamped `pts`
// (seconds), in order. A beep runs from the first sample well above the quiet tone (loud: of
// full scale) after a twentieth of a second of quiet, to the last loud one before the next
// quiet stretch; each sample is timed by its own packet's stamp. A beep cut by a hole in the
// packets or by the end of the stream has no length to read and is left out, and so is one
// heard right after a hole or at the stream's first sample (its start may be before them).
inline std::vector<Beep> findBeeps(const int16_t* pcm, size_t samples, const std::vector<double>& pts, int sampleRate,
                                   int samplesPerPacket = 1024, double loud = 0.3) {
  std::vector<Beep> beeps;
  if (pts.empty() || sampleRate <= 0 || samplesPerPacket <= 0) return beeps;
  samples = std::min(samples, pts.size() * size_t(samplesPerPacket));
  auto timeOf = [&](size_t i) {
    return pts[i / size_t(samplesPerPacket)] + double(i % size_t(samplesPerPacket)) / sampleRate;
  };
  const int threshold = static_cast<int>(loud * 32768), quietRun = sampleRate / 20;
  const double holeSeconds = 1.5 * samplesPerPacket / sampleRate;
  int quiet = 0;
  size_t onset = 0, last = 0;
  bool inBeep = false;
  for (size_t i = 0; i < samples; ++i) {
    const size_t packet = i / size_t(samplesPerPacket);
    if (packet > 0 && i % size_t(samplesPerPacket) == 0 && pts[packet] - pts[packet - 1] > holeSeconds) {
      inBeep = false;
      quiet = 0;
    }
    if (std::abs(int(pcm[i])) < threshold) {
      if (++quiet == quietRun && inBeep) {
        beeps.push_back({timeOf(onset), timeOf(last) - timeOf(onset) + 1.0 / sampleRate});
        inBeep = false;
      }
      continue;
    }
    if (!inBeep && quiet < quietRun) {
      quiet = 0;  // no quiet stretch before it since a hole: not a beep's start
      continue;
    }
    if (!inBeep) {
      onset = i;
      inBeep = true;
    }
    last = i;
    quiet = 0;
  }
  return beeps;
}

// Each beep's offset (ms; positive: heard late) from when it was recorded. The beep of second k
// of the microphone's schedule lasts (1 + k % cycle) x beepMs, so its length says which second
// it is; `micStartMs` is the schedule's start and `shiftMs` the stream's clock less the
// schedule's, both in ms. A beep of no such length (cut short) is left out.
inline std::vector<double> beepOffsets(const std::vector<Beep>& beeps, double micStartMs, double shiftMs, int beepMs,
                                       int cycle) {
  std::vector<double> offsets;
  for (const Beep& beep : beeps) {
    const long lengths = std::lround(beep.seconds * 1000.0 / beepMs);
    if (lengths < 1 || lengths > cycle) continue;
    const double graphMs = beep.pts * 1000.0 - shiftMs;
    // The second whose beep has this length, nearest to where the beep sits.
    const double approx = (graphMs - micStartMs) / 1000.0;
    const long residue = lengths - 1;
    long second = std::lround((approx - residue) / cycle) * cycle + residue;
    if (second < 0) second += cycle;
    offsets.push_back(graphMs - (micStartMs + 1000.0 * second));
  }
  return offsets;
}

}  // namespace zvbench
