#pragma once

#include "PlovexVideo/EncodeOptions.h"
#include "assetwriter/AssetWriter.h"
#include "assetwriter/AssetWriterFactory.h"
#include "assetwriter/MediaTypes.h"
#include "dispatch/Semaphore.h"
#include "foundation/URL.h"

#include <functional>
#include <memory>
#include <string>

namespace plovex {

// Loads the images, draws every frame and writes them as H.264 into an MPEG-4
// file at the options' output path; returns the file's path. Throws
// EncodeFailedException, or the platform's own error (as
// platform::foundation::ErrorException) when no writer can be made for the file.
std::string encodeVideo(const EncodeOptions& options);

// The same with the writer, its input and adaptor made by `factory`.
std::string encodeVideo(const EncodeOptions& options, const platform::assetwriter::AssetWriterFactory& factory);

// A writer for `url`; throws the platform's error unchanged when none can be made.
std::shared_ptr<platform::assetwriter::AssetWriter> makeAssetWriter(
    const platform::foundation::URL& url, platform::assetwriter::FileType fileType,
    const platform::assetwriter::AssetWriterFactory& factory = platform::assetwriter::AssetWriterFactory::standard());

// The completion handler of finishing: signals `semaphore` when called.
std::function<void()> signalFinished(std::shared_ptr<platform::dispatch::Semaphore> semaphore);

} // namespace plovex
