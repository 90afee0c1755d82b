/*
 * Drives a whole run of the application on the calling thread, which serves as the main thread.
 * ApplicationMain blocks the termination signals, runs the load hooks, builds the application and
 * its delegate from registered class names, and delivers the launch. An EventReader thread then
 * parses lines from standard input and posts each event, and each SIGINT or SIGTERM as a
 * terminate, onto the main queue, where deliver sets the application state and calls the delegate.
 * deliver and terminate both do nothing once the main loop holds an exit request. After the loop
 * returns, the application and its delegate are released, or the process ends early while
 * serial-queue work still runs.
 */
#include "application/ApplicationMain.h"

#include "application/Application.h"
#include "application/ApplicationEvent.h"
#include "application/ClassRegistry.h"
#include "application/EventReader.h"
#include "application/LaunchArguments.h"
#include "application/LoadHooks.h"
#include "application/MainLoop.h"
#include "dispatch/MainQueue.h"
#include "dispatch/MemoryPressure.h"
#include "dispatch/SerialQueue.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace platform::application {
namespace {

// Function-local static, so it exists on first use; ApplicationMain replaces it with the base name
// of argv[0] before the first report.
std::string& programName()
{
    static std::string name = "Plovex";
    return name;
}

// Blocks SIGINT and SIGTERM for this thread and every thread it starts, and
// receives them through a signalfd instead.
class TerminationSignals {
public:
    // Constructed before the load hooks and the reader thread run, so every thread they start
    // inherits the blocked mask, and the signals wait in the signalfd instead of ending the
    // process. If signalfd fails, fd_ is -1 and the reader polls for input only.
    TerminationSignals()
    {
        sigemptyset(&set_);
        sigaddset(&set_, SIGINT);
        sigaddset(&set_, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &set_, &previous_);
        fd_ = ::signalfd(-1, &set_, SFD_CLOEXEC);
    }
    ~TerminationSignals()
    {
        if (fd_ >= 0) ::close(fd_);
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    int fd() const { return fd_; }

private:
    sigset_t set_{};
    sigset_t previous_{};
    int fd_ = -1;
};

// Keeps no options (nullopt, passed on as nil) apart from options, and turns each key into its raw
// string.
std::optional<modulehost::Dictionary> platformDictionary(const std::optional<LaunchOptions>& options)
{
    if (!options) return std::nullopt;
    modulehost::Dictionary dictionary;
    for (const auto& [key, value] : *options) dictionary.emplace(key.rawValue, value);
    return dictionary;
}

void terminate(Application& application)
{
    // A second terminate, whether from a signal, a terminate line or the idle callback, finds the
    // exit request already set and does not call will-terminate again.
    if (MainLoop::shared().exitRequest()) return;
    if (auto delegate = application.delegate()) delegate->applicationWillTerminate(application);
    MainLoop::shared().requestExit(0);
}

void deliverOpenURL(Application& application, ApplicationDelegate& delegate, const std::string& text)
{
    auto url = foundation::URL::fromString(text);
    if (!url) return;
    // The options passed are an empty dictionary, not nil; an answer of false is reported and
    // changes nothing else.
    if (!delegate.applicationOpenURLOptions(application, *url, modulehost::Dictionary{}))
        reportProblem("open-url " + text + ": nobody took the URL");
}

void deliverActivity(Application& application, ApplicationDelegate& delegate, const ApplicationEvent& event)
{
    std::optional<foundation::URL> webpage;
    if (event.webpageURL) webpage = foundation::URL::fromString(*event.webpageURL);
    auto activity = std::make_shared<UserActivity>(event.activityType, std::move(webpage));
    // The handler holds the activity by shared pointer, so it stays valid whenever the delegate
    // calls it. A nil array or nil entries are skipped, and each object restores its state from
    // that same activity.
    auto handler = makeRestorationHandler([activity](RestoringArray objects) {
        if (!objects) return;
        for (const auto& object : *objects) {
            if (object) object->restoreUserActivityState(*activity);
        }
    });
    if (!delegate.applicationContinueUserActivity(application, activity, std::move(handler)))
        reportProblem("continue-activity " + event.activityType + ": nobody took the activity");
}

void deliver(Application& application, const ApplicationEvent& event)
{
    auto delegate = application.delegate();
    // Events that arrive with no delegate set, or after an exit was requested, are dropped.
    if (!delegate || MainLoop::shared().exitRequest()) return;
    using Kind = ApplicationEvent::Kind;
    switch (event.kind) {
    case Kind::openURL:
        deliverOpenURL(application, *delegate, event.url);
        break;
    case Kind::continueActivity:
        deliverActivity(application, *delegate, event);
        break;
    case Kind::becomeActive:
        // Each state is set before the delegate hears of it, so the callback already reads the new
        // state.
        application.setApplicationState(ApplicationState::active);
        delegate->applicationDidBecomeActive(application);
        break;
    case Kind::resignActive:
        application.setApplicationState(ApplicationState::inactive);
        delegate->applicationWillResignActive(application);
        break;
    case Kind::enterBackground:
        application.setApplicationState(ApplicationState::background);
        delegate->applicationDidEnterBackground(application);
        break;
    case Kind::enterForeground:
        // Entering the foreground only reaches inactive; active needs a separate become-active
        // line.
        application.setApplicationState(ApplicationState::inactive);
        delegate->applicationWillEnterForeground(application);
        break;
    case Kind::memoryWarning:
        dispatch::MemoryPressure::notify();
        delegate->applicationDidReceiveMemoryWarning(application);
        break;
    case Kind::terminate:
        terminate(application);
        break;
    }
}

void handleLine(const std::weak_ptr<Application>& weakApplication, const std::string& line)
{
    // Runs on the reader thread, so parsing and problem reports happen there. Only a well-formed
    // event is copied onto the main queue, and a blank line does nothing.
    auto parsed = parseEventLine(line);
    if (auto* problem = std::get_if<std::string>(&parsed)) {
        reportProblem("ignoring event line: " + *problem);
        return;
    }
    auto* event = std::get_if<ApplicationEvent>(&parsed);
    if (!event) return;
    dispatch::MainQueue::shared().async([weakApplication, event = *event] {
        // The weak pointer lets a queued event be dropped once the application has been released.
        if (auto application = weakApplication.lock()) deliver(*application, event);
    });
}

std::shared_ptr<Application> makeApplication(const std::optional<std::string>& principalClassName)
{
    // Without a principal class name the plain Application is used. A name that is unknown, or
    // that names a class not derived from Application, gives nullptr after a report, and
    // ApplicationMain then returns 1.
    if (!principalClassName) return std::make_shared<Application>();
    auto info = ClassRegistry::shared().classFromString(*principalClassName);
    if (!info) {
        reportProblem("no class named '" + *principalClassName + "'");
        return nullptr;
    }
    auto application = std::dynamic_pointer_cast<Application>(info->create());
    if (!application) reportProblem("'" + *principalClassName + "' is not an application class");
    return application;
}

std::shared_ptr<ApplicationDelegate> makeDelegate(const std::string& delegateClassName)
{
    auto info = ClassRegistry::shared().classFromString(delegateClassName);
    if (!info) {
        reportProblem("no class named '" + delegateClassName + "'");
        return nullptr;
    }
    auto delegate = std::dynamic_pointer_cast<ApplicationDelegate>(info->create());
    if (!delegate) reportProblem("'" + delegateClassName + "' is not an application delegate class");
    return delegate;
}

// After will-terminate, as on a device, the process ends even while native calls are still
// running on background queues. Tearing down would pull the module host, the writer and
// every static object from under them, or wait until they have finished, so the process
// ends here instead: whatever was written stays, and nothing is destroyed.
void endIfBackgroundWorkRemains(int status)
{
    if (dispatch::SerialQueue::tasksInFlight() == 0) return;
    // std::_Exit runs no destructors and flushes nothing, so every output stream is flushed by
    // hand first.
    std::fflush(nullptr);
    std::_Exit(status);
}

void launch(Application& application, const std::optional<LaunchOptions>& options)
{
    auto delegate = application.delegate();
    const auto dictionary = platformDictionary(options);
    delegate->applicationWillFinishLaunchingWithOptions(application, dictionary);
    delegate->applicationDidFinishLaunchingWithOptions(application, dictionary);
    // An exit requested during the launch callbacks skips becoming active and the
    // did-become-active call.
    if (MainLoop::shared().exitRequest()) return;
    application.setApplicationState(ApplicationState::active);
    delegate->applicationDidBecomeActive(application);
}

} // namespace

void reportProblem(const std::string& message)
{
    // The message is built first, so each report goes out in a single fwrite, whether it comes
    // from the reader thread or the main thread.
    std::string text = programName() + ": " + message + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

int ApplicationMain(int argc, char** argv, const std::optional<std::string>& principalClassName,
                    const std::string& delegateClassName)
{
    // Only a non-empty argv[0] renames the program, and only its last path component is kept:
    // /usr/bin/app gives app.
    if (argc > 0 && argv && argv[0] && *argv[0]) programName() = std::filesystem::path(argv[0]).filename().string();
    // A standard descriptor the process was started without is opened on
    // /dev/null, so that no later descriptor (the signalfd) takes its number
    // and gets read as the event input.
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        // open returns the lowest free descriptor. Because 0, 1 and 2 are checked in order, that
        // is the descriptor just found closed.
        if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF) ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    }
    TerminationSignals signals;
    runLoadHooks();

