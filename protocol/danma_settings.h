#pragma once
// Numbers the protocol library reads from the settings. A value that is present but unusable
// (not a number, or outside the range the library can convert and use) is logged as an error
// naming its key, and the fallback is used instead.

#include <cstdint>

// A number in (low, high]; `fallback` when missing or unusable.
double danma_setting_number(const char* key, double fallback, double low, double high);
// A count of milliseconds in (0, INT32_MAX], fractions cut (at least 1).
int danma_setting_ms(const char* key, int fallback);
