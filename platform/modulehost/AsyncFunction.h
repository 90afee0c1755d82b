#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "modulehost/ArgumentConversionException.h"
#include "modulehost/ArgumentType.h"
#include "modulehost/AsyncFunctionDefinition.h"
#include "modulehost/HostException.h"
#include "modulehost/Record.h"
#include "modulehost/ResultConversion.h"

namespace platform::modulehost {

namespace detail {

template <class F>
struct Signature : Signature<decltype(&std::remove_cvref_t<F>::operator())> {
};

template <class R, class... A>
struct Signature<R(A...)> {
    using Result = R;
    using Arguments = std::tuple<A...>;
};
template <class R, class... A>
struct Signature<R (*)(A...)> : Signature<R(A...)> {
};
template <class R, class... A>
struct Signature<R (*)(A...) noexcept> : Signature<R(A...)> {
};
template <class R, class... A>
struct Signature<R(A...) noexcept> : Signature<R(A...)> {
};
template <class C, class R, class... A>
struct Signature<R (C::*)(A...) const> : Signature<R(A...)> {
};
template <class C, class R, class... A>
struct Signature<R (C::*)(A...) const noexcept> : Signature<R(A...)> {
};
template <class C, class R, class... A>
struct Signature<R (C::*)(A...)> : Signature<R(A...)> {
};
template <class C, class R, class... A>
struct Signature<R (C::*)(A...) noexcept> : Signature<R(A...)> {
};

// Maps a body parameter type to the value the host converts and how it is
// handed to the body.
template <class T>
struct ArgumentTraits {
    using Held = T;
    static const T& pass(const Held& held) { return held; }
};
template <RecordType R>
struct ArgumentTraits<R> {
    using Held = std::shared_ptr<R>;
    static const R& pass(const Held& held) { return *held; }
};

template <class Arg>
using HeldArgument = typename ArgumentTraits<std::remove_cvref_t<Arg>>::Held;

template <class Arg>
HeldArgument<Arg> convertArgument(std::size_t index, const NativeValue& value,
                                  const std::shared_ptr<HostContext>& context)
{
    ArgumentType<HeldArgument<Arg>> type;
    try {
        return type.convert(value, context);
    } catch (...) {
        throw ArgumentConversionException(index, type.typeName(), shareCurrentException());
    }
}

template <class Result>
std::string resultTypeName()
{
    if constexpr (std::is_void_v<Result>) {
        return "Void";
    } else {
        return ArgumentType<typename ArgumentTraits<std::remove_cvref_t<Result>>::Held>().typeName();
    }
}

template <class Body, class Result, class... Args, std::size_t... I>
NativeValue invokeBody(const Body& body, const std::vector<NativeValue>& arguments,
                       const std::shared_ptr<HostContext>& context, std::index_sequence<I...>)
{
    // Braced initialisation converts the arguments in order.
    std::tuple<HeldArgument<Args>...> held{convertArgument<Args>(I, arguments[I], context)...};
    if constexpr (std::is_void_v<Result>) {
        std::invoke(body, ArgumentTraits<std::remove_cvref_t<Args>>::pass(std::get<I>(held))...);
        return NativeValue{};
    } else {
        return toNativeValue(std::invoke(body, ArgumentTraits<std::remove_cvref_t<Args>>::pass(std::get<I>(held))...));
    }
}

template <class Body, class Result, class ArgumentTuple>
struct Binder;

template <class Body, class Result, class... Args>
struct Binder<Body, Result, std::tuple<Args...>> {
    static AsyncFunctionDefinition make(std::string name, Body body)
    {
        std::vector<std::string> typeNames{ArgumentType<HeldArgument<Args>>().typeName()...};
        auto invoker = [body = std::move(body)](const std::vector<NativeValue>& arguments,
                                                const std::shared_ptr<HostContext>& context) -> NativeValue {
            return invokeBody<Body, Result, Args...>(body, arguments, context, std::index_sequence_for<Args...>{});
        };
        return AsyncFunctionDefinition(std::move(name), std::move(typeNames), resultTypeName<Result>(),
                                       std::move(invoker));
    }
};

} // namespace detail

// The asynchronous function builder. The argument types and the result type
// come from the body's signature: parameters of type std::string,
// std::int64_t, double, bool, NativeValue, std::vector of those, a record R
// (by value or const reference) or std::shared_ptr<R>. The body may be a
// function pointer or a lambda without auto parameters, and returns one of
// those types or void.
//   AsyncFunction("encode", &encodeClosure)
//   AsyncFunction("add", [](double a, double b) { return a + b; }).runOnQueue(queue)
template <class Body>
AsyncFunctionDefinition AsyncFunction(std::string name, Body body)
{
    using Sig = detail::Signature<std::remove_cvref_t<Body>>;
    return detail::Binder<std::decay_t<Body>, typename Sig::Result, typename Sig::Arguments>::make(std::move(name),
                                                                                                   std::move(body));
}

} // namespace platform::modulehost
