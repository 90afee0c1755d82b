#pragma once

namespace plovex {

// Named for the bundle that holds the application's resources. It has no
// state and no operations, and nothing creates it.
class ResourceBundleClass final {
    ResourceBundleClass() = delete;
};

} // namespace plovex
