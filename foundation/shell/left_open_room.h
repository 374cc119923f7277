#pragma once
// A room the platform was told was opened, and not yet told was closed, is remembered across runs
// (its user's uid in the preferences, written at once): a run killed while live leaves it behind.
// The next start closes that room with the platform once the same user is signed in again, once,
// and the log says so. Main thread, but for the notification that may come on another.

#include <cstdint>
#include <string>

class ZVLeftOpenRoom {
 public:
  // The platform is about to be told that the room of `uid` opened.
  static void roomOpening(const std::string& uid);
  // A close is about to be sent: the ticket to hand to closeAnswered.
  static uint64_t closeSending();
  // The close was answered: on success the room is no longer remembered, unless one was opened
  // since the close went out.
  static void closeAnswered(uint64_t ticket, bool ok);
  // The uid whose room the last run left open, or empty.
  static std::string leftOpen();

  // At start: a room the last run left open is closed when its user is signed in (at once when
  // already). False when there is none.
  static bool closeWhenSignedIn();

  // Tests: forgets what this run did (the stored room stays, as after a kill).
  static void resetForTests();
};
