/*
 * Each call makes a fresh ScreenOrientationViewController; FactoryDelegateBase keeps the first
 * non-null controller any registered handler gives.
 */
#include "readymade/ScreenOrientationViewControllerHandler.h"

#include "readymade/ScreenOrientationViewController.h"

namespace platform::readymade {

std::shared_ptr<application::ViewController> ScreenOrientationViewControllerHandler::createRootViewController()
{
    return std::make_shared<ScreenOrientationViewController>();
}

} // namespace platform::readymade
