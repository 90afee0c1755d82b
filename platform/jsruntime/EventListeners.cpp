/*
 * Keeps a list of protected listener values for each event and copies each list's length into the
 * shared ListenerCounts after every change. Listeners are compared with JavaScript strict
 * equality, so a function appears at most once per event. A list that becomes empty is erased from
 * the map.
 */
#include "jsruntime/EventListeners.h"

#include <algorithm>

namespace platform::jsruntime {

bool EventListeners::add(JSContextRef context, const std::string& name, JSValueRef listener)
{
    // operator[] creates the list for a new name, so the first add needs no separate insert.
    auto& list = listeners_[name];
    const bool present = std::any_of(list.begin(), list.end(), [&](const ProtectedValue& existing) {
        return JSValueIsStrictEqual(context, existing.get(), listener);
    });
    if (present) return false;
    list.emplace_back(context, listener);
    updateCount(name);
    return true;
}

bool EventListeners::remove(JSContextRef context, const std::string& name, JSValueRef listener)
{
    auto found = listeners_.find(name);
    if (found == listeners_.end()) return false;
    auto& list = found->second;
    auto it = std::find_if(list.begin(), list.end(), [&](const ProtectedValue& existing) {
        return JSValueIsStrictEqual(context, existing.get(), listener);
    });
    if (it == list.end()) return false;
    list.erase(it);
    // Only events with listeners stay in the map; updateCount then finds none and records 0.
    if (list.empty()) listeners_.erase(found);
    updateCount(name);
    return true;
}

std::vector<ProtectedValue> EventListeners::listenersOf(const std::string& name) const
{
    auto found = listeners_.find(name);
    // A copy, so changes to the table during delivery do not affect the caller's list.
    return found == listeners_.end() ? std::vector<ProtectedValue>{} : found->second;
}

void EventListeners::clear()
{
    listeners_.clear();
    // The shared counts are cleared together with the table, so other threads see no counts left
    // over.
    counts_->clear();
}

void EventListeners::updateCount(const std::string& name)
{
    auto found = listeners_.find(name);
    const std::size_t count = found == listeners_.end() ? 0 : found->second.size();
    counts_->set(name, count);
}

} // namespace platform::jsruntime
