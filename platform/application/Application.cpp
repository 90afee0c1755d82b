/*
 * Keeps the process-wide Application in one function-local static; shared() copies it out and
 * setShared() replaces it.
 */
#include "application/Application.h"

namespace platform::application {
namespace {

std::shared_ptr<Application>& sharedSlot()
{
    static std::shared_ptr<Application> application;
    return application;
}

} // namespace

std::shared_ptr<Application> Application::shared() { return sharedSlot(); }

void Application::setShared(std::shared_ptr<Application> application) { sharedSlot() = std::move(application); }

} // namespace platform::application
