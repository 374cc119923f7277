#pragma once
// Numbers the protocol library reads from the settings, through the one table of bounds
// (platform/base/settings_ranges.cpp) on top of the range the library can convert and use: a
// value outside either is a settings error, logged once naming its key, and the fallback is
// used instead.

#include <cstdint>

// A number in [low, high] and the key's line of the table; `fallback` when missing or unusable.
double danma_setting_number(const char* key, double fallback, double low, double high);
// A count of milliseconds in [1, INT32_MAX] and the key's line of the table, fractions cut.
int danma_setting_ms(const char* key, int fallback);
