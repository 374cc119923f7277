#pragma once
// System sounds and the vibration. The desktop build has neither a speaker prompt nor a motor,
// so each sound played is recorded in the journal (service "system_sound", call "play", the
// sound's id as detail) for tests to read.
#include <cstdint>

namespace platform::services {

// The id of the system sound that makes the device vibrate once.
inline constexpr uint32_t kSystemSoundVibrate = 4095;

void playSystemSound(uint32_t soundId);
// One short vibration.
inline void vibrate() { playSystemSound(kSystemSoundVibrate); }

}  // namespace platform::services
