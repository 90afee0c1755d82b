#pragma once

#include <cstddef>

namespace plovex::testing {

// Makes operator new fail on the thread that made it, while it lives; other threads allocate
// freely. A program that links plovex_failing_allocations has the global operator new and delete
// replaced for that (and only such a program: link it in a test program of its own).
class FailingAllocations {
public:
    // Every allocation throws std::bad_alloc.
    FailingAllocations();
    // The first `allowed` allocations succeed; every later one throws std::bad_alloc.
    explicit FailingAllocations(std::size_t allowed);
    // Ends the failing; one made before on the same thread applies again.
    ~FailingAllocations();
    FailingAllocations(const FailingAllocations&) = delete;
    FailingAllocations& operator=(const FailingAllocations&) = delete;

    // How many allocations succeeded, and how many failed, so far.
    std::size_t allocations() const { return allocations_; }
    std::size_t failures() const { return failures_; }
    // True once an allocation failed: a countdown that ends without one went past the last.
    bool anyFailed() const { return failures_ > 0; }

private:
    friend struct FailingAllocationsAccess;

    std::size_t allowed_;
    std::size_t allocations_ = 0;
    std::size_t failures_ = 0;
    FailingAllocations* outer_;
};

} // namespace plovex::testing
