/*
 * Parses entitlement JSON with nlohmann::json and reads only the optional appGroups string array.
 * Any parse or type error is reported and yields default entitlements.
 */
#include "runtimehost/CodeSigningEntitlements.h"

#include "application/ApplicationMain.h"

#include <nlohmann/json.hpp>

namespace platform::runtimehost {

CodeSigningEntitlements decodeEntitlements(std::string_view json)
{
    try {
        const auto document = nlohmann::json::parse(json);
        // A top level such as [] or 5 is thrown, so it takes the same reporting path.
        if (!document.is_object()) throw std::invalid_argument("the entitlements are not a JSON object");
        CodeSigningEntitlements entitlements;
        // A missing or null appGroups keeps the default, and a non-array or non-string element
        // makes get throw.
        if (auto groups = document.find("appGroups"); groups != document.end() && !groups->is_null())
            entitlements.appGroups = groups->get<std::vector<std::string>>();
        return entitlements;
    } catch (const std::exception& error) {
        application::reportProblem(std::string("cannot decode the code-signing entitlements: ") + error.what());
        return {};
    }
}

} // namespace platform::runtimehost
