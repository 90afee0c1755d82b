#pragma once

#include <cstddef>
#include <functional>

namespace platform::dispatch {

// Runs work(0) ... work(iterations - 1), each once, in any order and partly at the same time:
// on the calling thread and on a small process-wide set of helper threads. Returns when every
// call has returned. The calling thread always takes part, so nested or simultaneous calls
// from several threads never wait for each other. When calls throw, the first exception caught
// is rethrown here once all have ended. The helper threads last until the process ends, so calls
// made while it exits (from exit handlers or static destructors) work as at any other time.
void concurrentPerform(std::size_t iterations, const std::function<void(std::size_t)>& work);

// Splits [0, count) into bands of at least `minimum` items each (one band when count is below
// it), a couple per thread so that a thread slowed by other work delays the whole less, and runs
// work(first, last) for each band [first, last) as concurrentPerform does.
void concurrentBands(std::size_t count, std::size_t minimum,
                     const std::function<void(std::size_t first, std::size_t last)>& work);

// How many threads concurrentPerform spreads over (the caller included): the CPUs this process
// may run on, at most 4, at least 1.
std::size_t concurrentWidth();

} // namespace platform::dispatch
