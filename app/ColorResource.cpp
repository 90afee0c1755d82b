/*
 * Defines the colour resource handle's members: construction rejects a null bundle, equality
 * compares names first and looks at bundles only when names match, and hashing streams the
 * canonical name and then the bundle's hash through a SeededHasher.
 */
#include "app/ColorResource.h"

#include <stdexcept>

namespace plovex {

ColorResource::ColorResource(std::string name, std::shared_ptr<const platform::foundation::Bundle> bundle)
    : name_(std::move(name))
    , bundle_(std::move(bundle))
{
    if (!bundle_)
        throw std::invalid_argument("ColorResource needs a bundle");
}

bool ColorResource::operator==(const ColorResource& other) const
{
    if (!(name_ == other.name_))
        return false;
    return bundle_->isEqual(*other.bundle_);
}

void ColorResource::hash(SeededHasher& hasher) const
{
    name_.hashInto(hasher);
    hasher.combine(static_cast<std::uint64_t>(bundle_->hash()));
}

std::int64_t ColorResource::hashValue() const
{
    // Seed zero, though values still differ between runs because the hasher mixes in a per-process
    // key.
    return hashValue(0);
}

std::int64_t ColorResource::hashValue(std::int64_t seed) const
{
    SeededHasher hasher(seed);
    hash(hasher);
    return hasher.finalize();
}

} // namespace plovex
