#pragma once
// A QuickTime movie file fed with pixel buffers: each frame is compressed (H.264, on the
// compression session's thread) and its sample appended to the file's media data at once,
// flushed per sample, so a reader sees the file grow. Finishing writes the movie box (with the
// avcC record) at the end.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/media/h264_compression_session.h"

struct AVFormatContext;

namespace avgraph::iOS {

class MovieFileWriter {
 public:
  enum class Status { Writing, Completed, Failed, Cancelled };

  // Null when the file or the encoder cannot be set up (the slot then stays empty).
  static std::shared_ptr<MovieFileWriter> create(const std::string& path, int width, int height,
                                                 int fps, int bitrate);
  ~MovieFileWriter();

  Status status();
  // Appends a frame at frameIndex / fps. False when the writer cannot take it now.
  bool append(const platform::media::PixelBufferRef& picture, int64_t frameIndex);
  // Completes pending frames, writes the movie box and closes the file (bounded wait).
  bool finish();
  // Abandons the file as it is.
  void cancel();

  MovieFileWriter(const MovieFileWriter&) = delete;
  MovieFileWriter& operator=(const MovieFileWriter&) = delete;

 private:
  MovieFileWriter() = default;
  void writeSample(int status, platform::media::SampleBufferRef sample);
  void closeLocked(bool trailer);

  std::string path_;
  int fps_ = 25;
  std::mutex mutex_;  // the muxer and the status
  Status status_ = Status::Writing;
  AVFormatContext* oc_ = nullptr;
  bool headerWritten_ = false;
  std::unique_ptr<platform::media::H264CompressionSession> session_;
};

}  // namespace avgraph::iOS
