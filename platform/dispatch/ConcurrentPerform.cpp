/*
 * Runs indexed work in parallel on the calling thread and on a pool of helper threads that is
 * created on first use and never destroyed. Each call builds a Job on its own stack, with an
 * atomic counter that hands out the indices. The caller queues the Job, wakes helpers and runs
 * indices itself. It then removes the Job and waits under the pool's mutex until every index is
 * counted and no helper remains inside. Helpers work only on the Job at the front of the queue.
 */
#include "dispatch/ConcurrentPerform.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace platform::dispatch {
namespace {

constexpr std::size_t kMaxWidth = 4;

std::size_t usableProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    // Prefers the affinity mask, which may be narrower than the machine; hardware_concurrency may
    // return 0, hence the floor of 1.
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return static_cast<std::size_t>(count);
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

// One call of concurrentPerform; lives on the caller's stack until every thread has left it.
struct Job {
    const std::function<void(std::size_t)>* work = nullptr;
    std::size_t iterations = 0;
    std::atomic<std::size_t> next{0};
    // Guarded by the pool's mutex.
    std::size_t done = 0;
    std::size_t helpersInside = 0;
    std::exception_ptr exception;

    // Runs iterations until none is left; returns how many ran here.
    std::size_t runSome(std::exception_ptr& exception)
    {
        std::size_t ran = 0;
        // fetch_add gives each index to exactly one thread, and values past iterations are
        // discarded. A throwing call is recorded, keeping the first, and the loop goes on, so
        // every index still runs.
        for (std::size_t i = next.fetch_add(1); i < iterations; i = next.fetch_add(1)) {
            try {
                (*work)(i);
            } catch (...) {
                if (!exception) exception = std::current_exception();
            }
            ++ran;
        }
        return ran;
    }
    bool exhausted() const { return next.load() >= iterations; }
};

class Pool {
public:
    explicit Pool(std::size_t helpers)
    {
        threads_.reserve(helpers);
        for (std::size_t i = 0; i < helpers; ++i) {
            try {
                threads_.emplace_back([this] { serve(); });
            } catch (const std::system_error&) {
                break; // fewer helpers only means less parallelism
            }
        }
    }

    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    void perform(Job& job)
    {
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(&job);
        }
        // With two iterations the caller runs one itself, so a single helper is enough.
        if (job.iterations > 2) {
            wake_.notify_all();
        } else {
            wake_.notify_one();
        }
        std::exception_ptr exception;
        const std::size_t ran = job.runSome(exception);
        std::unique_lock lock(mutex_);
        job.done += ran;
        if (exception && !job.exception) job.exception = exception;
        // Once the Job is removed under the lock, no helper can pick it up, and helpersInside
        // (raised under the same lock) covers the helpers already running it, so the stack Job
        // outlives every use.
        removeLocked(job);
        finished_.wait(lock, [&] { return job.done == job.iterations && job.helpersInside == 0; });
    }

private:
    void removeLocked(Job& job)
    {
        const auto found = std::find(jobs_.begin(), jobs_.end(), &job);
        if (found != jobs_.end()) jobs_.erase(found);
    }

    void serve()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return !jobs_.empty(); });
            Job& job = *jobs_.front();
            // A front Job whose indices are all handed out is dropped, so helpers move on to the
            // next Job.
            if (job.exhausted()) {
                removeLocked(job);
                continue;
            }
            ++job.helpersInside;
            lock.unlock();
            std::exception_ptr exception;
            const std::size_t ran = job.runSome(exception);
            lock.lock();
            job.done += ran;
            if (exception && !job.exception) job.exception = exception;
            --job.helpersInside;
            removeLocked(job);
            if (job.done == job.iterations && job.helpersInside == 0) finished_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable finished_;
    std::deque<Job*> jobs_;
    std::vector<std::thread> threads_;
};

// Never destroyed (its helpers never stop): work may still come in while the process exits.
Pool& pool()
{
    // One helper fewer than the width, since the caller also runs: a width of 4 gives 3 helpers.
    static Pool* const instance = new Pool(concurrentWidth() - 1);
    return *instance;
}

} // namespace

std::size_t concurrentWidth()
{
    static const std::size_t width = std::clamp<std::size_t>(usableProcessors(), 1, kMaxWidth);
    return width;
}

void concurrentPerform(std::size_t iterations, const std::function<void(std::size_t)>& work)
{
    if (iterations == 0) return;
    Job job;
    job.work = &work;
    job.iterations = iterations;
    if (iterations == 1 || concurrentWidth() == 1) {
        std::exception_ptr exception;
        job.runSome(exception);
        if (exception) std::rethrow_exception(exception);
        return;
    }
    pool().perform(job);
    if (job.exception) std::rethrow_exception(job.exception);
}

void concurrentBands(std::size_t count, std::size_t minimum,
                     const std::function<void(std::size_t first, std::size_t last)>& work)
{
    if (count == 0) return;
    // For count 1080, minimum 64 and width 4: 1080 / 64 = 16, clamped to 8 bands, and band 3
    // covers 405 up to 540. Each band ends where the next begins, so together they cover [0,
    // count).
    const std::size_t bands =
        std::clamp<std::size_t>(count / std::max<std::size_t>(minimum, 1), 1, concurrentWidth() * 2);
    concurrentPerform(bands, [&](std::size_t band) { work(count * band / bands, count * (band + 1) / bands); });
}

} // namespace platform::dispatch
