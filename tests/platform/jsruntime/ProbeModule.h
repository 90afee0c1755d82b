/*
 * Defines a test-only module named Probe whose asynchronous functions each exercise one host path:
 * echoing and adding values, counting touches, throwing a typed failure or a plain runtime error,
 * blocking on a gate, calling back into JavaScript and emitting an event. The bodies reach test
 * state through the static state pointer, which must be set before moduleDefinition() is called,
 * because the definition copies the pointer as it is at that moment. Gate lets a test hold a body
 * on the host's queue, wait until it arrives, release it and then wait until it has finished.
 */
#pragma once

#include "modulehost/AsyncFunction.h"
#include "modulehost/DetailException.h"
#include "modulehost/HostContext.h"
#include "modulehost/Module.h"
#include "modulehost/ModuleClass.h"
#include "modulehost/ModuleDefinition.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>

// The failure type of the probe module; its code is ERR_PROBE_FAILED.
class ProbeFailedException : public platform::modulehost::DetailException<std::string> {
public:
    explicit ProbeFailedException(std::string detail) : DetailException(std::move(detail)) {}
};

// Holds a body on the module host's queue until the test opens it.
class Gate {
public:
    void pass()
    {
        std::unique_lock lock(mutex_);
        ++entered_;
        changed_.notify_all();
        // Records the arrival and wakes waiters before blocking, so waitUntilEntered(1) returns
        // while this body is still held. Once open_ is set it is never cleared, so every later
        // pass() goes straight through.
        changed_.wait(lock, [this] { return open_; });
        ++left_;
        changed_.notify_all();
    }
    void open()
    {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    void waitUntilEntered(int count)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return entered_ >= count; });
    }
    void waitUntilLeft(int count)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return left_ >= count; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    int entered_ = 0;
    int left_ = 0;
};

// Shared between the probe's bodies and the test that drives them.
struct ProbeState {
    Gate gate;
    std::atomic<int> touches{0};
};

// A test module whose asynchronous functions cover the host's call paths.
class ProbeModule : public platform::modulehost::Module {
public:
    static inline std::shared_ptr<ProbeState> state;

    explicit ProbeModule(std::shared_ptr<platform::modulehost::HostContext> context) : Module(context) {}

    platform::modulehost::ModuleDefinition moduleDefinition() const override
    {
        using namespace platform::modulehost;
        // Captured weakly so a pending emit does not keep the host context alive; if the context
        // is gone, emit resolves with false.
        std::weak_ptr<HostContext> weakContext = hostContext();
        std::shared_ptr<ProbeState> probe = state;
        return makeModuleDefinition(
            Name("Probe"), AsyncFunction("echo", [](NativeValue value) { return value; }),
            AsyncFunction("add", [](double a, double b) { return a + b; }),
            AsyncFunction("touch", [probe](double) { ++probe->touches; }),
            AsyncFunction("fail", [](std::string detail) -> std::string { throw ProbeFailedException(detail); }),
            AsyncFunction("crash", []() -> std::string { throw std::runtime_error("disk on fire"); }),
            AsyncFunction("wait", [probe]() { probe->gate.pass(); }),
            AsyncFunction("callBack",
                          [](NativeValue function) {
                              const auto* callable = function.getIf<Callable>();
                              // A Callable with no invoke target is refused like a non-function,
                              // so the body throws std::invalid_argument instead of calling
                              // through an empty pointer.
                              if (!callable || !callable->invoke) throw std::invalid_argument("not a function");
                              (*callable->invoke)(List{"from native", 42.0, Dictionary{{"ok", true}}});
                          }),
            AsyncFunction("emit", [weakContext](std::string name, NativeValue payload) {
                auto context = weakContext.lock();
                return context && context->emitEvent(name, payload);
            }));
    }
};
