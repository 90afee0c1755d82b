#pragma once

#include "app/ResourceName.h"
#include "app/SeededHasher.h"
#include "foundation/Bundle.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace plovex {

// Names a resource held by a bundle: an immutable value whose copies share the
// bundle. `Kind` only keeps handles of different kinds apart as types; they
// compare and hash alike.
template <class Kind>
class ResourceHandle {
public:
    // `bundle` must not be null.
    ResourceHandle(std::string name, std::shared_ptr<const platform::foundation::Bundle> bundle)
        : name_(std::move(name)), bundle_(std::move(bundle))
    {
        if (!bundle_) throw std::invalid_argument(std::string(Kind::typeName) + " needs a bundle");
    }

    const std::string& name() const { return name_.text(); }
    const std::shared_ptr<const platform::foundation::Bundle>& bundle() const { return bundle_; }

    // Equal names (canonically) and equal bundles; the bundles are compared
    // only when the names are equal.
    bool operator==(const ResourceHandle& other) const
    {
        if (!(name_ == other.name_)) return false;
        return bundle_->isEqual(*other.bundle_);
    }

    // Feeds the name and then the bundle's hash into `hasher`.
    void hash(SeededHasher& hasher) const
    {
        name_.hashInto(hasher);
        hasher.combine(static_cast<std::uint64_t>(bundle_->hash()));
    }

    std::int64_t hashValue() const { return hashValue(0); }

    std::int64_t hashValue(std::int64_t seed) const
    {
        SeededHasher hasher(seed);
        hash(hasher);
        return hasher.finalize();
    }

private:
    ResourceName name_;
    std::shared_ptr<const platform::foundation::Bundle> bundle_;
};

} // namespace plovex
