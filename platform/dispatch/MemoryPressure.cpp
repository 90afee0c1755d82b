#include "dispatch/MemoryPressure.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace platform::dispatch {
namespace {

struct Registry {
    std::mutex mutex; // held while handlers run, so removal waits for a call in progress
    std::vector<MemoryPressure::Handler*> handlers;
};

// Never destroyed: handlers owned by other statics may go after it would.
Registry& registry()
{
    static Registry* const instance = new Registry;
    return *instance;
}

} // namespace

MemoryPressure::Handler::Handler(std::function<void()> onPressure) : onPressure_(std::move(onPressure))
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.handlers.push_back(this);
}

MemoryPressure::Handler::~Handler()
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.handlers.erase(std::find(r.handlers.begin(), r.handlers.end(), this));
}

void MemoryPressure::notify()
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    for (Handler* handler : r.handlers) {
        if (handler->onPressure_) handler->onPressure_();
    }
}

} // namespace platform::dispatch
