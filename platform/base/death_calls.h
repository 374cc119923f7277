#pragma once
// Calls made as the process dies of a sanitizer's report. Each sanitizer runtime keeps a single
// call to make before it ends the process, and a second caller of its setter would put its own
// in the place of the first one's: whoever wants one adds it here, and every call added is made.

namespace platform {

// Adds `call` (once, however often it is added; at most eight in all), and sets the one that
// makes them all in every sanitizer runtime the process has loaded. False when no runtime is
// loaded (a build without the sanitizers, which asks the dynamic loader nothing: the caller takes
// the fatal signals itself) or the list is full. Safe beside other threads opening and closing
// libraries. A call runs while the process dies: it writes or kills, nothing that allocates or
// locks.
bool addDeathCall(void (*call)());

}  // namespace platform
