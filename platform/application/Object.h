#pragma once

namespace platform::application {

// Root of the classes that can be created by their registered class name.
class Object {
public:
    Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object() = default;
};

} // namespace platform::application
