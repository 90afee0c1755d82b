#include "app/ModuleListProvider.h"

#include "PlovexVideo/PlovexVideoModule.h"
#include "application/ClassRegistry.h"
#include "readymade/AesCryptoModule.h"
#include "readymade/ApplicationConstantsModule.h"
#include "readymade/ApplicationInfoModule.h"
#include "readymade/AssetDownloadModule.h"
#include "readymade/BackgroundTransferSubscriber.h"
#include "readymade/BlurViewModule.h"
#include "readymade/ClipboardModule.h"
#include "readymade/CryptoDigestModule.h"
#include "readymade/DeviceInfoModule.h"
#include "readymade/DomWebViewModule.h"
#include "readymade/FileSystemModule.h"
#include "readymade/FontLoaderModule.h"
#include "readymade/FontRenderingModule.h"
#include "readymade/GlassEffectViewModule.h"
#include "readymade/HapticsModule.h"
#include "readymade/ImagePickerModule.h"
#include "readymade/ImageViewModule.h"
#include "readymade/InAppBrowserModule.h"
#include "readymade/KeepAwakeModule.h"
#include "readymade/LegacyFileSystemModule.h"
#include "readymade/LinkPreviewModule.h"
#include "readymade/LinkingModule.h"
#include "readymade/LinkingSubscriber.h"
#include "readymade/LocalizationModule.h"
#include "readymade/MediaLibraryModule.h"
#include "readymade/MediaLibraryObjectsModule.h"
#include "readymade/NavigationToolbarModule.h"
#include "readymade/NetworkFetchModule.h"
#include "readymade/ScreenOrientationModule.h"
#include "readymade/ScreenOrientationSubscriber.h"
#include "readymade/ScreenOrientationViewControllerHandler.h"
#include "readymade/SharingModule.h"
#include "readymade/SplashScreenModule.h"
#include "readymade/SplashScreenSubscriber.h"
#include "readymade/StoreReviewModule.h"
#include "readymade/SystemSymbolViewModule.h"
#include "readymade/SystemUIModule.h"
#include "readymade/UserActivityModule.h"
#include "readymade/UserActivitySubscriber.h"

namespace plovex {
namespace {

namespace readymade = platform::readymade;
namespace runtimehost = platform::runtimehost;
using platform::modulehost::ModuleClass;
using platform::modulehost::ModuleEntry;

const platform::application::ClassRegistrar<ModuleListProvider> registrar("ModuleListProvider");

} // namespace

std::vector<ModuleEntry> ModuleListProvider::nativeModuleClasses() const
{
    const ModuleClass classes[] = {
        readymade::DomWebViewModule::moduleClass(),
        readymade::NetworkFetchModule::moduleClass(),
        readymade::ApplicationInfoModule::moduleClass(),
        readymade::AssetDownloadModule::moduleClass(),
        readymade::BlurViewModule::moduleClass(),
        readymade::ClipboardModule::moduleClass(),
        readymade::ApplicationConstantsModule::moduleClass(),
        readymade::CryptoDigestModule::moduleClass(),
        readymade::AesCryptoModule::moduleClass(),
        readymade::DeviceInfoModule::moduleClass(),
        readymade::FileSystemModule::moduleClass(),
        readymade::LegacyFileSystemModule::moduleClass(),
        readymade::FontLoaderModule::moduleClass(),
        readymade::FontRenderingModule::moduleClass(),
        readymade::GlassEffectViewModule::moduleClass(),
        readymade::HapticsModule::moduleClass(),
        readymade::ImageViewModule::moduleClass(),
        readymade::ImagePickerModule::moduleClass(),
        readymade::KeepAwakeModule::moduleClass(),
        readymade::LinkingModule::moduleClass(),
        readymade::LocalizationModule::moduleClass(),
        readymade::MediaLibraryModule::moduleClass(),
        readymade::MediaLibraryObjectsModule::moduleClass(),
        readymade::UserActivityModule::moduleClass(),
        readymade::LinkPreviewModule::moduleClass(),
        readymade::NavigationToolbarModule::moduleClass(),
        readymade::ScreenOrientationModule::moduleClass(),
        readymade::SharingModule::moduleClass(),
        readymade::SplashScreenModule::moduleClass(),
        readymade::StoreReviewModule::moduleClass(),
        readymade::SystemSymbolViewModule::moduleClass(),
        readymade::SystemUIModule::moduleClass(),
        readymade::InAppBrowserModule::moduleClass(),
        PlovexVideoModule::moduleClass(),
    };
    std::vector<ModuleEntry> entries;
    entries.reserve(std::size(classes));
    for (const auto& moduleClass : classes) entries.push_back(ModuleEntry{moduleClass, std::nullopt});
    return entries;
}

std::vector<runtimehost::SubscriberClass> ModuleListProvider::appDelegateSubscriberClasses() const
{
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
    return {
        runtimehost::handlerEntryOf<readymade::ScreenOrientationViewControllerHandler>(
            readymade::ScreenOrientationViewControllerHandler::packageName, "ScreenOrientationViewControllerHandler"),
    };
}

runtimehost::CodeSigningEntitlements ModuleListProvider::signingEntitlements() const
{
    return runtimehost::CodeSigningEntitlements::decode("{}");
}

} // namespace plovex
