/*
 * Builds the encode options record. The constructor creates each field box with its default and
 * declares it under its host-facing name. The static helpers make default records, fill them from
 * a dictionary, or convert host values through the argument type descriptor.
 */
#include "PlovexVideo/EncodeOptions.h"

#include "modulehost/ConversionException.h"

namespace plovex {

namespace mh = platform::modulehost;

EncodeOptions::EncodeOptions()
    : outPath_(mh::makeField<std::string>("")), width_(mh::makeField<std::int64_t>(0)),
      height_(mh::makeField<std::int64_t>(0)), fps_(mh::makeField<std::int64_t>(30)),
      bitRate_(mh::makeField<std::int64_t>(8000000)), images_(mh::makeField<std::vector<std::string>>({})),
      frames_(mh::makeField<std::vector<std::vector<double>>>({}))
{
    declareField("outPath", outPath_);
    declareField("width", width_);
    declareField("height", height_);
    declareField("fps", fps_);
    declareField("bitRate", bitRate_);
    declareField("images", images_);
    declareField("frames", frames_);
}

std::shared_ptr<EncodeOptions> makeDefaultEncodeOptions() { return std::make_shared<EncodeOptions>(); }

// Delegates to the free function, so both ways of making a default record give the same result.
std::shared_ptr<EncodeOptions> EncodeOptions::makeDefault() { return makeDefaultEncodeOptions(); }

std::shared_ptr<EncodeOptions> EncodeOptions::fromDictionary(const mh::Dictionary& dictionary,
                                                             const HostContextPtr& context)
{
    // Starting from defaults means any field the fill leaves unset keeps its default value.
    auto record = makeDefaultEncodeOptions();
    record->fill(dictionary, context);
    return record;
}

std::shared_ptr<EncodeOptions> EncodeOptions::convert(const mh::NativeValue& value, const HostContextPtr& context)
{
    return argumentType().convert(value, context);
}

mh::NativeValue EncodeOptions::convertResult(const mh::NativeValue& value, const HostContextPtr&)
{
    // The host context is not needed for this conversion.
    return mh::convertRecordResult(value);
}

mh::ArgumentType<std::shared_ptr<EncodeOptions>> EncodeOptions::argumentType() { return {}; }

} // namespace plovex
