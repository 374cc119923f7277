/*
 * Keeps a process-wide journal of service calls behind one mutex. record appends an entry and
 * drops the oldest past kJournalCapacity, and the readers copy entries under the lock. The
 * observer is held as a shared pointer, so record can copy it under the lock and call it after
 * unlocking.
 */
#include "platform/services/journal.h"

#include <deque>
#include <memory>
#include <mutex>

namespace platform::services {
namespace {

std::mutex gMutex;
std::deque<JournalEntry> gEntries;
std::shared_ptr<const std::function<void(const JournalEntry&)>> gObserver;

}  // namespace

void record(std::string service, std::string call, std::string detail) {
  JournalEntry entry{std::move(service), std::move(call), std::move(detail)};
  std::shared_ptr<const std::function<void(const JournalEntry&)>> observer;
  {
    std::lock_guard lock(gMutex);
    gEntries.push_back(entry);
    // One push per call, so one pop holds the size at kJournalCapacity: the 4097th entry drops the
    // first.
    if (gEntries.size() > kJournalCapacity) gEntries.pop_front();
    observer = gObserver;
  }
  // The copied pointer keeps the observer alive even if it is replaced meanwhile. Calling it
  // unlocked lets it use journal() or record() without deadlock.
  if (observer && *observer) (*observer)(entry);
}

std::vector<JournalEntry> journal() {
  std::lock_guard lock(gMutex);
  return {gEntries.begin(), gEntries.end()};
}

std::vector<JournalEntry> journalOf(const std::string& service) {
  std::lock_guard lock(gMutex);
  std::vector<JournalEntry> out;
  for (const auto& e : gEntries)
    if (e.service == service) out.push_back(e);
  return out;
}

void clearJournal() {
  std::lock_guard lock(gMutex);
  gEntries.clear();
}

void setJournalObserver(std::function<void(const JournalEntry&)> observer) {
  std::lock_guard lock(gMutex);
  gObserver = observer ? std::make_shared<const std::function<void(const JournalEntry&)>>(std::move(observer))
                       : nullptr;
}

}  // namespace platform::services
