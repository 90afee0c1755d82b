/*
 * Defines the image resource handle's members: a null bundle throws std::invalid_argument, two
 * handles are equal only with equal names and equal bundles, and hashValue finalizes a
 * SeededHasher fed the name and then the bundle hash.
 */
#include "app/ImageResource.h"

#include <stdexcept>

namespace plovex {

ImageResource::ImageResource(std::string name, std::shared_ptr<const platform::foundation::Bundle> bundle)
    : name_(std::move(name))
    , bundle_(std::move(bundle))
{
    if (!bundle_)
        throw std::invalid_argument("ImageResource needs a bundle");
}

bool ImageResource::operator==(const ImageResource& other) const
{
    if (!(name_ == other.name_))
        return false;
    return bundle_->isEqual(*other.bundle_);
}

void ImageResource::hash(SeededHasher& hasher) const
{
    name_.hashInto(hasher);
    hasher.combine(static_cast<std::uint64_t>(bundle_->hash()));
}

std::int64_t ImageResource::hashValue() const
{
    // The default seed is zero, but the hash also depends on a key chosen once per process.
    return hashValue(0);
}

std::int64_t ImageResource::hashValue(std::int64_t seed) const
{
    SeededHasher hasher(seed);
    hash(hasher);
    return hasher.finalize();
}

} // namespace plovex
