/*
 * Wraps a platform timer source. The constructors create it on a queue; the event methods set the
 * handler and schedule it, converting seconds or clamping nanoseconds; start() resumes it;
 * destroy() and the destructor cancel it.
 */
#include "foundation/dispatch/gcd_timer.h"

#include <cstdint>

#include "platform/base/log.h"

using platform::dispatch::Nanos;
using platform::dispatch::TimerSource;

namespace {

// Seconds to nanoseconds in single precision, as the timer's callers expect, clamped to the
// signed range.
int64_t floatSecondsToNanos(float seconds) {
  // Single precision keeps only about seven significant digits, so the nanosecond count is rounded
  // for most inputs.
  float nanoseconds = seconds * 1000000000.0f;
  // Negative values and NaN both fail this comparison and give 0.
  if (!(nanoseconds > 0)) return 0;
  // 9.2e18 lies below INT64_MAX (about 9.22e18), so the cast below cannot overflow.
  if (nanoseconds >= 9.2e18f) return INT64_MAX;
  return static_cast<int64_t>(nanoseconds);
}

}  // namespace

GCDTimer::GCDTimer() : timerSource(TimerSource::create(platform::dispatch::globalQueue())) {}

GCDTimer::GCDTimer(const ZVDispatchQueue& queue) : timerSource(TimerSource::create(queue.dispatchQueue)) {}

// Cancelling here stops a timer that is dropped without an explicit destroy().
GCDTimer::~GCDTimer() { timerSource->cancel(); }

void GCDTimer::event(Block block, uint64_t intervalNanoseconds) {
  eventTimeIntervalDelay(std::move(block), intervalNanoseconds, 0);
}

void GCDTimer::eventTimeIntervalDelay(Block block, uint64_t intervalNanoseconds, int64_t delayNanoseconds) {
  timerSource->setHandler(std::move(block));
  // An interval beyond the signed range means "practically never again".
  int64_t interval = intervalNanoseconds > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX
                                                                             : static_cast<int64_t>(intervalNanoseconds);
  // For example, an interval of UINT64_MAX is scheduled as INT64_MAX nanoseconds.
  timerSource->setTimer(Nanos(delayNanoseconds), Nanos(interval));
}

void GCDTimer::eventTimeIntervalWithSecs(Block block, float intervalSeconds) {
  event(std::move(block), static_cast<uint64_t>(floatSecondsToNanos(intervalSeconds)));
}

void GCDTimer::eventTimeIntervalWithSecsDelaySecs(Block block, float intervalSeconds, float delaySeconds) {
  eventTimeIntervalDelay(std::move(block), static_cast<uint64_t>(floatSecondsToNanos(intervalSeconds)),
                         floatSecondsToNanos(delaySeconds));
}

bool GCDTimer::start() {
  // resume() reports false when the source cannot be resumed, which the message puts down to a
  // second start or a cancelled timer.
  if (timerSource->resume()) return true;
  platform::logf("[GCDTimer start] the timer is already started or destroyed");
  return false;
}

void GCDTimer::destroy() { timerSource->cancel(); }
