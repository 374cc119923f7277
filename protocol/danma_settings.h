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

// The keep-alive cadence of both links ("danmaku.keepalive_interval_seconds", at most a day, so
// a few of it on top of the monotonic clock stay far inside 64 bits).
int64_t danma_keepalive_interval_ns();
// The main link ends when nothing at all has arrived on either link for this long (three
// intervals): its server answers every keep-alive, so that much silence means it is gone even if
// its socket stays open, while an answer one interval late, or a quiet main link beside a group
// link that carries the room's chat, keeps it.
int64_t danma_main_idle_limit_ns();
// The main link also ends at a keep-alive pass that finds this many keep-alives in a row sent on
// it without an answer since: a server that is slow but answers keeps its link, one that stopped
// answering loses it about three intervals after its last answer.
constexpr int kDanmaUnansweredKeepAliveLimit = 2;
