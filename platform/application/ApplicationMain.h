#pragma once

#include <optional>
#include <string>

namespace platform::application {

// Runs the application: runs the load hooks, creates the application object
// (of `principalClassName`, or the plain Application) and the delegate from
// `delegateClassName`, delivers the launch on this (main) thread with the
// options of the command line, then runs the main loop with events read from
// standard input. Returns the exit status:
//   0 after `terminate`, SIGTERM or SIGINT (each after the will-terminate
//     callback), or once standard input has closed and no work is pending;
//     after will-terminate, while a task still runs on a serial queue, the
//     process ends there with that status (std::_Exit after flushing the
//     standard streams) instead of returning and tearing down under it;
//   1 when the delegate cannot be created or the launch asked to fail.
// The process-wide name of the program, used in messages, is "Plovex" unless
// argv[0] names another.
int ApplicationMain(int argc, char** argv, const std::optional<std::string>& principalClassName,
                    const std::string& delegateClassName);

// Prints "<program>: <message>" on standard error.
void reportProblem(const std::string& message);

} // namespace platform::application
