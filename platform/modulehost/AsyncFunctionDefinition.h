#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dispatch/SerialQueue.h"
#include "modulehost/CallResult.h"
#include "modulehost/NativeValue.h"

namespace platform::modulehost {

class HostContext;

// An asynchronous function of a module: its name, argument and result type
// names, an invoker that converts the arguments (throwing an
// ArgumentConversionException for the first that fails), runs the body and
// converts its result, and an optional queue. Made by AsyncFunction() (see
// AsyncFunction.h). Cheap to copy; copies share the invoker.
class AsyncFunctionDefinition {
public:
    using Invoker = std::function<NativeValue(const std::vector<NativeValue>& arguments,
                                              const std::shared_ptr<HostContext>& context)>;
    using Settle = std::function<void(CallResult)>;

    AsyncFunctionDefinition(std::string name, std::vector<std::string> argumentTypeNames, std::string resultTypeName,
                            Invoker invoker);

    const std::string& name() const { return name_; }
    std::size_t argumentCount() const { return argumentTypeNames_.size(); }
    const std::vector<std::string>& argumentTypeNames() const { return argumentTypeNames_; }
    const std::string& resultTypeName() const { return resultTypeName_; }
    // nullptr: the shared asyncFunctionQueue().
    const std::shared_ptr<dispatch::SerialQueue>& queue() const { return queue_; }

    // A copy that runs on the given queue.
    AsyncFunctionDefinition runOnQueue(std::shared_ptr<dispatch::SerialQueue> queue) const;

    // Carries out one call. A wrong number of arguments settles at once, on
    // the calling thread, with an InvalidArgumentCountException's code and
    // message; the body does not run. Otherwise the arguments are converted
    // and the body run on the queue, and `settle` is called there, once:
    // with the result, or, when a host exception was thrown, with the code
    // and message of a FunctionCallException around it, or, for any other
    // exception, with ERR_UNEXPECTED and its description alone.
    // `settle` must not throw.
    void call(std::vector<NativeValue> arguments, std::shared_ptr<HostContext> context, Settle settle) const;

    // The synchronous part of call(): converts, runs and settles on the
    // calling thread (the argument count is checked too).
    static CallResult invokeNow(const std::string& name, std::size_t argumentCount, const Invoker& invoker,
                                const std::vector<NativeValue>& arguments, const std::shared_ptr<HostContext>& context);

private:
    std::string name_;
    std::vector<std::string> argumentTypeNames_;
    std::string resultTypeName_;
    std::shared_ptr<const Invoker> invoker_;
    std::shared_ptr<dispatch::SerialQueue> queue_;
};

} // namespace platform::modulehost
