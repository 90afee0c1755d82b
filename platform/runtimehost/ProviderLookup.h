#pragma once

#include "runtimehost/ModuleListProviderBase.h"

#include <memory>
#include <string_view>

namespace platform::runtimehost {

// The runtime class name under which the application registers its provider.
inline constexpr std::string_view moduleListProviderClassName = "ModuleListProvider";

// Creates a new provider of the first class found, trying in order the name
// qualified by the main bundle's name ("<bundle>.<name>"), the plain name, and
// the name qualified by each framework bundle's name. Only a class derived
// from ModuleListProviderBase counts; when none is found, a plain base.
std::shared_ptr<ModuleListProviderBase>
lookUpModuleListProvider(std::string_view className = moduleListProviderClassName);

} // namespace platform::runtimehost
