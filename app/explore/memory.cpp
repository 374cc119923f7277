#include "app/explore/memory.h"

#include <malloc.h>

#include <algorithm>
#include <cstdio>

// The sanitizers' allocator says what it holds live; absent in other builds.
extern "C" size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

namespace explore {

int64_t heldBytes() {
  if (&__sanitizer_get_current_allocated_bytes) return static_cast<int64_t>(__sanitizer_get_current_allocated_bytes());
  // The same count from the C library's allocator, over all its arenas: the blocks in use and
  // those it mapped on their own. Pages it keeps after a free, and the libraries' and fonts'
  // pages read for the first time, are no screen's.
  const struct mallinfo2 info = ::mallinfo2();
  return static_cast<int64_t>(info.uordblks + info.hblkhd);
}

std::optional<std::string> MemoryWatch::opened(const std::string& name, int64_t before, size_t* opening) {
  opened_.push_back({name, before});
  if (opening) *opening = opened_.size() - 1;
  const auto& seen = closed_[name];
  // The first opening fills what a screen keeps once (caches, a lazily loaded picture): what it
  // left is where the openings judged start from. What an opening kept is what the process holds
  // more than after the opening before, but no more than it holds more than before the opening
  // itself: memory the rest of the application gained between them (a live room's chat on another
  // screen) is not the screen's, nor is memory a screen takes while open and gives back when
  // closed.
  if (reported_.count(name) || seen.size() < static_cast<size_t>(kMemoryOpenings + 1)) return std::nullopt;
  const size_t from = seen.size() - kMemoryOpenings - 1;
  int64_t kept = 0;
  for (size_t i = from + 1; i < seen.size(); ++i)
    kept += std::max<int64_t>(0, std::min(seen[i].held - seen[i - 1].held, seen[i].added));
  // Ups and downs between openings (the chat of the pass between them) add up to no more than the
  // memory held grew over the openings judged.
  kept = std::min(kept, seen.back().held - seen[from].held);
  if (kept <= kMemoryGrowthBytes) return std::nullopt;
  reported_.insert(name);
  char text[200];
  std::snprintf(text, sizeof text, "each opening of %s keeps memory: +%.0f MB over its last %d openings (%.0f to %.0f MB)",
                name.c_str(), kept / 1048576.0, kMemoryOpenings, seen[from].held / 1048576.0, seen.back().held / 1048576.0);
  return std::string(text);
}

void MemoryWatch::closed(size_t opening, int64_t bytes, bool settled) {
  if (opening >= opened_.size() || opened_[opening].closed) return;
  Opening& o = opened_[opening];
  o.closed = true;
  if (settled) closed_[o.name].push_back({bytes, bytes - o.before});
}

std::optional<std::string> ContentWatch::opened(const std::string& name, const Shown& shown, bool caused) {
  Seen& s = seen_[name];
  if (s.openings++ == 0 || shown.rows.size() != s.most.rows.size()) {
    // The first opening, or one of another make (a list more or less): what comes after is
    // compared with it.
    s.most = s.last = s.before = shown;
    s.growths = 0;
    s.uncaused = 0;
    return std::nullopt;
  }
  // Content that shrank with no change of the walk's between changes on its own (the audience's
  // chat): its list, and the texts it shows, are not compared.
  if (!caused) {
    for (size_t i = 0; i < shown.rows.size(); ++i)
      if (shown.rows[i] < s.last.rows[i]) {
        s.movingRows.insert(i);
        s.movingTexts = true;
      }
    if (shown.texts < s.last.texts) s.movingTexts = true;
    if (shown.chars < s.last.chars) s.movingChars = true;
  }
  std::string grew;
  for (size_t i = 0; i < shown.rows.size(); ++i)
    if (!s.movingRows.count(i) && shown.rows[i] > s.most.rows[i])
      grew += (grew.empty() ? "" : ", ") + std::string("list ") + std::to_string(i + 1) + " " +
              std::to_string(s.last.rows[i]) + " to " + std::to_string(shown.rows[i]) + " rows";
  if (!s.movingTexts && shown.texts > s.most.texts)
    grew += (grew.empty() ? "" : ", ") + std::to_string(s.last.texts) + " to " + std::to_string(shown.texts) + " texts";
  // Characters grow as a trend: more than ever before by the same count at each opening in a row
  // (a text added once more each time, however short); a number that gains a digit now and then
  // grows once, not again by the same count at the next opening.
  const int64_t gain = shown.chars - s.last.chars;
  if (!s.movingChars && shown.chars > s.most.chars && (s.growths == 0 || gain == s.gain))
    grew += (grew.empty() ? "" : ", ") + std::to_string(s.last.chars) + " to " + std::to_string(shown.chars) +
            " characters";
  s.uncaused = caused ? 0 : s.uncaused + 1;
  if (grew.empty() || caused) {
    s.growths = 0;
    s.before = shown;
  } else if (s.growths++ == 0) {
    s.before = s.last;
  }
  s.gain = gain;
  for (size_t i = 0; i < shown.rows.size(); ++i) s.most.rows[i] = std::max(s.most.rows[i], shown.rows[i]);
  s.most.texts = std::max(s.most.texts, shown.texts);
  s.most.chars = std::max(s.most.chars, shown.chars);
  s.last = shown;
  if (s.growths < kContentGrowths || reported_.count(name)) return std::nullopt;
  reported_.insert(name);
  std::string from;
  for (size_t i = 0; i < shown.rows.size(); ++i)
    if (s.before.rows[i] != shown.rows[i])
      from += (from.empty() ? "" : ", ") + std::string("list ") + std::to_string(i + 1) + " " +
              std::to_string(s.before.rows[i]) + " to " + std::to_string(shown.rows[i]) + " rows";
  if (s.before.texts != shown.texts)
    from += (from.empty() ? "" : ", ") + std::to_string(s.before.texts) + " to " + std::to_string(shown.texts) + " texts";
  if (s.before.chars != shown.chars)
    from += (from.empty() ? "" : ", ") + std::to_string(s.before.chars) + " to " + std::to_string(shown.chars) +
            " characters";
  return "each opening of " + name + " shows more than the one before, with no change the walk made between: " +
         from + " over its last " + std::to_string(kContentGrowths + 1) + " openings (the last: " + grew + ")";
}

void ContentWatch::changedAlone(const std::string& name, const Shown& at, const Shown& now) {
  Seen& s = seen_[name];
  if (at.rows.size() == now.rows.size())
    for (size_t i = 0; i < at.rows.size(); ++i)
      if (at.rows[i] != now.rows[i]) s.movingRows.insert(i);
  if (at.texts != now.texts) s.movingTexts = true;
  if (at.chars != now.chars) s.movingChars = true;
}

bool ContentWatch::judged(const std::string& name) const {
  const auto it = seen_.find(name);
  return it != seen_.end() && it->second.uncaused >= kContentGrowths;
}

}  // namespace explore
