/*
 * Declares the window: a view holding a root view controller and two flags, key and hidden. They
 * start false and true, and in the shown code only makeKeyAndVisible changes them.
 */
#pragma once

#include "application/View.h"
#include "application/ViewController.h"

#include <memory>

namespace platform::application {

// The application window. It starts hidden and not key.
class Window : public View {
public:
    explicit Window(Rect frame);

    const std::shared_ptr<ViewController>& rootViewController() const { return rootViewController_; }
    void setRootViewController(std::shared_ptr<ViewController> controller);

    void makeKeyAndVisible();
    bool isKeyWindow() const { return key_; }
    bool isHidden() const { return hidden_; }

private:
    std::shared_ptr<ViewController> rootViewController_;
    bool key_ = false;
    bool hidden_ = true;
};

} // namespace platform::application
