/*
 * Checks that each vibrate call is journaled as a system sound "play" with detail 4095, kept in
 * call order among other system sounds.
 */
#include <gtest/gtest.h>

#include "platform/services/journal.h"
#include "platform/services/vibration.h"

namespace {

using namespace platform::services;

TEST(VibrationTest, EachVibrationIsOneRecordedSystemSound) {
  // Clears earlier entries so the three counted sounds come only from these calls.
  clearJournal();
  vibrate();
  playSystemSound(1007);
  vibrate();
  auto sounds = journalOf("system_sound");
  ASSERT_EQ(sounds.size(), 3u);
  EXPECT_EQ(sounds[0].call, "play");
  EXPECT_EQ(sounds[0].detail, "4095");
  EXPECT_EQ(sounds[1].detail, "1007");
  EXPECT_EQ(sounds[2].detail, "4095");
}

}  // namespace
