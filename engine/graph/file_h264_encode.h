#pragma once
// H.264 encoding for systems below 8.0: frames are written by a movie-file writer into a
// QuickTime file in a private temporary folder, and the coded samples are read back from the file
// as it grows. Two files alternate; the parameter sets come from the avcC record of a finished
// file. Writer turnover (finishing, removing and creating files) runs on a job queue, off the
// camera thread.
//
// Delivered like the other encoder: Annex B, the SPS and PPS alone (4-byte prefix 00 00 00 01)
// before every IDR picture, one picture per buffer. Each picture carries the metadata of the
// frame being submitted when it is read back, not of the frame it encodes.

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/graph/buffer.h"
#include "engine/graph/interfaces.h"
#include "engine/graph/job_queue.h"
#include "engine/graph/output_slot.h"

namespace avgraph::iOS {

class MovieFileWriter;

class H264Encode : public IEncoder {
 public:
  static constexpr uint64_t kFirstSampleOffset = 36;

  // tempDir empty: "tmp" in the application's data folder, else a folder of the encoder's own
  // made fresh under the system's temporary folder (removed with it). A folder that is not this
  // user's alone is never used: the encoder then gives no pictures.
  H264Encode(int width, int height, int fps, int bitrate, std::string tempDir = {});
  ~H264Encode() override;

  void setOutput(std::shared_ptr<IOutput> output) override { output_.set(output); }
  void deliverBuffer(const uint8_t* data, size_t size, const IMetadata& metadata) override;
  void setBitrate(int bitrate) override;
  int bitrate() const override;

  // Readings for tests.
  bool parameterSetsKnown() const;
  int currentSlot() const;
  uint32_t frameCount() const;
  std::string filePath(int slot) const { return paths_[slot & 1]; }
  // Waits until the turnover jobs queued so far have run (bounded).
  bool waitForTurnover(int timeoutMs = 5000);

  // Parses an avcC record out of a finished file's bytes after its first three top-level boxes.
  // False (and nothing set) when the record is absent or any length runs past the bytes read.
  static bool parseParameterSets(const std::vector<uint8_t>& movie, std::vector<uint8_t>* sps,
                                 std::vector<uint8_t>* pps);
  // Whether a slice unit (NAL header first) begins a new picture (first_mb_in_slice == 0).
  static bool startsNewPicture(const uint8_t* unit, size_t size);

 private:
  bool setupWriter(int slot);     // on any thread; installs under the slot lock
  void teardownWriter(int slot);  // takes the writer out under the lock, closes it outside
  void swapWriters(bool force);
  void switchSlots(bool finish);
  void readParameterSets(const std::string& path);
  void readBack(const std::string& path);
  void flushPicture(const IMetadata& metadata);
  std::shared_ptr<MovieFileWriter> makeWriter(int slot) const;

  const int width_;
  const int height_;
  const int fps_;
  std::string paths_[2];
  std::string ownTempDir_;  // made with mkdtemp for this encoder, removed with it

  // Slots, bitrate and parameter sets: touched by the camera thread, the job queue and the
  // finish handler, always under this lock.
  mutable std::mutex mutex_;
  std::shared_ptr<MovieFileWriter> writers_[2];
  int bitrate_;
  Buffer sps_;
  Buffer pps_;

  // Camera thread only.
  int currentSlot_ = 0;
  uint32_t frameCount_ = 0;
  uint64_t readPosition_ = kFirstSampleOffset;
  std::deque<std::vector<uint8_t>> pictureQueue_;

  OutputSlot<IOutput> output_;
  std::unique_ptr<JobQueue> jobs_;
};

}  // namespace avgraph::iOS
