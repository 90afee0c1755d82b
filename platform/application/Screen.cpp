/*
 * Keeps one main screen, made on first use with the default bounds and shared after that.
 */
#include "application/Screen.h"

namespace platform::application {

Screen::Screen(Rect bounds) : bounds_(bounds) {}

std::shared_ptr<const Screen> Screen::mainScreen()
{
    static const auto main = std::make_shared<const Screen>(defaultBounds);
    return main;
}

} // namespace platform::application
