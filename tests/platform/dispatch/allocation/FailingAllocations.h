#pragma once

namespace platform::dispatch {

// While one lives, every operator new on the thread that made it throws std::bad_alloc.
// This program replaces the global operator new and delete for that.
class FailingAllocations {
public:
    FailingAllocations();
    ~FailingAllocations();
    FailingAllocations(const FailingAllocations&) = delete;
    FailingAllocations& operator=(const FailingAllocations&) = delete;
};

} // namespace platform::dispatch
