/*
 * Checks the module list the app gives to the runtime host: the native module classes with their
 * order and count, the app-delegate subscriber classes with the callbacks each answers to, the
 * single runtime-delegate handler and the signing entitlements. Later tests register these lists
 * into a fresh HostContext and go through the host's provider lookup and loading. They show that
 * the provider is found by its plain class name and that its subscribers are registered after the
 * host's own subscriber.
 */
#include "app/ModuleListProvider.h"
#include "application/ClassRegistry.h"
#include "modulehost/HostContext.h"
#include "readymade/ScreenOrientationViewController.h"
#include "runtimehost/HostSubscriber.h"
#include "runtimehost/ProviderLoader.h"
#include "runtimehost/ProviderLookup.h"
#include "runtimehost/SubscriberRegistry.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace plovex {
namespace {

using namespace platform;
using runtimehost::AppDelegateCallback;

TEST(ModuleListProviderTest, ThirtyFourModulesInTableOrderWithoutNames)
{
    // Order matters here, since entries are compared by position with the table below.
    const auto entries = ModuleListProvider().nativeModuleClasses();
    const std::vector<std::string> expected{"DomWebViewModule",
                                            "NetworkFetchModule",
                                            "ApplicationInfoModule",
                                            "AssetDownloadModule",
                                            "BlurViewModule",
                                            "ClipboardModule",
                                            "ApplicationConstantsModule",
                                            "CryptoDigestModule",
                                            "AesCryptoModule",
                                            "DeviceInfoModule",
                                            "FileSystemModule",
                                            "LegacyFileSystemModule",
                                            "FontLoaderModule",
                                            "FontRenderingModule",
                                            "GlassEffectViewModule",
                                            "HapticsModule",
                                            "ImageViewModule",
                                            "ImagePickerModule",
                                            "KeepAwakeModule",
                                            "LinkingModule",
                                            "LocalizationModule",
                                            "MediaLibraryModule",
                                            "MediaLibraryObjectsModule",
                                            "UserActivityModule",
                                            "LinkPreviewModule",
                                            "NavigationToolbarModule",
                                            "ScreenOrientationModule",
                                            "SharingModule",
                                            "SplashScreenModule",
                                            "StoreReviewModule",
                                            "SystemSymbolViewModule",
                                            "SystemUIModule",
                                            "InAppBrowserModule",
                                            "PlovexVideoModule"};
    ASSERT_EQ(entries.size(), 34u);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].moduleClass.className, expected[i]) << i;
        // No entry carries an explicit name, so the registered name comes from the module itself.
        EXPECT_FALSE(entries[i].name) << i;
        EXPECT_TRUE(entries[i].moduleClass.create) << i;
    }
}

TEST(ModuleListProviderTest, ModulesRegisterUnderDistinctNamesWithPlovexVideoLast)
{
    auto context = modulehost::HostContext::create();
    // Registering all 34 gives 34 distinct registered names, so no two modules collide. The last
    // one, PlovexVideo, has to expose an async "encode" function.
    context->registerModules(ModuleListProvider().nativeModuleClasses());
    const auto& modules = context->modules();
    ASSERT_EQ(modules.size(), 34u);
    std::set<std::string> names;
    for (const auto& module : modules) names.insert(module.name);
    EXPECT_EQ(names.size(), 34u);
    EXPECT_EQ(modules.front().name, "DomWebView");
    EXPECT_EQ(modules.back().name, "PlovexVideo");
    ASSERT_NE(modules.back().definition.asyncFunction("encode"), nullptr);
}

