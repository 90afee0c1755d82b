/*
 * Picks the suffix from the last digit, except when the last two digits are 11 to 13, which take
 * "th": 112 gives 112th, 122 gives 122nd.
 */
#include "modulehost/Ordinal.h"

namespace platform::modulehost {

std::string ordinal(std::size_t number)
{
    const char* suffix = "th";
    const std::size_t lastTwo = number % 100;
    if (lastTwo < 11 || lastTwo > 13) {
        switch (number % 10) {
        case 1:
            suffix = "st";
            break;
        case 2:
            suffix = "nd";
            break;
        case 3:
            suffix = "rd";
            break;
        default:
            break;
        }
    }
    return std::to_string(number) + suffix;
}

} // namespace platform::modulehost
