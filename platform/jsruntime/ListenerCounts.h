#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <string>

namespace platform::jsruntime {

// How many listeners each event has, readable from any thread.
class ListenerCounts {
public:
    bool has(const std::string& name) const;
    void set(const std::string& name, std::size_t count);
    void clear();

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::size_t> counts_;
};

} // namespace platform::jsruntime
