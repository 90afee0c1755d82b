/*
 * Builds and runs a module's asynchronous functions. The constructor puts the invoker behind a
 * shared pointer, so every copy, including those runOnQueue() returns, calls the same invoker.
 * call() checks the argument count on the caller's thread and then posts a task to a serial queue.
 * That task runs invokeNow(), which turns every outcome, returned or thrown, into a CallResult
 * that goes to settle.
 */
#include "modulehost/AsyncFunctionDefinition.h"

#include <exception>
#include <utility>

#include "modulehost/AsyncFunctionQueue.h"
#include "modulehost/FunctionCallException.h"
#include "modulehost/InvalidArgumentCountException.h"
#include "modulehost/UnexpectedException.h"

namespace platform::modulehost {

namespace {

// A host exception becomes a failure whose code and message are exactly what JavaScript receives.
CallResult failureOf(const HostException& exception)
{
    return CallResult::failure(exception.code(), exception.message());
}

} // namespace

AsyncFunctionDefinition::AsyncFunctionDefinition(std::string name, std::vector<std::string> argumentTypeNames,
                                                 std::string resultTypeName, Invoker invoker)
    : name_(std::move(name)), argumentTypeNames_(std::move(argumentTypeNames)),
      resultTypeName_(std::move(resultTypeName)), invoker_(std::make_shared<const Invoker>(std::move(invoker)))
{
}

// Only the queue differs in the copy; name, types and the shared invoker are carried over
// unchanged.
AsyncFunctionDefinition AsyncFunctionDefinition::runOnQueue(std::shared_ptr<dispatch::SerialQueue> queue) const
{
    AsyncFunctionDefinition copy = *this;
    copy.queue_ = std::move(queue);
    return copy;
}

CallResult AsyncFunctionDefinition::invokeNow(const std::string& name, std::size_t argumentCount,
                                              const Invoker& invoker, const std::vector<NativeValue>& arguments,
                                              const std::shared_ptr<HostContext>& context)
{
    // Checked again here because invokeNow() is public and can be called without going through
    // call().
    if (arguments.size() != argumentCount) {
        return failureOf(InvalidArgumentCountException(arguments.size(), argumentCount));
    }
    try {
        return CallResult::success(invoker(arguments, context));
    } catch (const HostException&) {
        // The function's name is wrapped around the thrown exception, but FunctionCallException
        // takes its code from a host cause. An ArgumentConversionException from the invoker
        // therefore still reaches JavaScript as ERR_ARGUMENT_CONVERSION.
        return failureOf(FunctionCallException(name, shareCurrentException()));
    } catch (const std::exception& error) {
        return failureOf(UnexpectedException(error.what()));
    } catch (...) {
        return failureOf(UnexpectedException("An unknown error was thrown"));
    }
}

void AsyncFunctionDefinition::call(std::vector<NativeValue> arguments, std::shared_ptr<HostContext> context,
                                   Settle settle) const
{
    if (arguments.size() != argumentCount()) {
        if (settle) settle(failureOf(InvalidArgumentCountException(arguments.size(), argumentCount())));
        return;
    }
    // A definition without its own queue shares the single process-wide queue with every other
    // such function.
    auto queue = queue_ ? queue_ : asyncFunctionQueue();
    // The task captures its own name, count and shared invoker, so it does not depend on this
    // definition still existing when it runs.
    queue->async([name = name_, count = argumentCount(), invoker = invoker_, arguments = std::move(arguments),
                  context = std::move(context), settle = std::move(settle)]() mutable {
        CallResult result = invokeNow(name, count, *invoker, arguments, context);
        // Release the converted inputs before settling.
        arguments.clear();
        context.reset();
        // Runs on the queue's thread, not the caller's; an empty settle drops the result.
        if (settle) settle(std::move(result));
    });
}

} // namespace platform::modulehost
