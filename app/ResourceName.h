#pragma once

#include "app/SeededHasher.h"

#include <memory>
#include <string>

namespace plovex {

// The immutable name of a bundle resource. Copies share one stored text.
// Names compare and hash by their canonical (NFC) form, so a precomposed
// letter equals the same letter followed by its combining mark. Text that is
// not valid UTF-8 is compared and hashed byte for byte.
class ResourceName {
public:
    explicit ResourceName(std::string text);

    const std::string& text() const { return storage_->text; }

    bool operator==(const ResourceName& other) const;
    void hashInto(SeededHasher& hasher) const;

private:
    struct Storage {
        std::string text;
        std::string canonical;
    };
    std::shared_ptr<const Storage> storage_;
};

} // namespace plovex
