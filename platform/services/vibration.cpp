/*
 * Plays nothing: each request only adds a "play" entry with the sound's id to the journal.
 */
#include "platform/services/vibration.h"

#include <string>

#include "platform/services/journal.h"

namespace platform::services {

void playSystemSound(uint32_t soundId) { record("system_sound", "play", std::to_string(soundId)); }

}  // namespace platform::services
