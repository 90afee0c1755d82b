#pragma once

#include "assetwriter/AssetWriter.h"
#include "assetwriter/AssetWriterInput.h"
#include "assetwriter/MediaTypes.h"
#include "assetwriter/PixelBufferAdaptor.h"
#include "foundation/Dictionary.h"
#include "foundation/Error.h"
#include "foundation/URL.h"

#include <memory>

namespace platform::assetwriter {

// Makes the writer, its inputs and adaptors; the standard factory writes real
// files, tests may supply their own.
class AssetWriterFactory {
public:
    virtual ~AssetWriterFactory() = default;

    // nullptr with `error` set when no writer can be made for the URL.
    virtual std::shared_ptr<AssetWriter> makeWriter(const foundation::URL& url, FileType fileType,
                                                    foundation::Error* error) const = 0;
    virtual std::shared_ptr<AssetWriterInput> makeInput(MediaType mediaType,
                                                        foundation::Dictionary outputSettings) const = 0;
    virtual std::shared_ptr<PixelBufferAdaptor>
    makeAdaptor(const std::shared_ptr<AssetWriterInput>& input,
                foundation::Dictionary sourcePixelBufferAttributes) const = 0;

    // Writes H.264 in MPEG-4 files with libavcodec and libavformat.
    static const AssetWriterFactory& standard();
};

// Shorthands for the standard factory.
std::shared_ptr<AssetWriter> createAssetWriter(const foundation::URL& url, FileType fileType, foundation::Error* error);
std::shared_ptr<AssetWriterInput> createAssetWriterInput(MediaType mediaType, foundation::Dictionary outputSettings);
std::shared_ptr<PixelBufferAdaptor> createPixelBufferAdaptor(const std::shared_ptr<AssetWriterInput>& input,
                                                             foundation::Dictionary sourcePixelBufferAttributes);

} // namespace platform::assetwriter
