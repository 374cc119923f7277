/*
 * Turns camera frames into Annex B H.264 by way of two alternating movie files. Each frame is
 * appended to the current slot's writer. The bytes that file gained since the last read are split
 * at their 4-byte lengths, and slice units are queued until the next frame flushes one whole
 * picture downstream. swapWriters counts frames and, through switchSlots, flips the slot and
 * queues a job that rebuilds the other slot's writer: it either cancels that writer or, while the
 * parameter sets are still unknown, finishes it so readParameterSets can pull them from its avcC
 * record. mutex_ guards what jobs share with the camera thread; the read position, frame count and
 * picture queue stay on the camera thread.
 */
#include "engine/graph/file_h264_encode.h"

#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "engine/graph/movie_file_writer.h"
#include "platform/base/log.h"
#include "platform/store/directories.h"
#include "platform/store/file_writer.h"

namespace avgraph::iOS {

namespace {

// The encoder's files lie only in a folder that is this user's alone: "tmp" in the data folder,
// else (no data folder can be used) a fresh folder of the encoder's own made with mkdtemp. A
// folder the caller names is held to the same rule. Empty when none can be used.
std::string privateTempDir(const std::string& given, bool* made) {
  *made = false;
  std::string why;
  // A folder the caller names gets no fallback: if it cannot be made private, the encoder has no
  // files at all.
  if (!given.empty()) {
    if (platform::store::makePrivateFolder(given, &why)) return given;
    platform::logLevelf(platform::LogLevel::Error, "[H264Encode] no encoder files: %s", why.c_str());
    return {};
  }
  if (const std::string data = platform::AppDirectories::data(&why); !data.empty()) {
    const std::string dir = data + "/tmp";
    if (platform::store::makePrivateFolder(dir, &why)) return dir;
  }
  std::error_code ec;
  // mkdtemp replaces the six X's in place, so on success pattern itself is the new folder's path,
  // and *made marks it for removal by the destructor.
  std::string pattern = (std::filesystem::temp_directory_path(ec) / "zvlive-encoder-XXXXXX").string();
  if (!ec && ::mkdtemp(pattern.data())) {
    *made = true;
    return pattern;
  }
  platform::logLevelf(platform::LogLevel::Error, "[H264Encode] no folder for the encoder's files: %s", why.c_str());
  return {};
}

// Big-endian 32-bit read: bytes 00 00 01 2C give 300.
uint32_t be32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// Bit reader over big-endian 32-bit words, for the first syntax elements of a slice header.
struct BitStream {
  const uint32_t* words;
  size_t count;
  size_t index = 0;
  uint32_t current = 0;
  int bitsLeft = 32;

