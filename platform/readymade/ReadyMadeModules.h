#pragma once

#include "modulehost/HostContext.h"
#include "modulehost/Module.h"
#include "modulehost/ModuleClass.h"

#include <cstddef>
#include <iterator>
#include <memory>
#include <optional>
#include <string_view>

namespace platform::readymade {

// A ready-made module that this platform provides by name only: JavaScript finds it
// under its name, with no functions. The role says what the module is for on a device.
struct NameOnlyModuleRow {
    std::string_view className;
    std::string_view javaScriptName;
    std::string_view role;
};

inline constexpr NameOnlyModuleRow nameOnlyModules[] = {
    {"DomWebViewModule", "DomWebView", "Hosts embedded web (DOM) components in a web view"},
    {"NetworkFetchModule", "NetworkFetch", "Native fetch requests and responses for JavaScript"},
    {"AssetDownloadModule", "AssetDownload", "Downloads assets to local files and checks their digest"},
    {"BlurViewModule", "BlurView", "The blur effect view"},
    {"ClipboardModule", "Clipboard", "Pasteboard strings, URLs and images; the paste button"},
    {"ApplicationConstantsModule", "ApplicationConstants", "Application configuration constants and identifiers"},
    {"CryptoDigestModule", "CryptoDigest", "Digests of strings and data, random values, random UUIDs"},
    {"AesCryptoModule", "AesCrypto", "AES keys, encryption and decryption, sealed data"},
    {"DeviceInfoModule", "DeviceInfo", "Device model, memory, operating system and uptime"},
    {"LegacyFileSystemModule", "LegacyFileSystem", "The older path-based file operations and transfer tasks"},
    {"FontLoaderModule", "FontLoader", "Registers font files at run time; lists loaded fonts"},
    {"FontRenderingModule", "FontRendering", "Renders text in a font to an image"},
    {"GlassEffectViewModule", "GlassEffectView", "Glass effect and glass container views"},
    {"HapticsModule", "Haptics", "Notification, impact and selection feedback"},
    {"ImageViewModule", "ImageView", "The image view with caching and prefetching; image loading"},
    {"ImagePickerModule", "ImagePicker", "Picking from the camera and the photo library"},
    {"KeepAwakeModule", "KeepAwake", "Keeps the screen awake while tags are active"},
    {"LinkingModule", "Linking", "Incoming URL events and the launch URL"},
    {"LocalizationModule", "Localization", "Locales, calendars, right-to-left settings"},
    {"MediaLibraryModule", "MediaLibrary", "Photo library assets and albums, saving, permissions"},
    {"MediaLibraryObjectsModule", "MediaLibraryObjects", "Object-based photo library access: album and asset objects"},
    {"UserActivityModule", "UserActivity", "User activities for handoff and search; the launch activity"},
    {"LinkPreviewModule", "LinkPreview", "Link previews, menus and zoom transitions of the navigation router"},
    {"NavigationToolbarModule", "NavigationToolbar", "Toolbar host and item views of the navigation router"},
    {"ScreenOrientationModule", "ScreenOrientation", "Orientation lock and queries"},
    {"SharingModule", "Sharing", "The share sheet and shared payloads"},
    {"SplashScreenModule", "SplashScreen", "Keeps the splash screen up or hides it"},
    {"StoreReviewModule", "StoreReview", "Asks for an app store review"},
    {"SystemSymbolViewModule", "SystemSymbolView", "The system symbol image view"},
    {"SystemUIModule", "SystemUI", "The root view's background colour"},
    {"InAppBrowserModule", "InAppBrowser", "The in-app browser and web authentication"},
};

// The module of one row of the table.
class NameOnlyModule : public modulehost::Module {
public:
    NameOnlyModule(std::shared_ptr<modulehost::HostContext> context, const NameOnlyModuleRow& row);

    modulehost::ModuleDefinition moduleDefinition() const override;

private:
    const NameOnlyModuleRow& row_;
};

// The class name of a row, checked while compiling: a name that is not in the table
// does not compile.
class NameOnlyClassName {
public:
    consteval NameOnlyClassName(const char* className) : index_(indexOf(className)) {}

    std::size_t index() const { return index_; }

private:
    static consteval std::size_t indexOf(std::string_view className)
    {
        for (std::size_t i = 0; i < std::size(nameOnlyModules); ++i)
            if (nameOnlyModules[i].className == className) return i;
        throw "no name-only module has this class name";
    }

    std::size_t index_;
};

// The class of a row, under the row's class name.
modulehost::ModuleClass nameOnlyModuleClass(NameOnlyClassName className);

// Every ready-made module class by its runtime class name, the name-only ones and those
// with functions alike; none for any other name.
std::optional<modulehost::ModuleClass> moduleClassFromString(std::string_view className);

} // namespace platform::readymade
