#pragma once

#include <string>
#include <string_view>
#include <typeinfo>

namespace platform::modulehost {

// The demangled name of a type, with every enclosing namespace, class or
// function removed: "plovex::EncodeFailedException" -> "EncodeFailedException",
// "ns::Foo<ns::Bar>" -> "Foo<ns::Bar>" (template arguments are kept as they are).
std::string unqualifiedTypeName(const std::type_info& type);

// The same for an already demangled name.
std::string stripQualifiers(std::string_view demangledName);

} // namespace platform::modulehost
