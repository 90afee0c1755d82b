/*
 * Puts the calling thread to sleep through the standard library.
 */
#include "dispatch/Sleep.h"

#include <chrono>
#include <thread>

namespace platform::dispatch {

void sleepMicroseconds(unsigned microseconds) { std::this_thread::sleep_for(std::chrono::microseconds(microseconds)); }

} // namespace platform::dispatch