TEST(ModuleListProviderTest, FiveSubscribersRespondingToExactlyTheirCallbacks)
{
    const auto classes = ModuleListProvider().appDelegateSubscriberClasses();
    using C = AppDelegateCallback;
    const std::vector<std::pair<std::string, std::set<C>>> expected{
        {"BackgroundTransferSubscriber", {C::handleEventsForBackgroundURLSession}},
        {"LinkingSubscriber", {C::openURL, C::continueUserActivity}},
        {"UserActivitySubscriber", {C::continueUserActivity}},
        {"ScreenOrientationSubscriber", {C::didFinishLaunching, C::supportedInterfaceOrientations}},
        {"SplashScreenSubscriber", {C::customizeRootView}},
    };
    ASSERT_EQ(classes.size(), expected.size());
    for (std::size_t i = 0; i < classes.size(); ++i) {
        EXPECT_EQ(classes[i].className, expected[i].first);
        const auto subscriber = classes[i].create();
        // The loop covers every callback value from 0 up to customizeRootView. Each subscriber
        // must answer true for exactly the callbacks in its set and false for all others.
        for (int c = 0; c <= static_cast<int>(C::customizeRootView); ++c) {
            const auto callback = static_cast<C>(c);
            EXPECT_EQ(subscriber->respondsTo(callback), expected[i].second.contains(callback))
                << classes[i].className << " callback " << c;
        }
    }
}

TEST(ModuleListProviderTest, OneScreenOrientationHandlerGivingTheRootViewController)
{
    const auto handlers = ModuleListProvider().runtimeDelegateHandlerClasses();
    ASSERT_EQ(handlers.size(), 1u);
    EXPECT_EQ(handlers[0].packageName, "screen-orientation");
    // The one handler, for the screen-orientation package, must produce a
    // ScreenOrientationViewController as the root view controller.
    const auto controller = handlers[0].create()->createRootViewController();
    EXPECT_NE(std::dynamic_pointer_cast<readymade::ScreenOrientationViewController>(controller), nullptr);
}

TEST(ModuleListProviderTest, EntitlementsHaveNoAppGroupsRatherThanAnEmptyList)
{
    const auto entitlements = ModuleListProvider().signingEntitlements();
    // appGroups must be absent, not an empty list, and the whole value must match the base
    // provider's default.
    EXPECT_FALSE(entitlements.appGroups.has_value());
    EXPECT_EQ(entitlements, runtimehost::ModuleListProviderBase().signingEntitlements());
}

TEST(ModuleListProviderTest, EachCallAnswersEqualButSeparateLists)
{
    const ModuleListProvider provider;
    auto first = provider.appDelegateSubscriberClasses();
    const auto second = provider.appDelegateSubscriberClasses();
    // Shrinking the first list leaves the second at five, so each call builds a new vector rather
    // than sharing one.
    first.pop_back();
    EXPECT_EQ(second.size(), 5u);
    EXPECT_EQ(provider.nativeModuleClasses().size(), 34u);
}

TEST(ModuleListProviderTest, TheHostFindsItByItsPlainNameAndLoadsItsSubscribers)
{
    EXPECT_EQ(application::stringFromClass<ModuleListProvider>(), "ModuleListProvider");
    EXPECT_NE(std::dynamic_pointer_cast<ModuleListProvider>(runtimehost::lookUpModuleListProvider()), nullptr);

    runtimehost::SubscriberRegistry::shared().clear();
    runtimehost::loadProviders();
    const auto subscribers = runtimehost::SubscriberRegistry::shared().subscribers();
    // loadProviders registers the host's own subscriber first, then the five from this provider,
    // in the provider's order, for six in all.
    ASSERT_EQ(subscribers.size(), 6u);
    EXPECT_EQ(typeid(*subscribers[0]), typeid(runtimehost::HostSubscriber));
    const auto classes = ModuleListProvider().appDelegateSubscriberClasses();
    for (std::size_t i = 0; i < classes.size(); ++i)
        EXPECT_EQ(typeid(*subscribers[i + 1]), typeid(*classes[i].create())) << i;
    EXPECT_EQ(runtimehost::SubscriberRegistry::shared().handlers().size(), 1u);
    // The registry is cleared again so later tests do not inherit these subscribers.
    runtimehost::SubscriberRegistry::shared().clear();
}

} // namespace
} // namespace plovex
