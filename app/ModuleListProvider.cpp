/*
 * Supplies the module host with what to load for this application: native module classes,
 * application-delegate subscribers, a view-controller handler and signing entitlements. A
 * registrar object at namespace scope is built during static initialisation and publishes the
 * class under the name "ModuleListProvider", so the host can construct it by name. Each method
 * holds no state and builds a fresh list on every call. The order within each list is the order in
 * which the host receives the entries.
 */
#include "app/ModuleListProvider.h"

#include "PlovexVideo/PlovexVideoModule.h"
#include "application/ClassRegistry.h"
#include "readymade/ApplicationInfoModule.h"
#include "readymade/BackgroundTransferSubscriber.h"
#include "readymade/FileSystemModule.h"
#include "readymade/LinkingSubscriber.h"
#include "readymade/ReadyMadeModules.h"
#include "readymade/ScreenOrientationSubscriber.h"
#include "readymade/ScreenOrientationViewControllerHandler.h"
#include "readymade/SplashScreenSubscriber.h"
#include "readymade/UserActivitySubscriber.h"

namespace plovex {
namespace {

namespace readymade = platform::readymade;
namespace runtimehost = platform::runtimehost;
using platform::modulehost::ModuleClass;
using platform::modulehost::ModuleEntry;
using platform::readymade::nameOnlyModuleClass;

// Built before main runs, so the name is registered before the application starts.
const platform::application::ClassRegistrar<ModuleListProvider> registrar("ModuleListProvider");

} // namespace

std::vector<ModuleEntry> ModuleListProvider::nativeModuleClasses() const
{
    // Most entries carry only a name, built by nameOnlyModuleClass. Three entries come from their
    // own moduleClass(): application info, the file system and the video module, which is last.
    const ModuleClass classes[] = {
        nameOnlyModuleClass("DomWebViewModule"),
        nameOnlyModuleClass("NetworkFetchModule"),
        readymade::ApplicationInfoModule::moduleClass(),
        nameOnlyModuleClass("AssetDownloadModule"),
        nameOnlyModuleClass("BlurViewModule"),
        nameOnlyModuleClass("ClipboardModule"),
        nameOnlyModuleClass("ApplicationConstantsModule"),
        nameOnlyModuleClass("CryptoDigestModule"),
        nameOnlyModuleClass("AesCryptoModule"),
        nameOnlyModuleClass("DeviceInfoModule"),
        readymade::FileSystemModule::moduleClass(),
        nameOnlyModuleClass("LegacyFileSystemModule"),
        nameOnlyModuleClass("FontLoaderModule"),
        nameOnlyModuleClass("FontRenderingModule"),
        nameOnlyModuleClass("GlassEffectViewModule"),
        nameOnlyModuleClass("HapticsModule"),
        nameOnlyModuleClass("ImageViewModule"),
        nameOnlyModuleClass("ImagePickerModule"),
        nameOnlyModuleClass("KeepAwakeModule"),
        nameOnlyModuleClass("LinkingModule"),
        nameOnlyModuleClass("LocalizationModule"),
        nameOnlyModuleClass("MediaLibraryModule"),
        nameOnlyModuleClass("MediaLibraryObjectsModule"),
        nameOnlyModuleClass("UserActivityModule"),
        nameOnlyModuleClass("LinkPreviewModule"),
        nameOnlyModuleClass("NavigationToolbarModule"),
        nameOnlyModuleClass("ScreenOrientationModule"),
        nameOnlyModuleClass("SharingModule"),
        nameOnlyModuleClass("SplashScreenModule"),
        nameOnlyModuleClass("StoreReviewModule"),
        nameOnlyModuleClass("SystemSymbolViewModule"),
        nameOnlyModuleClass("SystemUIModule"),
        nameOnlyModuleClass("InAppBrowserModule"),
        PlovexVideoModule::moduleClass(),
    };
    std::vector<ModuleEntry> entries;
    // One entry per class, so the vector allocates once.
    entries.reserve(std::size(classes));
    // No entry sets its second field; std::nullopt leaves it empty for every module.
    for (const auto& moduleClass : classes) entries.push_back(ModuleEntry{moduleClass, std::nullopt});
    return entries;
}

std::vector<runtimehost::SubscriberClass> ModuleListProvider::appDelegateSubscriberClasses() const
{
    // Each subscriber type is paired with its name given as a string; there are five in all.
    return {
        runtimehost::subscriberClassOf<readymade::BackgroundTransferSubscriber>("BackgroundTransferSubscriber"),
        runtimehost::subscriberClassOf<readymade::LinkingSubscriber>("LinkingSubscriber"),
        runtimehost::subscriberClassOf<readymade::UserActivitySubscriber>("UserActivitySubscriber"),
        runtimehost::subscriberClassOf<readymade::ScreenOrientationSubscriber>("ScreenOrientationSubscriber"),
        runtimehost::subscriberClassOf<readymade::SplashScreenSubscriber>("SplashScreenSubscriber"),
    };
}

std::vector<runtimehost::HandlerEntry> ModuleListProvider::runtimeDelegateHandlerClasses() const
{
    // The package name comes from the handler class itself, and the class name is given as a
    // string.
    return {
        runtimehost::handlerEntryOf<readymade::ScreenOrientationViewControllerHandler>(
            readymade::ScreenOrientationViewControllerHandler::packageName, "ScreenOrientationViewControllerHandler"),
    };
}

runtimehost::CodeSigningEntitlements ModuleListProvider::signingEntitlements() const
{
    // An empty JSON object, so the entitlements carry no values and therefore no app groups.
    return runtimehost::decodeEntitlements("{}");
}

} // namespace plovex
