/*
 * Replaces the global operator new and delete with malloc and free. While a FailingAllocations
 * object lives, every form of new on its thread fails: the throwing forms throw std::bad_alloc and
 * the nothrow forms return null. Other threads allocate normally. Every delete form frees, because
 * every new form allocates with malloc.
 */
#include "FailingAllocations.h"

#include <cstdlib>
#include <new>

namespace {

// thread_local, so only the thread that made the object sees failures.
thread_local bool failing = false;

} // namespace

namespace platform::dispatch {

// Sets the flag for this thread; the destructor clears it again.
FailingAllocations::FailingAllocations() { failing = true; }
FailingAllocations::~FailingAllocations() { failing = false; }

} // namespace platform::dispatch

void* operator new(std::size_t size)
{
    if (failing) throw std::bad_alloc();
    // A size of 0 asks malloc for 1 byte, so new(0) still gets a non-null pointer. A real malloc
    // failure throws as well.
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}

// The array form goes through the scalar one, so it fails while the flag is set.
void* operator new[](std::size_t size) { return ::operator new(size); }

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    // The nothrow forms turn bad_alloc, forced or real, into nullptr.
    try {
        return ::operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return ::operator new(size, std::nothrow); }

// Every new form uses malloc, so every delete form, sized or nothrow, just frees.
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
