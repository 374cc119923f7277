// The danmaku record decoder against the frames a hostile server can send: its work must stop at
// the record's item bound (target: 1 MiB of "/" within 50 ms and 20 MB). A real chat line is
// measured beside it for scale; the counters give the items kept and the peak resident size.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <string>

#include "danmaku/core/danmu_text_decoder.h"

namespace {

double peakResidentMB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void decode(benchmark::State& state, const std::string& frame) {
  size_t items = 0;
  for (auto _ : state) {
    ZVDanmuTextDecoder decoder;
    items = decoder.parse(frame)->size();
    benchmark::DoNotOptimize(items);
  }
  state.counters["items"] = static_cast<double>(items);
  state.counters["peak_rss_mb"] = peakResidentMB();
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
