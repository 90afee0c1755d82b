#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace platform::graphics {

// Allocator for pixel memory. Elements are default-initialised (resizing does not zero bytes that
// a decoder is about to overwrite), and large blocks are mapped 2 MiB aligned and offered to the
// kernel for huge pages, which saves thousands of page faults per photo.
template <typename T>
class PixelAllocator {
public:
    using value_type = T;
    static constexpr std::size_t kHugePage = std::size_t{2} << 20;

    static constexpr std::size_t roundedUp(std::size_t bytes)
    {
        return (bytes + kHugePage - 1) / kHugePage * kHugePage;
    }

    PixelAllocator() = default;
    template <typename U>
    PixelAllocator(const PixelAllocator<U>&) noexcept // NOLINT: allocators convert implicitly
    {
    }

    T* allocate(std::size_t count)
    {
        if (count > std::numeric_limits<std::size_t>::max() / sizeof(T) - 2 * kHugePage) {
            throw std::bad_array_new_length();
        }
        const std::size_t bytes = count * sizeof(T);
        if (bytes < kHugePage) {
            return static_cast<T*>(::operator new(bytes));
        }
        // Mapped directly, so that the memory goes back to the system as soon as it is freed
        // (the heap would keep it, for blocks this size, once a few threads have used them).
        const std::size_t rounded = roundedUp(bytes);
        void* mapped = ::mmap(nullptr, rounded + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) {
            throw std::bad_alloc();
        }
        auto* start = static_cast<std::uint8_t*>(mapped);
        auto* aligned = reinterpret_cast<std::uint8_t*>((reinterpret_cast<std::uintptr_t>(start) + kHugePage - 1) /
                                                        kHugePage * kHugePage);
        if (aligned > start) {
            ::munmap(start, static_cast<std::size_t>(aligned - start));
        }
        const std::size_t after = kHugePage - static_cast<std::size_t>(aligned - start);
        if (after > 0) {
            ::munmap(aligned + rounded, after);
        }
        ::madvise(aligned, rounded, MADV_HUGEPAGE); // advice only: failure changes nothing
        return reinterpret_cast<T*>(aligned);
    }

    void deallocate(T* pointer, std::size_t count) noexcept
    {
        const std::size_t bytes = count * sizeof(T);
        if (bytes < kHugePage) {
            ::operator delete(pointer);
        } else {
            ::munmap(pointer, roundedUp(bytes));
        }
    }

    template <typename U>
    void construct(U* place) noexcept(std::is_nothrow_default_constructible_v<U>)
    {
        ::new (static_cast<void*>(place)) U;
    }
    template <typename U, typename... Args>
    void construct(U* place, Args&&... args)
    {
        ::new (static_cast<void*>(place)) U(std::forward<Args>(args)...);
    }

    template <typename U>
    bool operator==(const PixelAllocator<U>&) const noexcept
    {
        return true;
    }
};

using PixelStorage = std::vector<std::uint8_t, PixelAllocator<std::uint8_t>>;

} // namespace platform::graphics