  // Bits past the last word read as zero, and exhausted() turns true once the reader has stepped
  // past that word.
  BitStream(const uint32_t* w, size_t n) : words(w), count(n) { current = n ? w[0] : 0; }
  uint32_t readBit() {
    if (bitsLeft == 0) {
      ++index;
      current = index < count ? words[index] : 0;
      bitsLeft = 32;
    }
    --bitsLeft;
    return (current >> bitsLeft) & 1u;
  }
  bool exhausted() const { return index >= count; }
  // Unsigned Exp-Golomb; ~0u when the bits run out first.
  uint32_t readUE() {
    // Counts the leading zeros, then reads that many bits after the marker 1: bits 1 give 0, bits
    // 010 give 1, bits 00111 give 6; more than 31 zeros cannot fit and also yields ~0u.
    int zeros = 0;
    while (readBit() == 0) {
      if (exhausted() || ++zeros > 31) return ~0u;
    }
    uint32_t value = 1;
    for (int i = 0; i < zeros; ++i) value = (value << 1) | readBit();
    return value - 1;
  }
};

}  // namespace

H264Encode::H264Encode(int width, int height, int fps, int bitrate, std::string tempDir)
    : width_(width), height_(height), fps_(fps > 0 ? fps : 25), bitrate_(bitrate) {
  // With no usable folder both paths stay empty, so makeWriter returns null and deliverBuffer only
  // keeps forcing turnovers; the second writer is built only if the first one was.
  bool made = false;
  tempDir = privateTempDir(tempDir, &made);
  if (made) ownTempDir_ = tempDir;
  if (!tempDir.empty()) {
    paths_[0] = (std::filesystem::path(tempDir) / "tmp1.mov").string();
    paths_[1] = (std::filesystem::path(tempDir) / "tmp2.mov").string();
  }
  if (setupWriter(0)) setupWriter(1);
  jobs_ = std::make_unique<JobQueue>();
}

H264Encode::~H264Encode() {
  // A running turnover job finishes; queued ones are dropped. Then the writers go.
  jobs_.reset();
  {
    // Writers are dropped only after the job queue, whose jobs capture this and would otherwise
    // rebuild them.
    std::lock_guard<std::mutex> l(mutex_);
    writers_[0].reset();
    writers_[1].reset();
  }
  // A folder made for this encoder alone goes with it.
  if (!ownTempDir_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(ownTempDir_, ec);
  }
}

std::shared_ptr<MovieFileWriter> H264Encode::makeWriter(int slot) const {
  int bitrate;
  {
    std::lock_guard<std::mutex> l(mutex_);
    bitrate = bitrate_;
  }
  // No path means no usable folder, so no writer.
  if (paths_[slot].empty()) return nullptr;
  // The file of the slot's last turn goes (the name, not what a link there points at); the new
  // one is created fresh.
  std::error_code ec;
  std::filesystem::remove(paths_[slot], ec);
  return MovieFileWriter::create(paths_[slot], width_, height_, fps_, bitrate);
}

bool H264Encode::setupWriter(int slot) {
  // The writer is created outside the lock; the lock is taken only to install it, and a null
  // result still replaces the slot's writer.
  auto writer = makeWriter(slot);
  std::lock_guard<std::mutex> l(mutex_);
  writers_[slot] = writer;
  return writer != nullptr;
}

void H264Encode::teardownWriter(int slot) {
  std::shared_ptr<MovieFileWriter> writer;
  {
    std::lock_guard<std::mutex> l(mutex_);
    writer.swap(writers_[slot]);
  }
  if (writer) writer->cancel();
}

void H264Encode::deliverBuffer(const uint8_t* data, size_t size, const IMetadata& metadata) {
  auto picture = pixelBufferFromDelivery(data, size);
  if (!picture) return;
  // Per frame: deliver the picture read back after the previous frame, append this frame, read
  // what the file gained, then count the frame toward a turnover.
  flushPicture(metadata);
  std::shared_ptr<MovieFileWriter> writer;
  {
    std::lock_guard<std::mutex> l(mutex_);
    writer = writers_[currentSlot_];
  }
  // A missing or stopped writer loses this frame and forces the slots to turn, which rebuilds that
  // writer in a job.
  if (!writer || writer->status() != MovieFileWriter::Status::Writing) {
    swapWriters(true);
    return;
  }
  // The writer's encoder holds the picture until it has read it; a refusal drops the frame.
  if (!writer->append(picture, frameCount_)) return;
  readBack(paths_[currentSlot_]);
  swapWriters(false);
}

void H264Encode::readBack(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || static_cast<uint64_t>(st.st_size) <= readPosition_) return;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return;
  // Reads from readPosition_ to the end of the file as it stands now.
  const size_t wanted = static_cast<size_t>(st.st_size - readPosition_);
  std::vector<uint8_t> bytes(wanted);
  size_t got = 0;
  if (std::fseek(f, static_cast<long>(readPosition_), SEEK_SET) == 0) got = std::fread(bytes.data(), 1, wanted, f);
  std::fclose(f);
  bytes.resize(got);

  bool known;
  {
    std::lock_guard<std::mutex> l(mutex_);
    known = sps_.size() > 0 && pps_.size() > 0;
  }
  // Units found before the parameter sets are known, or while no output is set, are still stepped
  // over and consumed but not queued, so the first picture delivered can follow an SPS and PPS.
  const bool queue = known && output_.lock() != nullptr;
  size_t offset = 0;
  // Each unit is a 4-byte big-endian length followed by its bytes. With 00 00 00 05 and five
  // bytes, then 00 00 00 09 and only three bytes, the first unit is taken, the second stops the
  // loop, and readPosition_ grows by 9.
  while (offset + 4 <= bytes.size()) {
    const size_t length = be32(&bytes[offset]);
    if (length > bytes.size() - offset - 4) break;  // incomplete: left for the next read-back
    if (length > 0 && queue) {
      const int type = bytes[offset + 4] & 0x1F;
      // Only NAL types 0 to 5 are queued, each behind a start code; other types read back from the
      // file are dropped.
      if (type <= 5) {
        std::vector<uint8_t> unit{0, 0, 0, 1};
        unit.insert(unit.end(), bytes.begin() + offset + 4, bytes.begin() + offset + 4 + length);
        pictureQueue_.push_back(std::move(unit));
      }
    }
    offset += 4 + length;
  }
  readPosition_ += offset;
}

