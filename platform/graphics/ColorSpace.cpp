/*
 * Builds device RGB colour spaces; each call returns a new shared instance.
 */
#include "graphics/ColorSpace.h"

namespace platform::graphics {

std::shared_ptr<ColorSpace> ColorSpace::createDeviceRGB()
{
    return std::shared_ptr<ColorSpace>(new ColorSpace(Model::deviceRGB));
}

} // namespace platform::graphics
