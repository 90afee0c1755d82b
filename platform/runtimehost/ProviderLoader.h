#pragma once

#include "runtimehost/HandlerEntry.h"

#include <string_view>
#include <vector>

namespace platform::runtimehost {

// Fills the subscriber registry from the module list provider: the host's own
// subscriber, then each subscriber class in list order, then the handlers in
// order of their package's precedence (higher first; equal precedence keeps
// list order). Runs once while the program loads, before the application
// delegate exists.
void loadProviders();

// The precedence the host gives handlers of `packageName`; 0 when it knows
// nothing of the package.
int handlerPrecedence(std::string_view packageName);

std::vector<HandlerEntry> orderedByPrecedence(std::vector<HandlerEntry> entries);

} // namespace platform::runtimehost
