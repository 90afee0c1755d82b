/*
 * Implements setTimeout, setInterval and their clear functions on top of the event loop. schedule
 * stores the protected callback and extra arguments in entries_ under the loop's timer id. When
 * the timer runs, fire looks the entry up and calls the callback. cancel and clear remove entries
 * and cancel the loop timers. A timer whose entry is gone does nothing when it fires.
 */
#include "jsruntime/Timers.h"

#include "jsruntime/NativeFunction.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

namespace platform::jsruntime {
namespace {

// Delays beyond this (about 24.8 days, the usual signed 32-bit millisecond limit) are clamped.
constexpr double kMaxDelayMilliseconds = 2147483647.0;

std::chrono::microseconds delayOf(JSContextRef context, size_t argc, const JSValueRef argv[], double minimum)
{
    double milliseconds = 0;
    if (argc > 1) {
        milliseconds = JSValueToNumber(context, argv[1], nullptr);
        if (!std::isfinite(milliseconds) || milliseconds < minimum) milliseconds = minimum;
    }
    milliseconds = std::min(std::max(milliseconds, minimum), kMaxDelayMilliseconds);
    return std::chrono::microseconds(static_cast<long long>(milliseconds * 1000.0));
}

} // namespace

Timers::Timers(EventLoop& loop, ExceptionReporter reportException)
    : loop_(loop), reportException_(std::move(reportException))
{
}

void Timers::install(JSContextRef context)
{
    JSObjectRef global = JSContextGetGlobalObject(context);
    NativeFunction::install(context, global, "setTimeout",
                            [this](JSContextRef ctx, JSObjectRef, size_t argc, const JSValueRef argv[],
                                   JSValueRef* exception) { return schedule(ctx, argc, argv, exception, false); });
    NativeFunction::install(context, global, "setInterval",
                            [this](JSContextRef ctx, JSObjectRef, size_t argc, const JSValueRef argv[],
                                   JSValueRef* exception) { return schedule(ctx, argc, argv, exception, true); });
    // Both clear functions share one implementation, so either can cancel a timer made by either
    // set function.
    for (const char* name : {"clearTimeout", "clearInterval"}) {
        NativeFunction::install(context, global, name,
                                [this](JSContextRef ctx, JSObjectRef, size_t argc, const JSValueRef argv[],
                                       JSValueRef*) { return cancel(ctx, argc, argv); });
    }
}

JSValueRef Timers::schedule(JSContextRef context, size_t argc, const JSValueRef argv[], JSValueRef* exception,
                            bool repeating)
{
    const char* name = repeating ? "setInterval" : "setTimeout";
    if (argc == 0 || !JSValueIsObject(context, argv[0]) ||
        !JSObjectIsFunction(context, JSValueToObject(context, argv[0], nullptr))) {
        // A non-function first argument, including a string of code, throws a TypeError instead of
        // being evaluated.
        return NativeFunction::throwTypeError(context, exception,
                                              std::string(name) + ": the first argument must be a function");
    }
    Entry entry;
    entry.callback = ProtectedValue(context, argv[0]);
    entry.repeating = repeating;
    // Arguments after the delay are protected and passed to the callback on every run.
    for (size_t i = 2; i < argc; ++i) entry.arguments.emplace_back(context, argv[i]);

    // Intervals have a 1 ms floor, so a repeating timer never reschedules itself with a zero
    // period.
    const auto delay = delayOf(context, argc, argv, repeating ? 1.0 : 0.0);
    std::optional<EventLoop::Clock::duration> interval;
    if (repeating) interval = delay;
    // The global context outlives every timer: clear() runs before it is released.
    JSGlobalContextRef global = JSContextGetGlobalContext(context);
    // The callback needs the id that addTimer only returns afterwards, so it reads it through a
    // shared cell that is filled in once addTimer returns.
    auto id = std::make_shared<EventLoop::TimerId>(0);
    *id = loop_.addTimer(delay, interval, [this, global, id] { fire(global, *id); });
    entries_.emplace(*id, std::move(entry));
    return JSValueMakeNumber(context, static_cast<double>(*id));
}

JSValueRef Timers::cancel(JSContextRef context, size_t argc, const JSValueRef argv[])
{
    // Anything that is not a number is ignored. The null return becomes undefined through the
    // native function wrapper.
    if (argc == 0 || !JSValueIsNumber(context, argv[0])) return nullptr;
    const double number = JSValueToNumber(context, argv[0], nullptr);
    // Rejects NaN, values below 1, fractions and anything beyond 2^53 − 1 before converting, so
    // the cast to an id is always exact.
    if (!(number >= 1) || number != std::floor(number) || number > 9007199254740991.0) return nullptr;
    const auto id = static_cast<EventLoop::TimerId>(number);
    // Only ids in entries_ are cancelled, so clearing an unknown or already finished id does
    // nothing.
    if (entries_.erase(id) > 0) loop_.cancelTimer(id);
    return nullptr;
}

void Timers::fire(JSContextRef context, EventLoop::TimerId id)
{
    auto found = entries_.find(id);
    if (found == entries_.end()) return;
    // Local copies stay protected even if the callback clears its own timer.
    Entry entry = found->second;
    // A one-shot timer's entry is erased before its callback runs, so clearTimeout inside the
    // callback is a no-op. An interval's entry stays until it is cleared.
    if (!entry.repeating) entries_.erase(found);

    std::vector<JSValueRef> arguments;
    arguments.reserve(entry.arguments.size());
    for (const auto& argument : entry.arguments) arguments.push_back(argument.get());
    JSValueRef exception = nullptr;
    JSObjectCallAsFunction(context, entry.callback.object(), nullptr, arguments.size(),
                           arguments.empty() ? nullptr : arguments.data(), &exception);
    // A throwing callback is reported, and an interval keeps running.
    if (exception) reportException_(context, exception);
}

void Timers::clear()
{
    // Every loop timer is cancelled before entries_ is emptied, so none can fire into a context
    // that is released afterwards.
    for (const auto& [id, entry] : entries_) loop_.cancelTimer(id);
    entries_.clear();
}

} // namespace platform::jsruntime
