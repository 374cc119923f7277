// The danmaku record decoder against the frames a hostile server can send: its work must stop at
// the record's item bound (target: 1 MiB of "/" within 50 ms and 20 MB). A real chat line is
// measured beside it for scale; the counters give the items kept and the decoder's own heap: the
// most it held at once during a parse and what its result holds, counted from before it began.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "bench/danmaku_core/heap_use.h"
#include "danmaku/core/danmu_text_decoder.h"

namespace {

constexpr double kMB = 1024.0 * 1024.0;

void decode(benchmark::State& state, const std::string& frame) {
  size_t items = 0, peakGrowth = 0, kept = 0;
  for (auto _ : state) {
    const size_t before = zvbench::heapLiveBytes();
    zvbench::restartHeapPeak();
    {
      ZVDanmuTextDecoder decoder;
      auto parsed = decoder.parse(frame);
      items = parsed->size();
      kept = std::max(kept, zvbench::heapLiveBytes() - before);
      benchmark::DoNotOptimize(items);
    }
    peakGrowth = std::max(peakGrowth, zvbench::heapPeakBytes() - before);
  }
  state.counters["items"] = static_cast<double>(items);
  state.counters["decoder_peak_mb"] = static_cast<double>(peakGrowth) / kMB;
  state.counters["result_mb"] = static_cast<double>(kept) / kMB;
}

void Decode1MiBOfSlashes(benchmark::State& state) { decode(state, std::string(1u << 20, '/')); }
BENCHMARK(Decode1MiBOfSlashes)->Unit(benchmark::kMillisecond);

void Decode1MiBChatLine(benchmark::State& state) {
  decode(state, "type@=chatmsg/rid@=1/uid@=2/nn@=观众/txt@=" + std::string(1u << 20, 'a') + "/level@=3/");
}
BENCHMARK(Decode1MiBChatLine)->Unit(benchmark::kMillisecond);

void DecodeChatLine(benchmark::State& state) {
  decode(state, "type@=chatmsg/rid@=1/uid@=2/nn@=观众/txt@=主播晚上好@S/level@=3/col@=0/cid@=abc/");
}
BENCHMARK(DecodeChatLine)->Unit(benchmark::kMicrosecond);

}  // namespace
