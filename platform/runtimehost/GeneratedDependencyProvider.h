#pragma once

#include <string>
#include <vector>

namespace platform::runtimehost {

// Lists the native view components and modules that packages contribute to
// the runtime beyond the module list. This application's packages contribute
// none.
class GeneratedDependencyProvider {
public:
    GeneratedDependencyProvider() = default;

    std::vector<std::string> componentNames() const { return {}; }
};

} // namespace platform::runtimehost
