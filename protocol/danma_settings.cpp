#include "protocol/danma_settings.h"

#include <climits>

#include "platform/base/settings.h"

double danma_setting_number(const char* key, double fallback, double low, double high) {
  return platform::Settings::number(key, fallback, low, high);
}

int danma_setting_ms(const char* key, int fallback) {
  int64_t ms = platform::Settings::integer(key, fallback, 1, INT32_MAX);
  return static_cast<int>(ms);
}
