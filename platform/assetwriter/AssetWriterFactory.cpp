/*
 * Supplies the standard factory, which builds the libav-backed writer, its inputs and its
 * pixel-buffer adaptors, and free functions that forward to that factory. The factory holds no
 * state, so one function-local static serves every caller, and C++ makes its first initialization
 * thread-safe. A caller that needs another factory calls that factory's methods directly, because
 * the free functions always use the standard one.
 */
#include "assetwriter/AssetWriterFactory.h"

#include "assetwriter/StandardAssetWriter.h"
#include "assetwriter/StandardAssetWriterInput.h"
#include "assetwriter/StandardPixelBufferAdaptor.h"

#include <utility>

namespace platform::assetwriter {
namespace {

class StandardFactory final : public AssetWriterFactory {
public:
    std::shared_ptr<AssetWriter> makeWriter(const foundation::URL& url, FileType fileType,
                                            foundation::Error* error) const override
    {
        // Failure reporting, including whether error is written, is left wholly to
        // StandardAssetWriter::create.
        return StandardAssetWriter::create(url, fileType, error);
    }
    std::shared_ptr<AssetWriterInput> makeInput(MediaType mediaType,
                                                foundation::Dictionary outputSettings) const override
    {
        return std::make_shared<StandardAssetWriterInput>(mediaType, std::move(outputSettings));
    }
    std::shared_ptr<PixelBufferAdaptor> makeAdaptor(const std::shared_ptr<AssetWriterInput>& input,
                                                    foundation::Dictionary attributes) const override
    {
        // The adaptor is given the input it appends to, and the attribute dictionary is moved
        // rather than copied at each hop.
        return std::make_shared<StandardPixelBufferAdaptor>(input, std::move(attributes));
    }
};

} // namespace

const AssetWriterFactory& AssetWriterFactory::standard()
{
    static const StandardFactory factory;
    return factory;
}

std::shared_ptr<AssetWriter> createAssetWriter(const foundation::URL& url, FileType fileType, foundation::Error* error)
{
    return AssetWriterFactory::standard().makeWriter(url, fileType, error);
}

std::shared_ptr<AssetWriterInput> createAssetWriterInput(MediaType mediaType, foundation::Dictionary outputSettings)
{
    return AssetWriterFactory::standard().makeInput(mediaType, std::move(outputSettings));
}

std::shared_ptr<PixelBufferAdaptor> createPixelBufferAdaptor(const std::shared_ptr<AssetWriterInput>& input,
                                                             foundation::Dictionary sourcePixelBufferAttributes)
{
    return AssetWriterFactory::standard().makeAdaptor(input, std::move(sourcePixelBufferAttributes));
}

} // namespace platform::assetwriter
