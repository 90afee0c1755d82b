#pragma once

#include "application/DelegateTypes.h"
#include "application/ViewController.h"

#include <cstdint>

namespace platform::readymade {

// The root view controller of the screen orientation support: it tells which
// orientations the screen may take.
class ScreenOrientationViewController : public application::ViewController {
public:
    static constexpr std::uint32_t defaultOrientations = application::orientationAllButUpsideDown;

    std::uint32_t supportedInterfaceOrientations() const { return defaultOrientations; }
};

} // namespace platform::readymade
