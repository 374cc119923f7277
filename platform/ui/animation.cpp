/*
 * Records view property changes made inside animate blocks and plays them back over time. animate
 * pushes an Animation onto a stack of open blocks and runs the changes, where each recordChange
 * call becomes an entry with a start and an end value. It then moves the animation to the running
 * list and sets a timer for its end. presentationValue reads the eased, interpolated value of a
 * running entry. A later change to the same property, cutShort or the timer ends an animation
 * through finish, which runs the completion at most once; none of this state is locked.
 */
#include <algorithm>
#include <cmath>
#include <list>

#include "platform/ui/animation_state.h"
#include "platform/ui/runtime.h"

namespace platform::ui {
namespace detail {
namespace {

struct Entry {
  View* view;
  AnimProp prop;
  AnimValue from, to;
};

struct Animation {
  double start = 0, delay = 0, duration = 0;
  unsigned options = 0;
  std::function<void(bool)> completion;
  std::vector<Entry> entries;
  TimerPtr timer;
  bool done = false;
};
using AnimationPtr = std::shared_ptr<Animation>;

// Lives as long as the process: an animation still running at exit may hold the last reference
// to a view (a closing screen keeping itself in its completion), and that view's destructor
// looks in this list again. Torn down with the other statics, the list would be read while it
// is being destroyed, or after.
std::list<AnimationPtr>& running() {
  static auto* list = new std::list<AnimationPtr>;
  return *list;
}
// The innermost block is last and only it takes recorded changes, so changes in a nested block
// belong to that block alone.
std::vector<AnimationPtr>& openBlocks() {
  static std::vector<AnimationPtr> stack;
  return stack;
}
// The depth of performWithoutAnimation calls; recording is off while it is above zero, so nested
// calls work.
int& suppressed() {
  static int depth = 0;
  return depth;
}

// Bits 16 and 17 of the options pick the curve. Any value not named falls to a quadratic
// ease-in-out: t = 0.25 gives 0.125 and t = 0.75 gives 0.875.
double curve(unsigned options, double t) {
  switch (options & (3u << 16)) {
    case View::CurveEaseIn: return t * t;
    case View::CurveEaseOut: return 1 - (1 - t) * (1 - t);
    case View::CurveLinear: return t;
    default: return t < 0.5 ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
  }
}

// Zero until the delay has passed, then 1 at once when the duration is zero. A repeating animation
// wraps: with autoreverse, p = 1.25 wraps in a cycle of 2 and mirrors to 0.75; without it, p wraps
// to 0.25. A non-repeating animation clamps at 1.
double progress(const Animation& a) {
  double t = runtime::now() - a.start - a.delay;
  if (t <= 0) return 0;
  if (a.duration <= 0) return 1;
  double p = t / a.duration;
  if (a.options & View::Repeat) {
    double cycle = std::fmod(p, (a.options & View::Autoreverse) ? 2.0 : 1.0);
    p = cycle > 1 ? 2 - cycle : cycle;
  }
  return curve(a.options, std::clamp(p, 0.0, 1.0));
}

double lerp(double a, double b, double t) { return a + (b - a) * t; }

AnimValue interpolate(AnimProp prop, const AnimValue& a, const AnimValue& b, double t) {
  // Starts from the end value, so fields the property does not use keep b's values.
  AnimValue v = b;
  switch (prop) {
    case AnimProp::Frame:
      v.rect = Rect(lerp(a.rect.x(), b.rect.x(), t), lerp(a.rect.y(), b.rect.y(), t),
                    lerp(a.rect.width(), b.rect.width(), t), lerp(a.rect.height(), b.rect.height(), t));
      break;
    case AnimProp::Alpha: v.number = lerp(a.number, b.number, t); break;
    case AnimProp::Background: {
      // A null colour on one side becomes the other side's colour at alpha 0, so a colour fades in
      // from, or out to, transparent.
      Color from = a.color.isNull() ? b.color.withAlpha(0) : a.color;
      Color to = b.color.isNull() ? a.color.withAlpha(0) : b.color;
      v.color = Color(lerp(from.r, to.r, t), lerp(from.g, to.g, t), lerp(from.b, to.b, t), lerp(from.a, to.a, t));
      break;
    }
    case AnimProp::Transform:
      v.transform = {lerp(a.transform.a, b.transform.a, t), lerp(a.transform.b, b.transform.b, t),
                     lerp(a.transform.c, b.transform.c, t), lerp(a.transform.d, b.transform.d, t),
                     lerp(a.transform.tx, b.transform.tx, t), lerp(a.transform.ty, b.transform.ty, t)};
      break;
  }
  return v;
}

// done makes a second call a no-op, whether it comes from the timer, a replacement or cutShort.
// The completion is moved out before it runs, so it runs only once; deferred runs it on a later
// turn through runtime::async.
void finish(const AnimationPtr& a, bool finished, bool deferred) {
  if (a->done) return;
  a->done = true;
  if (a->timer) a->timer->invalidate();
  running().remove(a);
  if (!a->completion) return;
  auto completion = std::move(a->completion);
  if (deferred) runtime::async([completion, finished] { completion(finished); });
  else completion(finished);
}

}  // namespace

bool recordingAnimation() { return !openBlocks().empty() && suppressed() == 0; }

void recordChange(View* view, AnimProp prop, const AnimValue& from, const AnimValue& to) {
  if (!recordingAnimation()) return;
  auto& block = openBlocks().back();
  AnimValue start = from;
  // The on-screen value is read before the running entries for this property are removed below; in
  // the other order, the current value would be gone and the old from would be used.
  if (block->options & View::BeginFromCurrentState) presentationValue(view, prop, start);
  // A running animation of the same property is replaced and its completion told so.
  std::vector<AnimationPtr> replaced;
  for (auto& a : running()) {
    auto it = std::remove_if(a->entries.begin(), a->entries.end(),
                             [&](const Entry& e) { return e.view == view && e.prop == prop; });
    if (it != a->entries.end()) {
      a->entries.erase(it, a->entries.end());
      // Only animations left with no entries are finished, told false; one that still moves other
      // properties runs on without its completion being told.
      if (a->entries.empty()) replaced.push_back(a);
    }
  }
  for (auto& a : replaced) finish(a, false, true);
  // A second change of the same property in one block keeps the first start value and takes the
  // newest end value.
  for (auto& e : block->entries) {
    if (e.view == view && e.prop == prop) {
      e.to = to;
      return;
    }
  }
  block->entries.push_back({view, prop, start, to});
}

bool presentationValue(const View* view, AnimProp prop, AnimValue& out) {
  for (auto& a : running()) {
    for (auto& e : a->entries) {
      if (e.view == view && e.prop == prop) {
        out = interpolate(prop, e.from, e.to, progress(*a));
        return true;
      }
    }
  }
  return false;
}

void cutShort(const View* view, bool gone) {
  std::vector<AnimationPtr> hit;
  for (auto& a : running()) {
    auto it = std::remove_if(a->entries.begin(), a->entries.end(), [&](const Entry& e) { return e.view == view; });
    if (it != a->entries.end()) {
      a->entries.erase(it, a->entries.end());
      hit.push_back(a);
    }
  }
  // An animation that still moves other views ends with them; its completion learns that
  // it was cut short.
  for (auto& a : hit) {
    // When the view is not being destroyed, every animation that touched it ends, even if other
    // entries remain.
    if (a->entries.empty() || !gone) finish(a, false, true);
  }
}

bool anyViewAnimations() { return !running().empty(); }

bool anyViewAnimationOf(const std::function<bool(const View*)>& which) {
  for (auto& a : running())
    for (auto& e : a->entries)
      if (which(e.view)) return true;
  return false;
}

bool animating(const View* view) {
  for (auto& a : running())
    for (auto& e : a->entries)
      if (e.view == view) return true;
  return false;
}

}  // namespace detail

void View::animate(double duration, const std::function<void()>& changes, std::function<void(bool)> completion) {
  animate(duration, 0, 0, changes, std::move(completion));
}

void View::animate(double duration, double delay, unsigned options, const std::function<void()>& changes,
                   std::function<void(bool)> completion) {
  using namespace detail;
  auto a = std::make_shared<Animation>();
  a->start = runtime::now();
  a->delay = std::max(0.0, delay);
  a->duration = std::max(0.0, duration);
  a->options = options;
  a->completion = std::move(completion);
  // The block is open only while changes runs, and each recordChange made in it appends to this
  // animation.
  openBlocks().push_back(a);
  if (changes) changes();
  openBlocks().pop_back();
  if (a->entries.empty() || (a->duration <= 0 && a->delay <= 0)) {
    // Nothing to animate: the completion still comes on the next turn, finished.
    a->entries.clear();
    running().push_back(a);
    finish(a, true, true);
    return;
  }
  running().push_back(a);
  // With Repeat no timer is set, so the animation ends only when its entries are replaced or its
  // views are cut short.
  if (options & Repeat) return;  // runs until cut short
  std::weak_ptr<Animation> weak = a;
  // The timer fires once at delay plus duration and holds the animation weakly. Here finish runs
  // the completion at once, told true, rather than deferring it.
  a->timer = runtime::scheduleTimer(a->delay + a->duration, false, [weak] {
    if (auto strong = weak.lock()) finish(strong, true, false);
  });
}

void View::performWithoutAnimation(const std::function<void()>& changes) {
  ++detail::suppressed();
  if (changes) changes();
  --detail::suppressed();
}

}  // namespace platform::ui
