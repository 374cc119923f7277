// The received-text intake against the floods a hostile answer or viewer can send: its cost
// must follow the field's limit, not the text (target: 1 MiB of '&' through the decoding door
// within 20 ms). The whole-text decoder is measured beside it for scale.
#include <benchmark/benchmark.h>

#include <string>

#include "foundation/strings/zv_received_text.h"
#include "foundation/strings/zv_string_helpers.h"
#include "platform/base/value.h"

namespace {

using zv::received::Field;

const std::string& flood(char c) {
  static std::string texts[256];
  std::string& text = texts[static_cast<unsigned char>(c)];
  if (text.empty()) text.assign(1u << 20, c);
  return text;
}

void DecodedName1MiBOfAmpersands(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(zv::received::decoded(flood('&'), Field::Name));
}
BENCHMARK(DecodedName1MiBOfAmpersands)->Unit(benchmark::kMillisecond);

void DecodedTitle1MiBOfAmpersands(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(zv::received::decoded(flood('&'), Field::Broadcast));
}
BENCHMARK(DecodedTitle1MiBOfAmpersands)->Unit(benchmark::kMillisecond);

void ShownName2MiBOfControls(benchmark::State& state) {
  const std::string text = flood('\x01') + flood('\x01');
  for (auto _ : state) benchmark::DoNotOptimize(zv::received::shown(text, Field::Name));
}
BENCHMARK(ShownName2MiBOfControls)->Unit(benchmark::kMillisecond);

void ShownChat2MiBOfLineBreaks(benchmark::State& state) {
  const std::string text = flood('\n') + flood('\n');
  for (auto _ : state) benchmark::DoNotOptimize(zv::received::shown(text, Field::Chat));
}
BENCHMARK(ShownChat2MiBOfLineBreaks)->Unit(benchmark::kMillisecond);

void WholeTextDecoder1MiBOfAmpersands(benchmark::State& state) {
  const platform::Value value(flood('&'));
  for (auto _ : state) benchmark::DoNotOptimize(zv::htmlDecodedString(value));
}
BENCHMARK(WholeTextDecoder1MiBOfAmpersands)->Unit(benchmark::kMillisecond);

}  // namespace
