/*
 * Starts the application with AppDelegate's registered class name as the delegate and passes its
 * exit status to std::exit.
 */
#include "app/AppDelegate.h"
#include "application/ApplicationMain.h"
#include "application/ClassRegistry.h"

#include <cstdlib>
#include <optional>

int main(int argc, char** argv)
{
    const std::string delegateClassName = platform::application::stringFromClass<plovex::AppDelegate>();
    std::exit(platform::application::ApplicationMain(argc, argv, std::nullopt, delegateClassName));
}
