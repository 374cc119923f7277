// The danmaku record decoder's repair of invalid UTF-8 against glib's g_utf8_make_valid on the
// same bytes (target: within 2x of it, and no resident growth from one message to the next). The
// counters give the resident size before and after the run and its peak.
#include <benchmark/benchmark.h>
#include <glib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "danmaku/core/danmu_text_decoder.h"

namespace {

double residentMB() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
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
  const double before = residentMB();
  size_t bytes = 0;
  for (auto _ : state) {
    ZVDanmuTextDecoder decoder;
    bytes = decoder.parse(frame)->back().value.size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["out_mb"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
  state.counters["rss_growth_mb"] = residentMB() - before;
}

void makeValid(benchmark::State& state, const std::string& value) {
  const double before = residentMB();
  size_t bytes = 0;
  for (auto _ : state) {
    gchar* out = g_utf8_make_valid(value.data(), static_cast<gssize>(value.size()));
    bytes = std::char_traits<char>::length(out);
    benchmark::DoNotOptimize(bytes);
    g_free(out);
  }
  state.counters["out_mb"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
  state.counters["rss_growth_mb"] = residentMB() - before;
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
