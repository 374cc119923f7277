// The danmaku record decoder's repair of invalid UTF-8 against glib's g_utf8_make_valid on the
// same bytes (target: within 2x of it, and no growth from one message to the next). The counters
// give the heap each side still holds after its messages, counted in the bytes malloc has handed
// out, not in resident pages: those depend on what the allocator kept from the benchmarks that
// ran before (a large block freed moves its threshold for giving pages back to the system).
#include <benchmark/benchmark.h>
#include <glib.h>

#include <string>

#include "bench/danmaku_core/heap_use.h"
#include "danmaku/core/danmu_text_decoder.h"

namespace {

// Heap bytes still held after the run that were not before it, in MB (negative: fewer).
double heapGrowthMB(size_t before) {
  return (static_cast<double>(zvbench::mallocInUseBytes()) - static_cast<double>(before)) / (1024.0 * 1024.0);
}

const std::string& invalidBytes() {
  static const std::string text(1u << 20, '\xFF');
  return text;
}

// Chinese chat text with a stray byte every 61 bytes.
const std::string& mostlyValid() {
  static const std::string text = [] {
    std::string t;
    while (t.size() < (1u << 20)) {
      for (int i = 0; i < 20; ++i) t += "弹";
      t += '\x80';
    }
    return t;
  }();
  return text;
}

void decode(benchmark::State& state, const std::string& value) {
  const std::string frame = "type@=chatmsg/txt@=" + value + "/";
  const size_t before = zvbench::mallocInUseBytes();
  size_t bytes = 0;
  for (auto _ : state) {
    ZVDanmuTextDecoder decoder;
    bytes = decoder.parse(frame)->back().value.size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["out_mb"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
  state.counters["heap_growth_mb"] = heapGrowthMB(before);
}

void makeValid(benchmark::State& state, const std::string& value) {
  const size_t before = zvbench::mallocInUseBytes();
  size_t bytes = 0;
  for (auto _ : state) {
    gchar* out = g_utf8_make_valid(value.data(), static_cast<gssize>(value.size()));
    bytes = std::char_traits<char>::length(out);
    benchmark::DoNotOptimize(bytes);
    g_free(out);
  }
  state.counters["out_mb"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
  state.counters["heap_growth_mb"] = heapGrowthMB(before);
}

void DecoderRepair1MiBOfFF(benchmark::State& state) { decode(state, invalidBytes()); }
BENCHMARK(DecoderRepair1MiBOfFF)->Unit(benchmark::kMillisecond);
void GlibMakeValid1MiBOfFF(benchmark::State& state) { makeValid(state, invalidBytes()); }
BENCHMARK(GlibMakeValid1MiBOfFF)->Unit(benchmark::kMillisecond);

void DecoderRepair1MiBMostlyValid(benchmark::State& state) { decode(state, mostlyValid()); }
BENCHMARK(DecoderRepair1MiBMostlyValid)->Unit(benchmark::kMillisecond);
void GlibMakeValid1MiBMostlyValid(benchmark::State& state) { makeValid(state, mostlyValid()); }
BENCHMARK(GlibMakeValid1MiBMostlyValid)->Unit(benchmark::kMillisecond);

}  // namespace
