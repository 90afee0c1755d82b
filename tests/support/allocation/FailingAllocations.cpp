/*
 * Replaces the global operator new and delete so that allocations can be made to fail on demand,
 * per thread. Each FailingAllocations registers itself in the thread-local `current` and keeps the
 * previous one in outer_, forming a stack on each thread. Every replacement new first asks
 * FailingAllocationsAccess::allow(), which counts against the innermost object's budget and throws
 * std::bad_alloc once it is spent. The nothrow forms turn that throw into nullptr. Every delete
 * form uses std::free, which releases both malloc and aligned_alloc memory.
 */
#include "FailingAllocations.h"

#include <cstdlib>
#include <limits>
#include <new>

namespace plovex::testing {

namespace {

// Null means no object is active on this thread, so every allocation is allowed.
thread_local FailingAllocations* current = nullptr;

} // namespace

struct FailingAllocationsAccess {
    // Counts an allocation on this thread; false when it must fail.
    static bool allow() noexcept
    {
        FailingAllocations* failing = current;
        if (failing == nullptr) return true;
        // With allowed_ = 2, the first two calls pass and every later one fails and adds to
        // failures_. With allowed_ = 0, the first call already fails.
        if (failing->allocations_ < failing->allowed_) {
            ++failing->allocations_;
            return true;
        }
        ++failing->failures_;
        return false;
    }
};

FailingAllocations::FailingAllocations() : FailingAllocations(0) {}

FailingAllocations::FailingAllocations(std::size_t allowed) : allowed_(allowed), outer_(current) { current = this; }

// Restoring outer_ relies on the objects on a thread ending in the reverse order they were made,
// as scoped objects do.
FailingAllocations::~FailingAllocations() { current = outer_; }

} // namespace plovex::testing

namespace {

void* allocate(std::size_t size)
{
    if (!plovex::testing::FailingAllocationsAccess::allow()) throw std::bad_alloc();
    // A zero-byte request gets a one-byte block, so new still answers a distinct non-null pointer.
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::align_val_t alignment)
{
    if (!plovex::testing::FailingAllocationsAccess::allow()) throw std::bad_alloc();
    const auto align = static_cast<std::size_t>(alignment);
    // This check keeps size + align - 1 below from overflowing.
    if (size > std::numeric_limits<std::size_t>::max() - align) throw std::bad_alloc();
    // aligned_alloc wants a multiple of the alignment.
    const std::size_t rounded = (size == 0 ? align : (size + align - 1) / align * align);
    if (void* memory = std::aligned_alloc(align, rounded)) return memory;
    throw std::bad_alloc();
}

template <typename F>
void* orNull(F allocation) noexcept
{
    try {
        return allocation();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

} // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return orNull([size] { return allocate(size); });
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return orNull([size] { return allocate(size); });
}
void* operator new(std::size_t size, std::align_val_t alignment) { return allocateAligned(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return allocateAligned(size, alignment); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return orNull([size, alignment] { return allocateAligned(size, alignment); });
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return orNull([size, alignment] { return allocateAligned(size, alignment); });
}

void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, std::align_val_t, const std::nothrow_t&) noexcept { std::free(memory); }
