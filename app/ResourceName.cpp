/*
 * Builds a resource name by storing the given text next to its canonical form, once per name, so
 * that copies compare and hash without recomputing it.
 */
#include "app/ResourceName.h"

#include "foundation/CanonicalText.h"

namespace plovex {

ResourceName::ResourceName(std::string text)
{
    std::string canonical = platform::foundation::canonicalForm(text);
    storage_ = std::make_shared<const Storage>(Storage{std::move(text), std::move(canonical)});
}

bool ResourceName::operator==(const ResourceName& other) const
{
    // Copies share storage, so identical pointers settle equality without comparing text.
    if (storage_ == other.storage_) return true;
    return storage_->canonical == other.storage_->canonical;
}

// The canonical form is hashed with its length first.
void ResourceName::hashInto(SeededHasher& hasher) const { hasher.combineText(storage_->canonical); }

} // namespace plovex
