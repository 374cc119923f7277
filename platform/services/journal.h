#pragma once
// What the outside services were asked, in order. The services here stand in for the
// analytics client, the social share service, the system's permission prompts and the movie
// player: they do nothing visible, so what they were told is the result, and tests read it.
// Secrets never go in: callers record masked values (maskSecret).

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace platform::services {

struct JournalEntry {
  std::string service;  // "analytics", "share", "permissions", "movie"
  std::string call;     // what was asked ("start", "register_notifications", ...)
  std::string detail;   // the arguments as text, secrets masked
};

// The journal keeps the newest entries only: the application records every vibration and
// background notification for as long as it runs.
inline constexpr size_t kJournalCapacity = 4096;

void record(std::string service, std::string call, std::string detail = {});
std::vector<JournalEntry> journal();
// Entries of one service, in order.
std::vector<JournalEntry> journalOf(const std::string& service);
void clearJournal();
// Called (on the recording thread, outside the journal's lock) after each entry; tests use it
// to see the order of these calls among other things they watch. nullptr: none.
void setJournalObserver(std::function<void(const JournalEntry&)> observer);

}  // namespace platform::services
