/*
 * Stores a view's frame and its diagnostic name, moving the name in.
 */
#include "application/View.h"

namespace platform::application {

View::View(Rect frame, std::string name) : frame_(frame), name_(std::move(name)) {}

} // namespace platform::application