bool H264Encode::startsNewPicture(const uint8_t* unit, size_t size) {
  if (!unit || size == 0) return true;
  const int type = unit[0] & 0x1F;
  // Types above 5 always count as a boundary.
  if (type > 5) return true;
  // Up to 16 bytes after the NAL header go into zero-filled words, so a short unit reads zeros
  // past its end.
  uint8_t header[16] = {};
  std::memcpy(header, unit + 1, std::min<size_t>(16, size - 1));
  uint32_t words[4];
  for (int i = 0; i < 4; ++i) words[i] = be32(header + 4 * i);
  BitStream bs(words, 4);
  return bs.readUE() == 0;  // first_mb_in_slice
}

void H264Encode::flushPicture(const IMetadata& metadata) {
  if (pictureQueue_.empty()) return;
  auto out = output_.lock();
  if (!out) return;
  // Units in the queue carry a 4-byte start code: the NAL header is at byte 4.
  if ((pictureQueue_.front()[4] & 0x1F) == 5) {
    std::vector<uint8_t> sps, pps;
    {
      std::lock_guard<std::mutex> l(mutex_);
      sps.assign(sps_.data(), sps_.data() + sps_.size());
      pps.assign(pps_.data(), pps_.data() + pps_.size());
    }
    out->deliverBuffer(sps.data(), sps.size(), metadata);
    out->deliverBuffer(pps.data(), pps.size(), metadata);
  }
  // The first unit always starts the picture. Following units join it until one has
  // first_mb_in_slice 0, and that one stays queued for the next flush.
  std::vector<uint8_t> picture = std::move(pictureQueue_.front());
  pictureQueue_.pop_front();
  while (!pictureQueue_.empty() &&
         !startsNewPicture(pictureQueue_.front().data() + 4, pictureQueue_.front().size() - 4)) {
    picture.insert(picture.end(), pictureQueue_.front().begin(), pictureQueue_.front().end());
    pictureQueue_.pop_front();
  }
  out->deliverBuffer(picture.data(), picture.size(), metadata);
}

void H264Encode::swapWriters(bool force) {
  if (force) {
    switchSlots(false);
    return;
  }
  // c is the count before this frame. Once the parameter sets are known, a slot turns after more
  // than 10 × fps frames: at 25 fps, on the frame whose c is 251, the 252nd.
  const uint32_t c = frameCount_;
  frameCount_ = c + 1;
  const bool known = parameterSetsKnown();
  if (c > static_cast<uint32_t>(10 * fps_) && known) {
    switchSlots(false);
    return;
  }
  // While they are unknown, every fourth frame on a slot triggers a turnover that finishes that
  // slot's file, so the avcC record can be read from it.
  if (known) return;
  if (frameCount_ < 4) return;
  switchSlots(true);
}

void H264Encode::switchSlots(bool finish) {
  // The slot flips at once on the camera thread and reading restarts at kFirstSampleOffset in the
  // other file; the old slot's writer is rebuilt in a job, without waiting here.
  const int old = currentSlot_;
  currentSlot_ = 1 - old;
  frameCount_ = 0;
  readPosition_ = kFirstSampleOffset;
  if (!jobs_) return;  // during construction nothing turns over
  if (!finish) {
    // Cancel: the old file is dropped and a fresh writer takes the slot.
    jobs_->enqueue([this, old] {
      teardownWriter(old);
      setupWriter(old);
    });
    return;
  }
  // Finish: the writer leaves the slot under the lock and is finished outside it. Only a file that
  // finished is parsed for parameter sets, and the writer is released before setupWriter removes
  // and recreates its file.
  jobs_->enqueue([this, old] {
    std::shared_ptr<MovieFileWriter> writer;
    {
      std::lock_guard<std::mutex> l(mutex_);
      writer.swap(writers_[old]);
    }
    if (writer && writer->finish()) readParameterSets(paths_[old]);
    writer.reset();
    setupWriter(old);
  });
}

