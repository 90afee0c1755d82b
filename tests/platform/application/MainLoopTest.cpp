/*
 * Tests MainLoop, the shared loop that runs main-queue tasks until input has closed and no
 * PendingWorkSource reports work, or until an exit is requested. SetUp and TearDown reset the
 * shared loop and drain the main queue, because both are process-wide and a leftover exit request
 * or task would change the next test. A final test checks that a Window starts hidden with the
 * frame it was given and becomes key and visible on request.
 */
#include "application/MainLoop.h"
#include "application/Screen.h"
#include "application/Window.h"
#include "dispatch/MainQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace platform::application {
namespace {

class MainLoopTest : public ::testing::Test {
protected:
    void SetUp() override { MainLoop::shared().reset(); }
    void TearDown() override
    {
        MainLoop::shared().reset();
        dispatch::MainQueue::shared().drain();
    }
};

// Has work for a fixed number of looks, queuing a main-queue task each time.
class CountdownWork : public PendingWorkSource {
public:
    // Each call that still has looks left spends one and queues a task. With 3 looks, the loop
    // must run 3 more tasks before this source reports no work.
    explicit CountdownWork(int looks) : remaining_(looks) {}
    bool hasPendingWork() const override
    {
        if (remaining_ == 0) return false;
        --remaining_;
        dispatch::MainQueue::shared().async([this] { ++tasksRun; });
        return true;
    }
    mutable int remaining_;
    mutable int tasksRun = 0;
};

TEST_F(MainLoopTest, EndsOnceInputClosedAndNothingIsPending)
{
    auto work = std::make_shared<CountdownWork>(3);
    MainLoop::shared().addPendingWorkSource(work);
    int ranBeforeEnd = 0;
    dispatch::MainQueue::shared().async([&] { ++ranBeforeEnd; });
    MainLoop::shared().noteInputClosed();
    int idleEnds = 0;
    // When run ends because input has closed and nothing is pending, it calls the idle-end
    // callback once and returns 0.
    EXPECT_EQ(MainLoop::shared().run([&] { ++idleEnds; }), 0);
    EXPECT_EQ(ranBeforeEnd, 1);
    EXPECT_EQ(work->tasksRun, 3);
    EXPECT_EQ(idleEnds, 1);
}

TEST_F(MainLoopTest, AnExitRequestEndsWithItsStatusAndTheFirstWins)
{
    std::thread other([] {
        // Requests may come from another thread, and the second one is ignored. run therefore
        // returns 1, and because it ends on a request it never calls the idle-end callback.
        MainLoop::shared().requestExit(1);
        MainLoop::shared().requestExit(0);
    });
    other.join();
    int idleEnds = 0;
    EXPECT_EQ(MainLoop::shared().run([&] { ++idleEnds; }), 1);
    EXPECT_EQ(idleEnds, 0);
}

TEST_F(MainLoopTest, AnIdleEndThatRequestsAStatusUsesIt)
{
    MainLoop::shared().noteInputClosed();
    // An exit requested inside the idle-end callback replaces the 0 that run would otherwise
    // return.
    EXPECT_EQ(MainLoop::shared().run([] { MainLoop::shared().requestExit(3); }), 3);
}

TEST_F(MainLoopTest, GoneSourcesHaveNoWork)
{
    auto work = std::make_shared<CountdownWork>(1000);
    MainLoop::shared().addPendingWorkSource(work);
    EXPECT_TRUE(MainLoop::shared().hasPendingWork());
    // Runs the task queued by the previous call before the source is destroyed, because that task
    // refers to the source.
    dispatch::MainQueue::shared().drain();
    // The loop does not keep the source alive. Once the last shared_ptr is gone, the source counts
    // as having no work.
    work.reset();
    EXPECT_FALSE(MainLoop::shared().hasPendingWork());
}

TEST(WindowTest, StartsHiddenWithTheFrameItWasGiven)
{
    Window window(Screen::mainScreen()->bounds());
    // The frame equals the main screen's bounds: origin 0,0 and size 390 by 844.
    EXPECT_EQ(window.frame(), (Rect{0, 0, 390, 844}));
    EXPECT_TRUE(window.isHidden());
    EXPECT_FALSE(window.isKeyWindow());
    auto controller = std::make_shared<ViewController>();
    controller->setView(std::make_shared<View>());
    window.setRootViewController(controller);
    // Setting the root view controller sizes the controller's view to the window's frame.
    EXPECT_EQ(controller->view()->frame(), window.frame());
    window.makeKeyAndVisible();
    EXPECT_TRUE(window.isKeyWindow());
    EXPECT_FALSE(window.isHidden());
}

} // namespace
} // namespace platform::application
