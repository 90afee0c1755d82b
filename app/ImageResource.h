#pragma once

#include "app/ResourceHandle.h"

namespace plovex {

struct ImageResourceKind {
    static constexpr const char* typeName = "ImageResource";
};

// Names an image resource held by a bundle.
using ImageResource = ResourceHandle<ImageResourceKind>;

} // namespace plovex
