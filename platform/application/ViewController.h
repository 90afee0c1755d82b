#pragma once

#include "application/View.h"

#include <memory>

namespace platform::application {

// Owns one view. Subclasses refine the behaviour of the screen they manage.
class ViewController {
public:
    ViewController() = default;
    virtual ~ViewController() = default;

    const std::shared_ptr<View>& view() const { return view_; }
    void setView(std::shared_ptr<View> view) { view_ = std::move(view); }

private:
    std::shared_ptr<View> view_;
};

} // namespace platform::application
