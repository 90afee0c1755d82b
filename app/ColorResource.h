#pragma once

#include "app/ResourceName.h"
#include "app/SeededHasher.h"
#include "foundation/Bundle.h"

#include <cstdint>
#include <memory>
#include <string>

namespace plovex {

// Names a colour resource held by a bundle. An immutable value; copies share the
// bundle.
class ColorResource {
public:
    // `bundle` must not be null.
    ColorResource(std::string name, std::shared_ptr<const platform::foundation::Bundle> bundle);

    const std::string& name() const { return name_.text(); }
    const std::shared_ptr<const platform::foundation::Bundle>& bundle() const { return bundle_; }

    // Equal names (canonically) and equal bundles; the bundles are compared
    // only when the names are equal.
    bool operator==(const ColorResource& other) const;

    // Feeds the name and then the bundle's hash into `hasher`.
    void hash(SeededHasher& hasher) const;
    std::int64_t hashValue() const;
    std::int64_t hashValue(std::int64_t seed) const;

private:
    ResourceName name_;
    std::shared_ptr<const platform::foundation::Bundle> bundle_;
};

} // namespace plovex
