/*
 * Names a type without its qualifiers by demangling it through the C++ ABI, then keeping only the
 * part after the last top-level "::".
 */
#include "modulehost/TypeName.h"

#include <cstdlib>
#include <memory>

#include <cxxabi.h>

namespace platform::modulehost {

std::string stripQualifiers(std::string_view name)
{
    // The last "::" outside template arguments and parameter lists.
    int depth = 0;
    std::size_t start = 0;
    // depth counts open template and parameter brackets, so "::" inside them is skipped:
    // "ns::Foo<ns::Bar>" is cut after its first "::" and gives "Foo<ns::Bar>".
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (c == '<' || c == '(') {
            ++depth;
        } else if ((c == '>' || c == ')') && depth > 0) {
            --depth;
        } else if (c == ':' && depth == 0 && i + 1 < name.size() && name[i + 1] == ':') {
            start = i + 2;
            ++i;
        }
    }
    return std::string(name.substr(start));
}

std::string unqualifiedTypeName(const std::type_info& type)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                     std::free);
    // If demangling fails, the raw mangled name is stripped instead.
    if (status != 0 || !demangled) return stripQualifiers(type.name());
    return stripQualifiers(demangled.get());
}

} // namespace platform::modulehost
