#pragma once

#include "app/ResourceHandle.h"

namespace plovex {

struct ColorResourceKind {
    static constexpr const char* typeName = "ColorResource";
};

// Names a colour resource held by a bundle.
using ColorResource = ResourceHandle<ColorResourceKind>;

} // namespace plovex