bool H264Encode::parseParameterSets(const std::vector<uint8_t>& movie, std::vector<uint8_t>* sps,
                                    std::vector<uint8_t>* pps) {
  static const uint8_t kTag[4] = {'a', 'v', 'c', 'C'};
  // Scans for the first avcC bytes. Counting from the tag's first byte, the SPS length is the 16
  // bits at +10 and the SPS starts at +12. One byte is then passed over before the 16-bit PPS
  // length. For example, a tag at 100 with SPS length 20 gives SPS bytes 112 to 131, the PPS
  // length at 133 and the PPS from 135.
  for (size_t i = 0; i + 4 <= movie.size(); ++i) {
    if (std::memcmp(&movie[i], kTag, 4) != 0) continue;
    // Every length is checked against the bytes read; a short record yields nothing.
    if (i + 12 > movie.size()) return false;
    const size_t spsLength = (size_t(movie[i + 10]) << 8) | movie[i + 11];
    // The +3 keeps the skipped byte and both PPS length bytes within the bytes read.
    if (spsLength == 0 || i + 12 + spsLength + 3 > movie.size()) return false;
    const size_t ppsAt = i + 13 + spsLength;
    const size_t ppsLength = (size_t(movie[ppsAt]) << 8) | movie[ppsAt + 1];
    if (ppsLength == 0 || ppsAt + 2 + ppsLength > movie.size()) return false;
    sps->assign(movie.begin() + i + 12, movie.begin() + i + 12 + spsLength);
    pps->assign(movie.begin() + ppsAt + 2, movie.begin() + ppsAt + 2 + ppsLength);
    return true;
  }
  return false;
}

void H264Encode::readParameterSets(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return;
  // Skip three top-level boxes (file type, wide, media data).
  bool ok = true;
  // Each box starts with a 32-bit size that counts those four bytes, and the rest of the box is
  // skipped with a relative seek; a size below 4 or a failed seek ends the read with nothing
  // parsed.
  for (int i = 0; i < 3 && ok; ++i) {
    uint8_t header[4];
    if (std::fread(header, 1, 4, f) != 4) {
      ok = false;
      break;
    }
    const uint32_t size = be32(header);
    if (size < 4 || std::fseek(f, static_cast<long>(size - 4), SEEK_CUR) != 0) ok = false;
  }
  // Everything after the three boxes is read whole into memory and searched for the record.
  std::vector<uint8_t> rest;
  if (ok) {
    uint8_t chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) rest.insert(rest.end(), chunk, chunk + n);
  }
  std::fclose(f);
  std::vector<uint8_t> sps, pps;
  if (!ok || !parseParameterSets(rest, &sps, &pps)) return;
  // Stored behind a start code so flushPicture can send them as they are.
  std::vector<uint8_t> prefixedSps{0, 0, 0, 1}, prefixedPps{0, 0, 0, 1};
  prefixedSps.insert(prefixedSps.end(), sps.begin(), sps.end());
  prefixedPps.insert(prefixedPps.end(), pps.begin(), pps.end());
  // Locked because this runs in a job while readBack, flushPicture and parameterSetsKnown read the
  // sets on the camera thread.
  std::lock_guard<std::mutex> l(mutex_);
  sps_.resize(prefixedSps.size());
  sps_.put(prefixedSps.data(), prefixedSps.size());
  pps_.resize(prefixedPps.size());
  pps_.put(prefixedPps.data(), prefixedPps.size());
}

void H264Encode::setBitrate(int bitrate) {
  // The idle slot gets a writer at the new rate on the calling thread. A forced turnover then
  // makes it current and rebuilds the previous slot in a job, also at the new rate.
  const int other = 1 - currentSlot_;
  {
    std::lock_guard<std::mutex> l(mutex_);
    bitrate_ = bitrate;
  }
  teardownWriter(other);
  setupWriter(other);
  swapWriters(true);
}

int H264Encode::bitrate() const {
  std::lock_guard<std::mutex> l(mutex_);
  return bitrate_;
}

bool H264Encode::parameterSetsKnown() const {
  std::lock_guard<std::mutex> l(mutex_);
  return sps_.size() > 0 && pps_.size() > 0;
}

int H264Encode::currentSlot() const { return currentSlot_; }
uint32_t H264Encode::frameCount() const { return frameCount_; }

bool H264Encode::waitForTurnover(int timeoutMs) {
  if (!jobs_) return true;
  // The marker job holds the flag and condition variable by shared pointer, so a wait that times
  // out leaves them alive for the job when it runs later.
  auto state = std::make_shared<std::pair<std::mutex, std::condition_variable>>();
  auto done = std::make_shared<bool>(false);
  jobs_->enqueue([state, done] {
    std::lock_guard<std::mutex> l(state->first);
    *done = true;
    state->second.notify_all();
  });
  std::unique_lock<std::mutex> l(state->first);
  // True only if the marker job ran within timeoutMs.
  return state->second.wait_for(l, std::chrono::milliseconds(timeoutMs), [&] { return *done; });
}

}  // namespace avgraph::iOS
