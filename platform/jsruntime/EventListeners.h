#pragma once

#include "jsruntime/ListenerCounts.h"
#include "jsruntime/ProtectedValue.h"

#include <JavaScriptCore/JavaScript.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform::jsruntime {

// Listeners added by host.addEventListener, by event name, in the order they were added.
// The table lives on the engine thread; its counts can be read from any thread.
class EventListeners {
public:
    // False when the function is already a listener of that event.
    bool add(JSContextRef context, const std::string& name, JSValueRef listener);
    bool remove(JSContextRef context, const std::string& name, JSValueRef listener);
    // A snapshot, so listeners may add or remove listeners while the event is delivered.
    std::vector<ProtectedValue> listenersOf(const std::string& name) const;
    // Shared with other threads, which may ask it while the table changes.
    const std::shared_ptr<ListenerCounts>& counts() const { return counts_; }
    void clear();

private:
    void updateCount(const std::string& name);

    std::map<std::string, std::vector<ProtectedValue>> listeners_;
    std::shared_ptr<ListenerCounts> counts_ = std::make_shared<ListenerCounts>();
};

} // namespace platform::jsruntime
