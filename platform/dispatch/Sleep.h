#pragma once

namespace platform::dispatch {

// Blocks the calling thread for at least the given number of microseconds.
void sleepMicroseconds(unsigned microseconds);

} // namespace platform::dispatch
