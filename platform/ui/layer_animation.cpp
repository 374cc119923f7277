/*
 * Runs key-frame animations on views without touching their model properties. addAnimation records
 * a Running entry per view in a process-wide registry and, unless the animation repeats forever,
 * arms a timer for its total duration. At each apply, applyLayerAnimations reads each entry's
 * current cycle fraction and overwrites the presentation centre, alpha, scale or rotation. Entries
 * leave the registry when their timer fires (unless they hold their end), when removed by key, or
 * when the view's animations are dropped, and the stop callback reports whether the end was
 * reached.
 */
#include "platform/ui/layer_animation.h"

#include <algorithm>
#include <map>
#include <optional>
#include <memory>

#include "platform/ui/runtime.h"
#include "platform/ui/view.h"

namespace platform::ui {

namespace {

// Maps a linear fraction 0..1 to an eased one; e.g. ease-in-out gives 0.125 at 0.25 and 0.875 at
// 0.75.
double ease(TimingFunction f, double t) {
  switch (f) {
    case TimingFunction::EaseIn: return t * t;
    case TimingFunction::EaseOut: return 1 - (1 - t) * (1 - t);
    case TimingFunction::EaseInEaseOut: return t < 0.5 ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
    default: return t;
  }
}

// Segment index and eased fraction inside it for a cycle fraction t.
std::pair<size_t, double> locate(const KeyframeAnimation& a, size_t frames, double t) {
  if (frames < 2) return {0, 0};
  std::vector<double> times = a.keyTimes;
  // Key times that don't match the frame count are replaced by even spacing; e.g. 3 frames give 0,
  // 0.5 and 1.
  if (times.size() != frames) {
    times.clear();
    for (size_t i = 0; i < frames; ++i) times.push_back(double(i) / double(frames - 1));
  }
  t = std::clamp(t, 0.0, 1.0);
  // The walk stops at the last segment, so t past the final key time still lands in it; e.g. times
  // 0, 0.5, 1 and t 0.7 pick segment 1 with a local fraction of 0.4.
  size_t seg = 0;
  while (seg + 2 < frames && t > times[seg + 1]) ++seg;
  double span = times[seg + 1] - times[seg];
  // A zero-length segment jumps straight to its end value.
  double local = span > 0 ? std::clamp((t - times[seg]) / span, 0.0, 1.0) : 1.0;
  TimingFunction f = TimingFunction::Linear;
  // A single timing function covers all segments; otherwise each segment takes its own, and
  // segments past the end of the list stay linear.
  if (a.timingFunctions.size() == 1) f = a.timingFunctions[0];
  else if (seg < a.timingFunctions.size()) f = a.timingFunctions[seg];
  return {seg, ease(f, local)};
}

struct Running {
  KeyframeAnimation animation;
  std::string key;
  double start = 0;
  bool ended = false;  // held at its end value
  TimerPtr timer;
};

// Lives as long as the process: a view freed at exit (kept to the end by a pending completion
// or a static) looks here from its destructor, which must not meet a map being destroyed.
std::map<const View*, std::vector<std::shared_ptr<Running>>>& registry() {
  static auto* r = new std::map<const View*, std::vector<std::shared_ptr<Running>>>;
  return *r;
}

void notifyStop(const std::shared_ptr<Running>& r, bool finished) {
  // Stopping the timer keeps it from also reporting a finished end later.
  if (r->timer) r->timer->invalidate();
  if (r->animation.didStop) {
    auto cb = r->animation.didStop;
    // Posting the callback rather than calling it means it never runs while removeAnimation or
    // dropLayerAnimations is still changing the registry.
    runtime::async([cb, finished] { cb(finished); });
  }
}

// The cycle fraction now, or nothing before the begin delay.
std::optional<double> cycleFraction(const Running& r) {
  const KeyframeAnimation& a = r.animation;
  // A held animation shows its end: fraction 1, or 0 when it autoreverses, since the reverse pass
  // ends at the start.
  if (r.ended) return a.autoreverses ? 0.0 : 1.0;
  double t = runtime::now() - r.start - a.beginDelay;
  // Before the begin delay, or with no duration, nothing is applied and the model value shows.
  if (t < 0 || a.duration <= 0) return std::nullopt;
  double cycles = t / a.duration;
  double whole = std::floor(cycles);
  double frac = cycles - whole;
  // Autoreversing cycles go up and then back down; e.g. 1.3 cycles in is phase 1.3, shown as 0.7.
  if (a.autoreverses) {
    double phase = std::fmod(cycles, 2.0);
    return phase > 1 ? 2 - phase : phase;
  }
  // Otherwise only the fraction within the current cycle counts, so each repeat starts again from
  // the first frame; the timer, not this function, ends the animation after its repeats.
  return frac;
}

}  // namespace

KeyframeAnimation KeyframeAnimation::basic(AnimatedProperty p, double from, double to, double duration) {
  KeyframeAnimation a;
  a.property = p;
  a.values = {from, to};
  a.duration = duration;
  return a;
}

double KeyframeAnimation::valueAt(double t) const {
  if (values.empty()) return 0;
  if (values.size() == 1) return values[0];
  auto [seg, f] = locate(*this, values.size(), t);
  return values[seg] + (values[seg + 1] - values[seg]) * f;
}

Point KeyframeAnimation::pointAt(double t) const {
  if (points.empty()) return {};
  if (points.size() == 1) return points[0];
  auto [seg, f] = locate(*this, points.size(), t);
  return {points[seg].x + (points[seg + 1].x - points[seg].x) * f, points[seg].y + (points[seg + 1].y - points[seg].y) * f};
}

double KeyframeAnimation::totalDuration() const {
  // A repeat count of zero or less counts as one cycle; e.g. a 0.1 delay, duration 0.5, 2 repeats
  // and autoreverse give 0.1 + 0.5·2·2 = 2.1 seconds.
  double cycles = repeatCount <= 0 ? 1 : repeatCount;
  return beginDelay + duration * cycles * (autoreverses ? 2 : 1);
}

void View::addAnimation(const KeyframeAnimation& animation, const std::string& key) {
  // A new animation replaces any animation under the same key, whose stop callback then reports
  // false.
  removeAnimation(key);
  auto r = std::make_shared<Running>();
  r->animation = animation;
  r->key = key;
  r->start = runtime::now();
  registry()[this].push_back(r);
  // Endless animations get no timer and run until removed.
  if (std::isinf(animation.repeatCount)) return;
  const View* self = this;
  std::weak_ptr<Running> weak = r;
  // The timer holds the view only as a raw pointer used as a registry key and the entry only
  // weakly, so the timer of an entry already removed does nothing.
  r->timer = runtime::scheduleTimer(animation.totalDuration(), false, [self, weak] {
    auto run = weak.lock();
    if (!run) return;
    // At a natural end didStop is called directly from the timer with true, while a held entry
    // stays in the registry showing its end value.
    if (run->animation.holdsEnd) {
      run->ended = true;
    } else {
      auto& list = registry()[self];
      list.erase(std::remove(list.begin(), list.end(), run), list.end());
      if (list.empty()) registry().erase(self);
    }
    if (run->animation.didStop) run->animation.didStop(true);
  });
}

void View::removeAnimation(const std::string& key) {
  auto it = registry().find(this);
  if (it == registry().end()) return;
  auto& list = it->second;
  for (auto r = list.begin(); r != list.end();) {
    if ((*r)->key == key) {
      auto run = *r;
      r = list.erase(r);
      // Ended entries already reported their finish, so removing them stays silent.
      if (!run->ended) notifyStop(run, false);
    } else {
      ++r;
    }
  }
  if (list.empty()) registry().erase(it);
}

std::vector<std::string> View::animationKeys() const {
  std::vector<std::string> keys;
  auto it = registry().find(this);
  if (it != registry().end())
    for (auto& r : it->second) keys.push_back(r->key);
  return keys;
}

namespace detail {
// Layer animations of a view that is cut short or gone.
void dropLayerAnimations(const View* view, bool notify) {
  auto it = registry().find(view);
  if (it == registry().end()) return;
  // The list is moved out and the registry entry erased before any callback is queued, so the
  // registry holds nothing for the view afterwards.
  auto list = std::move(it->second);
  registry().erase(it);
  for (auto& r : list) {
    if (r->timer) r->timer->invalidate();
    if (notify && !r->ended) notifyStop(r, false);
  }
}

bool hasLayerAnimations(const View* view) { return registry().count(view) > 0; }
bool anyLayerAnimations() { return !registry().empty(); }

bool anyMovingLayerAnimationOf(const std::function<bool(const View*)>& which) {
  for (auto& [view, list] : registry())
    for (auto& r : list)
      if (!r->ended && which(view)) return true;
  return false;
}

// Applies the running layer animations to the presentation values.
void applyLayerAnimations(const View* view, Point& center, double& alpha, double& scale, double& rotation) {
  auto it = registry().find(view);
  if (it == registry().end()) return;
  // Entries apply in the order they were added, so the later of two on the same property wins.
  for (auto& r : it->second) {
    auto t = cycleFraction(*r);
    if (!t) continue;
    const KeyframeAnimation& a = r->animation;
    switch (a.property) {
      case AnimatedProperty::Position: center = a.pointAt(*t); break;
      case AnimatedProperty::Opacity: alpha = a.valueAt(*t); break;
      case AnimatedProperty::Scale: scale = a.valueAt(*t); break;
      case AnimatedProperty::Rotation: rotation = a.valueAt(*t); break;
    }
  }
}
}  // namespace detail

}  // namespace platform::ui
