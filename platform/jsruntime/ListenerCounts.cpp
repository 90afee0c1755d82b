/*
 * Keeps a mutex-guarded map from event name to listener count, so any thread can ask whether an
 * event has listeners.
 */
#include "jsruntime/ListenerCounts.h"

namespace platform::jsruntime {

bool ListenerCounts::has(const std::string& name) const
{
    std::lock_guard lock(mutex_);
    auto found = counts_.find(name);
    return found != counts_.end() && found->second > 0;
}

void ListenerCounts::set(const std::string& name, std::size_t count)
{
    std::lock_guard lock(mutex_);
    // A count of zero removes the entry, so the map only ever holds positive counts.
    if (count == 0)
        counts_.erase(name);
    else
        counts_[name] = count;
}

void ListenerCounts::clear()
{
    std::lock_guard lock(mutex_);
    counts_.clear();
}

} // namespace platform::jsruntime
