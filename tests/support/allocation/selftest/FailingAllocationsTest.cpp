/*
 * Checks FailingAllocations against the replaced operator new: full failure, countdowns, the
 * nothrow, array and aligned forms, other threads and nested objects. Each test records its
 * results inside the scope where failing is active and asserts after it. That way, any allocations
 * the assertions make are neither counted nor failed.
 */
#include "support/allocation/FailingAllocations.h"

#include <cstdint>
#include <new>
#include <thread>

#include <gtest/gtest.h>

namespace plovex::testing {
namespace {

// Allocates `count` ints one by one and answers how many it got before one failed.
int allocateUpTo(int count)
{
    int made = 0;
    try {
        for (; made < count; ++made) {
            ::operator delete(::operator new(sizeof(int))); // a call, which the compiler keeps
        }
    } catch (const std::bad_alloc&) {
    }
    return made;
}

TEST(FailingAllocationsTest, EveryAllocationFailsWhileOneLives)
{
    int made = -1;
    bool failed = false;
    {
        FailingAllocations failing;
        made = allocateUpTo(3);
        failed = failing.anyFailed();
    }
    EXPECT_EQ(made, 0);
    EXPECT_TRUE(failed);
    EXPECT_EQ(allocateUpTo(3), 3);
}

TEST(FailingAllocationsTest, CountdownLetsTheFirstAllocationsThrough)
{
    int made = -1;
    std::size_t allocations = 0;
    std::size_t failures = 0;
    {
        FailingAllocations failing(2);
        made = allocateUpTo(5);
        // The first call gets two allocations and fails on the third, and the second call fails at
        // once. So made is 2 + 0, and failures is 2.
        made += allocateUpTo(5); // still failing
        allocations = failing.allocations();
        failures = failing.failures();
    }
    EXPECT_EQ(made, 2);
    EXPECT_EQ(allocations, 2u);
    EXPECT_EQ(failures, 2u);
}

TEST(FailingAllocationsTest, CountdownNotReachedHasNoFailure)
{
    int made = -1;
    bool failed = true;
    std::size_t allocations = 0;
    {
        FailingAllocations failing(10);
        made = allocateUpTo(4);
        failed = failing.anyFailed();
        allocations = failing.allocations();
    }
    EXPECT_EQ(made, 4);
    EXPECT_FALSE(failed);
    EXPECT_EQ(allocations, 4u);
}

TEST(FailingAllocationsTest, NothrowAndArrayAndAlignedFormsFailToo)
{
    // The pointer starts non-null, so a null afterwards shows that the nothrow call returned it.
    void* nothrow = reinterpret_cast<void*>(1);
    bool arrayThrew = false;
    bool alignedThrew = false;
    {
        FailingAllocations failing;
        nothrow = ::operator new(16, std::nothrow);
        try {
            ::operator delete[](::operator new[](16));
        } catch (const std::bad_alloc&) {
            arrayThrew = true;
        }
        try {
            ::operator delete (::operator new (64, std::align_val_t{64}), std::align_val_t{64});
        } catch (const std::bad_alloc&) {
            alignedThrew = true;
        }
    }
    EXPECT_EQ(nothrow, nullptr);
    EXPECT_TRUE(arrayThrew);
    EXPECT_TRUE(alignedThrew);
    // After the scope, the aligned form works again and honours the 64-byte alignment.
    void* wide = ::operator new (64, std::align_val_t{64});
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(wide) % 64, 0u);
    ::operator delete (wide, std::align_val_t{64});
}

TEST(FailingAllocationsTest, OtherThreadsAllocateFreely)
{
    int madeElsewhere = 0;
    std::thread other;
    {
        FailingAllocations failing(1); // the thread's state
        // The new thread's `current` is null, so all 100 of its allocations pass while the main
        // thread's object is active. Joining inside the scope keeps that object active for the
        // whole run.
        other = std::thread([&madeElsewhere] { madeElsewhere = allocateUpTo(100); });
        other.join();
    }
    EXPECT_EQ(madeElsewhere, 100);
}

TEST(FailingAllocationsTest, InnerOneEndsAndTheOuterAppliesAgain)
{
    int inner = -1;
    int outer = -1;
    bool outerFailed = false;
    {
        FailingAllocations failing;
        {
            FailingAllocations allowing(3);
            inner = allocateUpTo(3);
        }
        // With the inner object gone, the outer one, which has no allowance, applies again and
        // fails the first allocation.
        outer = allocateUpTo(3);
        outerFailed = failing.anyFailed();
    }
    EXPECT_EQ(inner, 3);
    EXPECT_EQ(outer, 0);
    EXPECT_TRUE(outerFailed);
}

} // namespace
} // namespace plovex::testing
