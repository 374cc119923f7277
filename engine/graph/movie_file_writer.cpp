/*
 * Writes H.264 frames to a QuickTime file as they are compressed. create builds the compression
 * session, takes the SPS and PPS to form the avcC record, opens the muxer and file and writes the
 * header. append hands each picture to the session. The session's callback, writeSample, muxes
 * each sample under mutex_ and flushes it. finish or cancel invalidates the session before closing
 * the muxer, which writeSample needs, because the callback holds a raw pointer to the writer.
 */
#include "engine/graph/movie_file_writer.h"

#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "engine/graph/fresh_output_file.h"
#include "platform/base/log.h"

namespace avgraph::iOS {

using platform::media::H264CompressionSession;
using platform::media::H264SessionConfig;

namespace {
// The avcC record (ISO/IEC 14496-15) of one SPS and one PPS.
std::vector<uint8_t> avcConfigurationRecord(const std::vector<uint8_t>& sps, const std::vector<uint8_t>& pps) {
  // Version 1, then profile, compatibility and level copied from SPS bytes 1 to 3. 0xFF sets
  // 4-byte NAL lengths, 0xE1 says one SPS, and each parameter set follows its big-endian 16-bit
  // length (a 25-byte SPS gives 0x00 0x19). Needs at least 4 SPS bytes, checked by the caller.
  std::vector<uint8_t> r{1, sps[1], sps[2], sps[3], 0xFF, 0xE1,
                         static_cast<uint8_t>(sps.size() >> 8), static_cast<uint8_t>(sps.size())};
  r.insert(r.end(), sps.begin(), sps.end());
  r.push_back(1);
  r.push_back(static_cast<uint8_t>(pps.size() >> 8));
  r.push_back(static_cast<uint8_t>(pps.size()));
  r.insert(r.end(), pps.begin(), pps.end());
  return r;
}
}  // namespace

std::shared_ptr<MovieFileWriter> MovieFileWriter::create(const std::string& path, int width, int height,
                                                         int fps, int bitrate) {
  std::shared_ptr<MovieFileWriter> w(new MovieFileWriter());
  w->path_ = path;
  // A zero or negative frame rate falls back to 25.
  w->fps_ = fps > 0 ? fps : 25;
  MovieFileWriter* raw = w.get();
  // The writer's own compression settings: average bitrate, key frame every 50, Baseline with
  // the level chosen by the encoder, no reordering (CABAC is asked for, Baseline has none).
  H264SessionConfig c;
  c.width = width;
  c.height = height;
  c.expectedFrameRate = w->fps_;
  c.averageBitRate = bitrate;
  c.maxKeyFrameInterval = 50;
  c.profile = platform::media::H264Profile::Baseline;
  c.level = 0;
  c.entropy = platform::media::H264EntropyMode::CABAC;
  // The callback runs on the session's thread; the session is invalidated before the writer
  // goes away, so the raw pointer never outlives it.
  w->session_ = H264CompressionSession::create(width, height, [raw](int status, platform::media::SampleBufferRef s) {
    raw->writeSample(status, std::move(s));
  });
  // A failing return destroys w, and its destructor invalidates any session already made.
  if (!w->session_ || w->session_->applyConfig(c) != 0 || w->session_->prepareToEncodeFrames() != 0) return nullptr;
  const auto sps = w->session_->sequenceParameterSet();
  const auto pps = w->session_->pictureParameterSet();
  if (sps.size() < 4 || pps.empty()) return nullptr;

  AVFormatContext* oc = nullptr;
  if (avformat_alloc_output_context2(&oc, nullptr, "mov", path.c_str()) < 0 || !oc) return nullptr;
  // Declared after w, so on an early return the lock is released before w is destroyed; the
  // destructor then frees oc_.
  std::lock_guard<std::mutex> l(w->mutex_);
  w->oc_ = oc;
  oc->flags |= AVFMT_FLAG_FLUSH_PACKETS | AVFMT_FLAG_BITEXACT;
  AVStream* st = avformat_new_stream(oc, nullptr);
  if (!st) return nullptr;
  // One tick per frame: frame index n is timestamp n.
  st->time_base = AVRational{1, w->fps_};
  st->avg_frame_rate = AVRational{w->fps_, 1};
  st->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
  st->codecpar->codec_id = AV_CODEC_ID_H264;
  st->codecpar->width = width;
  st->codecpar->height = height;
  const auto record = avcConfigurationRecord(sps, pps);
  // FFmpeg reads extradata with trailing padding, so the block is allocated larger and
  // zero-filled.
  st->codecpar->extradata = static_cast<uint8_t*>(av_mallocz(record.size() + AV_INPUT_BUFFER_PADDING_SIZE));
  if (!st->codecpar->extradata) return nullptr;
  std::copy(record.begin(), record.end(), st->codecpar->extradata);
  st->codecpar->extradata_size = static_cast<int>(record.size());
  // Created fresh: nothing that stands at the name (another user's link) is opened.
  if (std::string why; openFreshOutput(oc, path, 0600, &why) < 0) {
    platform::logf("[MovieFileWriter] %s", why.c_str());
    return nullptr;
  }
  // Flushing the header lets a reader see the file from the start.
  if (avformat_write_header(oc, nullptr) < 0) return nullptr;
  avio_flush(oc->pb);
  w->headerWritten_ = true;
  return w;
}

MovieFileWriter::~MovieFileWriter() {
  if (session_) session_->invalidate();
  std::lock_guard<std::mutex> l(mutex_);
  closeLocked(false);
}

MovieFileWriter::Status MovieFileWriter::status() {
  std::lock_guard<std::mutex> l(mutex_);
  return status_;
}

bool MovieFileWriter::append(const platform::media::PixelBufferRef& picture, int64_t frameIndex) {
  {
    std::lock_guard<std::mutex> l(mutex_);
    // Only the status check is under the lock; encodeFrame runs outside it because the session's
    // callback takes the same mutex.
    if (status_ != Status::Writing) return false;
  }
  // At 30 fps, frame index 60 is presented at 2 s with a duration of 1/30 s.
  return session_->encodeFrame(picture, platform::media::MediaTime::make(frameIndex, fps_),
                               platform::media::MediaTime::make(1, fps_)) == H264CompressionSession::kOk;
}

void MovieFileWriter::writeSample(int status, platform::media::SampleBufferRef sample) {
  // Failed or empty samples are dropped without changing the status.
  if (status != H264CompressionSession::kOk || !sample || !sample->data()) return;
  std::lock_guard<std::mutex> l(mutex_);
  if (status_ != Status::Writing || !oc_) return;
  AVPacket* pkt = av_packet_alloc();
  if (!pkt) return;
  pkt->data = sample->data();
  pkt->size = static_cast<int>(sample->size());
  const auto t = sample->presentationTime().convertScale(fps_);
  // The time is first scaled to fps, so 2 s at 25 fps is 50. It is then rescaled to the stream's
  // time base, which the muxer may have changed when writing the header. pts equals dts because
  // the stream has no reordering.
  pkt->pts = pkt->dts = av_rescale_q(t.value, AVRational{1, fps_}, oc_->streams[0]->time_base);
  pkt->duration = av_rescale_q(1, AVRational{1, fps_}, oc_->streams[0]->time_base);
  pkt->stream_index = 0;
  // Samples that depend on no others are marked as key frames.
  if (!sample->dependsOnOthers()) pkt->flags |= AV_PKT_FLAG_KEY;
  if (av_write_frame(oc_, pkt) < 0) {
    // After one failed write the writer stays Failed: later samples are ignored and append returns
    // false.
    status_ = Status::Failed;
  } else {
    avio_flush(oc_->pb);
  }
  av_packet_free(&pkt);
}

bool MovieFileWriter::finish() {
  // Pending frames are completed before the session is invalidated so their samples still reach
  // the file. The mutex is taken only afterwards because writeSample needs it.
  session_->completeFrames();
  session_->invalidate();
  std::lock_guard<std::mutex> l(mutex_);
  if (status_ != Status::Writing) {
    // A writer that failed or was cancelled is closed without the movie box and reports false.
    closeLocked(false);
    return false;
  }
  closeLocked(true);
  status_ = Status::Completed;
  return true;
}

void MovieFileWriter::cancel() {
  session_->invalidate();
  std::lock_guard<std::mutex> l(mutex_);
  closeLocked(false);
  // A Failed or Completed status is kept; only a writer still writing becomes Cancelled.
  if (status_ == Status::Writing) status_ = Status::Cancelled;
}

void MovieFileWriter::closeLocked(bool trailer) {
  if (!oc_) return;
  // The trailer, which holds the movie box, is written only when finishing after a header was
  // written.
  if (trailer && headerWritten_) av_write_trailer(oc_);
  closeOutputFile(&oc_->pb);
  avformat_free_context(oc_);
  oc_ = nullptr;
}

}  // namespace avgraph::iOS
