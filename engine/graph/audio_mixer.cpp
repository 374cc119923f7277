#include "engine/graph/audio_mixer.h"

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/base/log.h"

namespace avgraph {

namespace {
// (integer)(x), but a product like 1024 / 44100 x 44100 that lands a hair below a whole number
// still counts as that number.
int64_t wholePart(double x) { return static_cast<int64_t>(std::floor(x + 1e-9)); }

const AudioBufferMetadata* audioMetadata(const IMetadata& md) {
  return md.type() == kAudioMetadataTag ? dynamic_cast<const AudioBufferMetadata*>(&md) : nullptr;
}
}  // namespace

GenericAudioMixer::GenericAudioMixer(int outChannels, int outSampleRate, int bitsPerChannel,
                                     double frameDuration, bool startThread)
    : frameDuration_(frameDuration),
      bufferDuration_(frameDuration),
      outChannels_(outChannels),
      outSampleRate_(outSampleRate),
      bytesPerSample_((bitsPerChannel * outChannels) / 8),
      threaded_(startThread) {
  // The output is always 16-bit; the constructor's width only sizes the frames.
  const int64_t windowFrames = wholePart(frameDuration_ * outSampleRate_);
  size_t window = static_cast<size_t>(std::max<int64_t>(0, windowFrames)) * std::max(0, bytesPerSample_);
  window &= ~size_t(1);
  mixBuffer_.assign(window, 0);
  nextMixTime_ = Clock::now();
  if (threaded_) thread_ = std::thread([this] { run(); });
}

GenericAudioMixer::~GenericAudioMixer() {
  exiting_ = true;
  poke();
  if (thread_.joinable()) thread_.join();
  std::lock_guard<std::mutex> l(tableMutex_);
  rings_.clear();
  capturedUntilMs_.clear();
  gains_.clear();
  owners_.clear();
}

void GenericAudioMixer::setStartTime(Clock::time_point start) {
  {
    std::lock_guard<std::mutex> l(mixMutex_);
    startTime_ = start;
    nextMixTime_ = start;
    lastCapturedTs_ = -1;
  }
  {
    std::lock_guard<std::mutex> l(tableMutex_);
    startedAtMs_ = std::chrono::duration<double, std::milli>(start.time_since_epoch()).count();
  }
  poke();
}

void GenericAudioMixer::deliverBuffer(const uint8_t* data, size_t size, const IMetadata& metadata) {
  const AudioBufferMetadata* md = audioMetadata(metadata);
  if (!md || !data || size == 0) return;
  {
    std::lock_guard<std::mutex> l(tableMutex_);
    if (rings_.count(identityOf(md->getData<kAudioSource>())) == 0) return;
  }
  const platform::media::AudioFormat mine = mixerFormat();
  const bool sameFormat = md->getData<kAudioSampleRate>() == mine.sampleRate &&
                          md->getData<kAudioBitsPerChannel>() == mine.bitsPerChannel &&
                          md->getData<kAudioChannels>() == mine.channels;
  std::shared_ptr<Buffer> converted;
  if (!sameFormat) {
    converted = resample(data, size, metadata);
    if (!converted) {
      // Putting the unconverted bytes would play at the wrong rate or layout: drop them.
      const size_t inFrame = size_t(std::max(1, md->getData<kAudioChannels>() * md->getData<kAudioBitsPerChannel>() / 8));
      {
        std::lock_guard<std::mutex> l(tableMutex_);
        if (counters_) counters_->mixerDropped.fetch_add(size / inFrame);
      }
      platform::logf("[AudioMixer] resample of %zu bytes (%d Hz, %d bit, %d ch) failed, chunk dropped",
                     size, md->getData<kAudioSampleRate>(), md->getData<kAudioBitsPerChannel>(),
                     md->getData<kAudioChannels>());
      return;
    }
    if (converted->size() == 0) return;  // all of it is in the converter's filter still
    data = converted->data();
    size = converted->size();
  }
  bool stamped = false;
  {
    // The put and the capture time of the ring's newest byte change together (a tick reads both).
    std::lock_guard<std::mutex> l(tableMutex_);
    const size_t id = identityOf(md->getData<kAudioSource>());
    auto it = rings_.find(id);
    if (it == rings_.end()) return;
    // A ring without room for the delivery lets its oldest sound go (whole frames), not the
    // newest: what it keeps stays one stretch ending at the delivery's end, so its stamps stay
    // true and the loss shows as a hole in them. What still does not fit is lost too.
    RingBuffer& ring = *it->second;
    const size_t frame = std::max<size_t>(1, mine.bytesPerFrame());
    const double bytesPerMs = mine.sampleRate * double(mine.bytesPerFrame()) / 1000.0;
    if (ring.size() + size > ring.capacity()) {
      const size_t excess = std::min(ring.size(), (ring.size() + size - ring.capacity() + frame - 1) / frame * frame);
      // Sound captured before the start is left out whether or not the ring keeps it: only what
      // it lets go from the start on is lost. A stamped ring knows when its oldest byte was
      // captured; until the start is known, all it holds is from before it (the graph starts
      // after its sources do).
      size_t lost = excess;
      auto until = capturedUntilMs_.find(id);
      if (until != capturedUntilMs_.end() && bytesPerMs > 0) {
        const double oldestMs = until->second - double(ring.size()) / bytesPerMs;
        const double afterStartMs = std::isnan(startedAtMs_) ? 0.0 : oldestMs + double(excess) / bytesPerMs - startedAtMs_;
        lost = std::min(excess, size_t(std::max(0.0, afterStartMs) * bytesPerMs + 0.5) / frame * frame);
      }
      std::vector<uint8_t> oldest(excess);
      ring.get(oldest.data(), excess);
      if (counters_) counters_->mixerDropped.fetch_add(lost / frame);
    }
    const size_t put = ring.put(data, size);
    if (put < size && counters_) counters_->mixerDropped.fetch_add((size - put) / frame);
    stamped = metadata.timestamp > 0 && bytesPerMs > 0;
    if (stamped) capturedUntilMs_[id] = metadata.timestamp + double(put) / bytesPerMs;
    else capturedUntilMs_.erase(id);
  }
  // A stamped window goes on as soon as it is whole: the mixer thread is woken for it (this
  // thread never waits for a tick).
  if (stamped && threaded_) poke();
}

void GenericAudioMixer::setCounters(std::shared_ptr<AudioCounters> counters) {
  std::lock_guard<std::mutex> l(tableMutex_);
  counters_ = std::move(counters);
}

void GenericAudioMixer::addSource(std::shared_ptr<ISource> source, size_t ringBytes) {
  if (!source) return;
  size_t capacity = ringBytes;
  if (capacity == 0) {
    std::lock_guard<std::mutex> l(mixMutex_);
    const int perSecond = static_cast<int>(outSampleRate_ * bytesPerSample_);
    capacity = static_cast<size_t>(std::max(0.0, bufferDuration_ * perSecond * 4.0));
  }
  auto ring = std::make_shared<RingBuffer>(capacity);
  std::lock_guard<std::mutex> l(tableMutex_);
  const size_t id = sourceIdentity(source.get());
  rings_[id] = std::move(ring);
  capturedUntilMs_.erase(id);
  gains_[id] = 1.0f;
  owners_[id] = source;
}

void GenericAudioMixer::removeSource(std::shared_ptr<ISource> source) {
  if (source) removeSourceIdentity(sourceIdentity(source.get()));
}

void GenericAudioMixer::removeSourceIdentity(size_t identity) {
  std::lock_guard<std::mutex> l(tableMutex_);
  rings_.erase(identity);
  capturedUntilMs_.erase(identity);
  gains_.erase(identity);
  owners_.erase(identity);
}

size_t GenericAudioMixer::identityOf(const std::weak_ptr<ISource>& source) const {
  // Same owner: the weak reference shares the control block of the source that was added.
  for (const auto& [id, owner] : owners_)
    if (!owner.owner_before(source) && !source.owner_before(owner)) return id;
  return 0;
}

void GenericAudioMixer::setInputGain(std::weak_ptr<ISource> source, float gain) {
  std::lock_guard<std::mutex> l(tableMutex_);
  auto it = gains_.find(identityOf(source));
  if (it != gains_.end()) it->second = std::clamp(gain, 0.0f, 1.0f);
}

void GenericAudioMixer::setChannels(int channels) {
  std::lock_guard<std::mutex> l(mixMutex_);
  outChannels_ = channels;
}

void GenericAudioMixer::setSampleRate(float sampleRate) {
  std::lock_guard<std::mutex> l(mixMutex_);
  outSampleRate_ = static_cast<int>(sampleRate);
}

void GenericAudioMixer::setBufferDuration(double seconds) {
  std::lock_guard<std::mutex> l(mixMutex_);
  bufferDuration_ = seconds;
}

std::shared_ptr<Buffer> GenericAudioMixer::resample(const uint8_t*, size_t, const IMetadata&) { return nullptr; }

size_t GenericAudioMixer::deliveringSource(const std::weak_ptr<ISource>& source) const {
  std::lock_guard<std::mutex> l(tableMutex_);
  return identityOf(source);
}

platform::media::AudioFormat GenericAudioMixer::mixerFormat() const {
  std::lock_guard<std::mutex> l(mixMutex_);
  return {outSampleRate_, outChannels_, bitsPerChannel_};
}

size_t GenericAudioMixer::thresholdBytesLocked() const {
  const int64_t frames = wholePart(outSampleRate_ * bufferDuration_);
  return static_cast<size_t>(std::max<int64_t>(0, frames)) * std::max(0, bytesPerSample_);
}

int GenericAudioMixer::mixDue(Clock::time_point now) {
  std::lock_guard<std::mutex> l(mixMutex_);
  const auto stepLength = std::chrono::microseconds(wholePart(frameDuration_ * 1e6));
  if (stepLength.count() <= 0) return 0;
  int ticks = 0;
  while (now >= nextMixTime_ && !exiting_) {
    nextMixTime_ += stepLength;
    ++ticks;
    handOnLocked(false);
  }
  return ticks;
}

void GenericAudioMixer::handOnWholeWindows() {
  std::lock_guard<std::mutex> l(mixMutex_);
  if (!exiting_) handOnLocked(true);
}

void GenericAudioMixer::handOnLocked(bool stampedOnly) {
  const bool started = startTime_ != Clock::time_point{};
  const double startMs = std::chrono::duration<double, std::milli>(startTime_.time_since_epoch()).count();
  const size_t frameBytes = size_t(std::max(1, bytesPerSample_));
  const double bytesPerMs = outSampleRate_ * double(frameBytes) / 1000.0;
  const size_t threshold = thresholdBytesLocked();
  // A stamping source's windows carry their own time, not the grid's: every whole window it
  // holds goes on at once, and it needs no threshold to keep the grid fed.
  for (bool more = true; more;) {
    more = false;
    size_t largest = 0;
    double capturedMs = NAN;  // the window's first sample, where its source stamps capture times
    {
      std::lock_guard<std::mutex> t(tableMutex_);
      for (auto& [id, ring] : rings_) {
        auto stamp = capturedUntilMs_.find(id);
        const bool stamped = stamp != capturedUntilMs_.end() && bytesPerMs > 0;
        if (stampedOnly && !stamped) continue;
        double firstMs = NAN;
        if (stamped) {
          // Nothing has a time before the start is known; then what came before it is left out,
          // as the pictures taken before it are.
          if (!started) continue;
          firstMs = stamp->second - double(ring->size()) / bytesPerMs;
          if (firstMs < startMs) {
            size_t early = std::min(ring->size(), size_t((startMs - firstMs) * bytesPerMs) / frameBytes * frameBytes);
            // What stays is whole windows, so that each later window is whole the moment a
            // delivery ends, not some way into the next one.
            if (!mixBuffer_.empty()) early += (ring->size() - early) % mixBuffer_.size();
            discard_.resize(early);
            ring->get(discard_.data(), early);
            firstMs += double(early) / bytesPerMs;
          }
        }
        // A single source is copied as it is; several overwrite one another (not summed).
        if (ring->size() >= (stamped ? mixBuffer_.size() : threshold) && !mixBuffer_.empty()) {
          const size_t got = ring->get(mixBuffer_.data(), mixBuffer_.size(), false);
          if (got >= largest) capturedMs = firstMs;
          largest = std::max(largest, got);
          more = more || (stamped && ring->size() >= mixBuffer_.size());
        }
      }
    }
    if (largest == 0) break;
    double ts;
    if (std::isnan(capturedMs)) {
      ts = static_cast<double>(
          std::chrono::duration_cast<std::chrono::milliseconds>(nextMixTime_ - startTime_).count());
    } else {
      // Stamped at capture. The stream carries whole milliseconds, and a window whose stamps
      // came in early (a burst from a held-up microphone thread) may fall in the same one as the
      // window before: each goes at least one whole millisecond past the last. The first goes
      // no earlier than 1, as the first picture: downstream a stamp of 0 means "not stamped",
      // and the recorder would put its own clock's time on that frame alone.
      const double floorMs = lastCapturedTs_ < 0 ? 1.0 : std::floor(lastCapturedTs_) + 1.0;
      ts = std::max(capturedMs - startMs, floorMs);
      lastCapturedTs_ = ts;
    }
    AudioBufferMetadata md(ts, outSampleRate_, 16, outChannels_, false, std::weak_ptr<ISource>());
    if (auto out = output_.lock()) out->deliverBuffer(mixBuffer_.data(), largest, md);
  }
}

void GenericAudioMixer::poke() {
  {
    std::lock_guard<std::mutex> w(wakeMutex_);
    poked_ = true;
  }
  wake_.notify_all();
}

void GenericAudioMixer::run() {
  // Thread names are limited to 15 characters: the start of the name is what shows.
  pthread_setname_np(pthread_self(), std::string(kThreadName).substr(0, 15).c_str());
  {
    std::lock_guard<std::mutex> l(mixMutex_);
    // setStartTime may have set the grid already; otherwise it starts now.
    if (startTime_ == Clock::time_point{}) nextMixTime_ = Clock::now();
  }
  while (!exiting_) {
    mixDue(Clock::now());
    // A stamping source's window goes on as soon as it is whole, not at the next tick.
    handOnWholeWindows();
    Clock::time_point next;
    {
      std::lock_guard<std::mutex> l(mixMutex_);
      next = nextMixTime_;
    }
    std::unique_lock<std::mutex> w(wakeMutex_);
    wake_.wait_until(w, next, [&] { return exiting_.load() || poked_ || Clock::now() >= next; });
    poked_ = false;
  }
  platform::logf("Exiting audio mixer...");
}

bool GenericAudioMixer::hasSource(size_t identity) const {
  std::lock_guard<std::mutex> l(tableMutex_);
  return rings_.count(identity) != 0;
}

float GenericAudioMixer::gain(size_t identity) const {
  std::lock_guard<std::mutex> l(tableMutex_);
  auto it = gains_.find(identity);
  return it == gains_.end() ? 0.0f : it->second;
}

size_t GenericAudioMixer::ringSize(size_t identity) const {
  std::lock_guard<std::mutex> l(tableMutex_);
  auto it = rings_.find(identity);
  return it == rings_.end() ? 0 : it->second->size();
}

size_t GenericAudioMixer::ringCapacity(size_t identity) const {
  std::lock_guard<std::mutex> l(tableMutex_);
  auto it = rings_.find(identity);
  return it == rings_.end() ? 0 : it->second->capacity();
}

size_t GenericAudioMixer::windowBytes() const {
  std::lock_guard<std::mutex> l(mixMutex_);
  return mixBuffer_.size();
}

size_t GenericAudioMixer::thresholdBytes() const {
  std::lock_guard<std::mutex> l(mixMutex_);
  return thresholdBytesLocked();
}

std::chrono::microseconds GenericAudioMixer::step() const {
  std::lock_guard<std::mutex> l(mixMutex_);
  return std::chrono::microseconds(wholePart(frameDuration_ * 1e6));
}

namespace Apple {

std::shared_ptr<Buffer> AudioMixer::resample(const uint8_t* data, size_t size, const IMetadata& metadata) {
  const AudioBufferMetadata* md = audioMetadata(metadata);
  const platform::media::AudioFormat out = mixerFormat();
  if (!md) return nullptr;
  const platform::media::AudioFormat in{md->getData<kAudioSampleRate>(), md->getData<kAudioChannels>(),
                                        md->getData<kAudioBitsPerChannel>()};
  if (in == out) return std::make_shared<Buffer>();
  if (!in.isValid() || !out.isValid() || !data || size < in.bytesPerFrame()) return nullptr;
  const size_t id = deliveringSource(md->getData<kAudioSource>());
  // One source's chunks come one after the other from its capture thread; the lock only keeps
  // the table whole when several sources deliver at once.
  std::lock_guard<std::mutex> l(convertersMutex_);
  auto& converter = converters_[id];
  if (!converter || !(converter->inputFormat() == in) || !(converter->outputFormat() == out)) {
    converter = platform::media::AudioConverter::create(in, out);
    if (!converter) {
      converters_.erase(id);
      return nullptr;
    }
  }
  auto buffer = std::make_shared<Buffer>(converter->maxOutputBytes(size));
  const long got = buffer->capacity() == 0 ? 0 : converter->convert(data, size, buffer->data(), buffer->capacity());
  if (got < 0) {
    converters_.erase(id);
    return nullptr;
  }
  buffer->setSize(static_cast<size_t>(got));
  return buffer;
}

void AudioMixer::addSource(std::shared_ptr<ISource> source, size_t ringBytes) {
  if (source) {
    std::lock_guard<std::mutex> l(convertersMutex_);
    converters_.erase(sourceIdentity(source.get()));
  }
  GenericAudioMixer::addSource(std::move(source), ringBytes);
}

void AudioMixer::removeSourceIdentity(size_t identity) {
  GenericAudioMixer::removeSourceIdentity(identity);
  std::lock_guard<std::mutex> l(convertersMutex_);
  converters_.erase(identity);
}

}  // namespace Apple
}  // namespace avgraph
