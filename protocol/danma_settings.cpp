/*
 * Thin wrappers over platform::Settings that fix the protocol's keys, fallbacks and bounds.
 */
#include "protocol/danma_settings.h"

#include <climits>

#include "platform/base/settings.h"

double danma_setting_number(const char* key, double fallback, double low, double high) {
  return platform::Settings::number(key, fallback, low, high);
}

int danma_setting_ms(const char* key, int fallback) {
  // Bounds of [1, INT32_MAX] make this narrowing cast exact.
  int64_t ms = platform::Settings::integer(key, fallback, 1, INT32_MAX);
  return static_cast<int>(ms);
}

int64_t danma_keepalive_interval_ns() {
  double seconds = danma_setting_number("danmaku.keepalive_interval_seconds", 45.0, 0.0, 86400.0);
  // At most 86400 seconds, so at most 8.64e13 nanoseconds, far inside int64_t.
  return static_cast<int64_t>(seconds * 1e9);
}

int64_t danma_main_idle_limit_ns() { return 3 * danma_keepalive_interval_ns(); }
