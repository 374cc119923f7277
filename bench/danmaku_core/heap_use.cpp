/*
 * Replaces the global operator new and delete so each allocation made through them adds its usable
 * size to a live total and raises a high-water mark, and each release subtracts it.
 * restartHeapPeak sets the mark to the current live total, so a later peak minus a reading taken
 * just before gives the most one piece of work held at once. mallocInUseBytes instead asks malloc
 * itself for every byte it has handed out, whoever asked for it.
 */
#include "bench/danmaku_core/heap_use.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<size_t> gLive{0}, gPeak{0};

void* counted(void* p) {
  if (!p) throw std::bad_alloc();
  // The usable size can exceed the request, but released subtracts the same figure, so the total
  // balances.
  const size_t live = gLive.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
  // On a failed exchange, peak is reloaded; the loop only ever raises the mark.
  for (size_t peak = gPeak.load(); live > peak && !gPeak.compare_exchange_weak(peak, live);) {
  }
  return p;
}

void released(void* p) noexcept {
  if (!p) return;
  gLive.fetch_sub(malloc_usable_size(p));
  std::free(p);
}

void* aligned(size_t size, std::align_val_t align) {
  const size_t a = static_cast<size_t>(align);
  // aligned_alloc wants the size rounded up to a multiple of the alignment: 10 bytes at 64 becomes
  // 64.
  return std::aligned_alloc(a, (size + a - 1) / a * a);
}

}  // namespace

// A zero-byte request still gets a distinct non-null block.
void* operator new(size_t size) { return counted(std::malloc(size ? size : 1)); }
void* operator new[](size_t size) { return counted(std::malloc(size ? size : 1)); }
void* operator new(size_t size, std::align_val_t align) { return counted(aligned(size ? size : 1, align)); }
void* operator new[](size_t size, std::align_val_t align) { return counted(aligned(size ? size : 1, align)); }
void operator delete(void* p) noexcept { released(p); }
void operator delete[](void* p) noexcept { released(p); }
void operator delete(void* p, size_t) noexcept { released(p); }
void operator delete[](void* p, size_t) noexcept { released(p); }
void operator delete(void* p, std::align_val_t) noexcept { released(p); }
void operator delete[](void* p, std::align_val_t) noexcept { released(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { released(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { released(p); }

namespace zvbench {

size_t heapLiveBytes() { return gLive.load(); }
size_t heapPeakBytes() { return gPeak.load(); }
void restartHeapPeak() { gPeak.store(gLive.load()); }

size_t mallocInUseBytes() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

}  // namespace zvbench