    const auto arguments = LaunchArguments::parse(argc, argv);
    // Unusable arguments are reported and skipped; the launch goes on with what parsed.
    for (const auto& problem : arguments.problems) reportProblem("ignoring " + problem);

    auto application = makeApplication(principalClassName);
    if (!application) return 1;
    auto delegate = makeDelegate(delegateClassName);
    if (!delegate) return 1;
    application->setDelegate(std::move(delegate));
    Application::setShared(application);

    auto& loop = MainLoop::shared();
    // The launch runs before the reader starts, so no event line is handled before it returns; a
    // signal that arrives meanwhile waits in the signalfd.
    launch(*application, arguments.launchOptions);

    int status = 0;
    bool endedIdle = false;
    {
        std::weak_ptr<Application> weakApplication = application;
        // The reader exists only in this block. Its destructor stops and joins the thread before
        // teardown starts, so no reader callback runs afterwards. Events it already posted reach
        // the application only through the weak pointer.
        EventReader reader(STDIN_FILENO, signals.fd(),
                           EventReader::Callbacks{
                               [weakApplication](std::string line) { handleLine(weakApplication, line); },
                               [&loop] { loop.noteInputClosed(); },
                               [weakApplication](int) {
                                   // Any signal number leads to the same terminate, posted to the
                                   // main queue because this callback runs on the reader thread.
                                   dispatch::MainQueue::shared().async([weakApplication] {
                                       if (auto application = weakApplication.lock()) terminate(*application);
                                   });
                               },
                               [] {
                                   reportProblem("ignoring event line: longer than " +
                                                 std::to_string(EventReader::maximumLineLength) + " bytes");
                               },
                           });
        // The callback marks that the loop ran out of work, which rules out the early exits below.
        status = loop.run([&application, &endedIdle] {
            endedIdle = true;
            terminate(*application);
        });
    }

    // Tear down on the main thread: releasing the delegate releases the
    // window and the runtime it started. When the process was told to end,
    // a call may still run on a background queue, or JavaScript may have
    // started one until its runtime stopped.
    if (!endedIdle) endIfBackgroundWorkRemains(status);
    Application::setShared(nullptr);
    application->setDelegate(nullptr);
    application.reset();
    // Checked a second time because releasing the delegate can itself leave tasks in flight.
    if (!endedIdle) endIfBackgroundWorkRemains(status);
    return status;
}

} // namespace platform::application
