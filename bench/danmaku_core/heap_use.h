#pragma once
// What a component takes from the heap, apart from the rest of the process: the bytes asked for
// through operator new are counted as they are given and returned, with their peak. The
// resident size cannot tell a component's memory from what the process held before it, and
// depends on how the allocator kept or returned the pages of the benchmarks that ran first.

#include <cstddef>

namespace zvbench {

// Heap bytes live now, of everything allocated through operator new (usable sizes).
size_t heapLiveBytes();
// The most that was live since the last restartHeapPeak (or the start).
size_t heapPeakBytes();
// The peak starts again from what is live now.
void restartHeapPeak();

// The bytes malloc has handed out and not taken back, whoever asked (C libraries included);
// 0 where the allocator cannot say.
size_t mallocInUseBytes();

}  // namespace zvbench
