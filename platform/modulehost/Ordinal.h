#pragma once

#include <cstddef>
#include <string>

namespace platform::modulehost {

// English ordinal of a positive number: 1st, 2nd, 3rd, 4th, 11th, 12th,
// 13th, 21st, 101st, 111th, 112th ... (0 gives "0th").
std::string ordinal(std::size_t number);

} // namespace platform::modulehost
