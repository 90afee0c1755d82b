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
// a decoder is about to overwrite), and large blocks are 2 MiB aligned and offered to the kernel
// for huge pages, which saves thousands of page faults per photo.
template <typename T>
class PixelAllocator {
public:
    using value_type = T;
    static constexpr std::size_t kHugePage = std::size_t{2} << 20;

    PixelAllocator() = default;
    template <typename U>
    PixelAllocator(const PixelAllocator<U>&) noexcept // NOLINT: allocators convert implicitly
    {
    }

    T* allocate(std::size_t count)
    {
        if (count > std::numeric_limits<std::size_t>::max() / sizeof(T) - kHugePage) {
            throw std::bad_array_new_length();
        }
        const std::size_t bytes = count * sizeof(T);
        if (bytes < kHugePage) {
            return static_cast<T*>(::operator new(bytes));
        }
        const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
        void* memory = std::aligned_alloc(kHugePage, rounded);
        if (memory == nullptr) {
            throw std::bad_alloc();
        }
        ::madvise(memory, rounded, MADV_HUGEPAGE); // advice only: failure changes nothing
        return static_cast<T*>(memory);
    }

    void deallocate(T* pointer, std::size_t count) noexcept
    {
        if (count * sizeof(T) < kHugePage) {
            ::operator delete(pointer);
        } else {
            std::free(pointer);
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
