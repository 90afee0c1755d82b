/*
 * Attaching a root controller sizes its view to the window's frame, and showing the window marks
 * it key and not hidden.
 */
#include "application/Window.h"

namespace platform::application {

Window::Window(Rect frame) : View(frame, "window") {}

void Window::setRootViewController(std::shared_ptr<ViewController> controller)
{
    rootViewController_ = std::move(controller);
    if (rootViewController_ && rootViewController_->view()) rootViewController_->view()->setFrame(frame());
}

void Window::makeKeyAndVisible()
{
    key_ = true;
    hidden_ = false;
}

} // namespace platform::application
