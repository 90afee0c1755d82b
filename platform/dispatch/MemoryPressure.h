#pragma once

#include <functional>

namespace platform::dispatch {

// The process's memory-pressure source. Caches that can make their contents again register a
// handler that frees them; the application loop notifies when the system warns that memory is
// short. Handlers run on the notifying thread, one at a time, in the order they were added.
class MemoryPressure {
public:
    // Keeps a handler registered for its lifetime. Destroying it waits for a call of the
    // handler in progress on another thread, so what the handler uses may go right after.
    class Handler {
    public:
        explicit Handler(std::function<void()> onPressure);
        ~Handler();
        Handler(const Handler&) = delete;
        Handler& operator=(const Handler&) = delete;

    private:
        friend class MemoryPressure;
        std::function<void()> onPressure_;
    };

    // Calls every registered handler. A handler must not add or remove handlers, nor notify.
    static void notify();
};

} // namespace platform::dispatch
