#include "protocol/danma_settings.h"

#include <climits>
#include <cmath>
#include <string>

#include "platform/base/log.h"
#include "platform/base/settings.h"

double danma_setting_number(const char* key, double fallback, double low, double high) {
  platform::Json value = platform::Settings::value(key);
  if (value.is_null()) return fallback;
  if (value.is_number()) {
    double number = value.get<double>();
    if (std::isfinite(number) && number > low && number <= high) return number;
  }
  std::string shown = value.dump();
  if (shown.size() > 40) shown = shown.substr(0, 40) + "...";
  platform::logf("[danma] settings error: \"%s\" is %s, not a number in (%g, %g]; using %g", key, shown.c_str(),
                 low, high, fallback);
  return fallback;
}

int danma_setting_ms(const char* key, int fallback) {
  int ms = static_cast<int>(danma_setting_number(key, fallback, 0.0, static_cast<double>(INT32_MAX)));
  return ms > 0 ? ms : 1;
}
