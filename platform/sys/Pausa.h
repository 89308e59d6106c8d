#pragma once
// The program's fixed pauses (before a service call, before printing). They
// block the calling thread, as the counter road expects; tests replace the
// sleeper so a run does not wait for real and can see what was asked.
#include <functional>

namespace sys {

using Sleeper = std::function<void(int milliseconds)>;

// Waits `milliseconds` through the installed sleeper.
void Pausa(int milliseconds);

// Installs a sleeper (an empty one restores the real wait) and returns the
// one it replaces.
Sleeper SetSleeper(Sleeper sleeper);

} // namespace sys
