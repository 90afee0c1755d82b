#pragma once

#include <string>
#include <string_view>

namespace platform::modulehost {

// The error code derived from an exception type's name:
// 1. drop the end matched by "(Error|Exception)?(<.*>)?$",
// 2. scanning from the left, put "_" between a character and a following
//    upper-case letter A-Z, continuing after that letter (pairs never share
//    a character: "HTTP" -> "H_TT_P"),
// 3. upper-case it and put "ERR_" in front.
// "EncodeFailedException" -> "ERR_ENCODE_FAILED", "Error" -> "ERR_".
std::string errorCodeFromTypeName(std::string_view typeName);

} // namespace platform::modulehost
