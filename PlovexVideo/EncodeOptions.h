#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "modulehost/ArgumentType.h"
#include "modulehost/NativeValue.h"
#include "modulehost/Record.h"
#include "modulehost/RecordField.h"

namespace platform::modulehost {
class HostContext;
}

namespace plovex {

// The options record of PlovexVideo.encode. Fields, in fill order:
//   outPath  String      ""        output file path (one leading "file://" is removed by the encoder)
//   width    Int         0         frame width in pixels
//   height   Int         0         frame height in pixels
//   fps      Int         30        frames per second
//   bitRate  Int         8000000   average bit rate, bits per second
//   images   [String]    []        still-image paths
//   frames   [[Double]]  []        per frame: placements of six numbers (image, x, y, w, h, alpha)
// The record tests none of its values; the encoder does.
class EncodeOptions final : public platform::modulehost::Record {
public:
    using HostContextPtr = std::shared_ptr<platform::modulehost::HostContext>;

    // A record with every field at its default, holding seven new boxes.
    EncodeOptions();

    static std::string typeName() { return "EncodeOptions"; }

    // Record default initialiser.
    static std::shared_ptr<EncodeOptions> makeDefault();
    // Record dictionary initialiser: defaults, then the host's fill. A fill
    // failure releases the new record and passes the failure on unchanged.
    static std::shared_ptr<EncodeOptions> fromDictionary(const platform::modulehost::Dictionary& dictionary,
                                                         const HostContextPtr& context);
    // Value conversion: a dictionary makes a new record, an EncodeOptions is
    // taken unchanged, anything else throws a ConversionException
    // "Cannot convert '<value>' to EncodeOptions".
    static std::shared_ptr<EncodeOptions> convert(const platform::modulehost::NativeValue& value,
                                                  const HostContextPtr& context);
    // Result conversion: a record becomes its dictionary, any other value
    // passes unchanged.
    static platform::modulehost::NativeValue convertResult(const platform::modulehost::NativeValue& value,
                                                           const HostContextPtr& context);
    // The argument type descriptor; its text form is "EncodeOptions".
    static platform::modulehost::ArgumentType<std::shared_ptr<EncodeOptions>> argumentType();

    const std::string& outPath() const { return outPath_->value(); }
    std::int64_t width() const { return width_->value(); }
    std::int64_t height() const { return height_->value(); }
    std::int64_t fps() const { return fps_->value(); }
    std::int64_t bitRate() const { return bitRate_->value(); }
    const std::vector<std::string>& images() const { return images_->value(); }
    const std::vector<std::vector<double>>& frames() const { return frames_->value(); }

    void setOutPath(std::string value) { outPath_->setValue(std::move(value)); }
    void setWidth(std::int64_t value) { width_->setValue(value); }
    void setHeight(std::int64_t value) { height_->setValue(value); }
    void setFps(std::int64_t value) { fps_->setValue(value); }
    void setBitRate(std::int64_t value) { bitRate_->setValue(value); }
    void setImages(std::vector<std::string> value) { images_->setValue(std::move(value)); }
    void setFrames(std::vector<std::vector<double>> value) { frames_->setValue(std::move(value)); }

    // The boxes themselves, in field order.
    const std::shared_ptr<platform::modulehost::RecordField<std::string>>& outPathField() const { return outPath_; }
    const std::shared_ptr<platform::modulehost::RecordField<std::int64_t>>& widthField() const { return width_; }
    const std::shared_ptr<platform::modulehost::RecordField<std::int64_t>>& heightField() const { return height_; }
    const std::shared_ptr<platform::modulehost::RecordField<std::int64_t>>& fpsField() const { return fps_; }
    const std::shared_ptr<platform::modulehost::RecordField<std::int64_t>>& bitRateField() const { return bitRate_; }
    const std::shared_ptr<platform::modulehost::RecordField<std::vector<std::string>>>& imagesField() const
    {
        return images_;
    }
    const std::shared_ptr<platform::modulehost::RecordField<std::vector<std::vector<double>>>>& framesField() const
    {
        return frames_;
    }

private:
    std::shared_ptr<platform::modulehost::RecordField<std::string>> outPath_;
    std::shared_ptr<platform::modulehost::RecordField<std::int64_t>> width_;
    std::shared_ptr<platform::modulehost::RecordField<std::int64_t>> height_;
    std::shared_ptr<platform::modulehost::RecordField<std::int64_t>> fps_;
    std::shared_ptr<platform::modulehost::RecordField<std::int64_t>> bitRate_;
    std::shared_ptr<platform::modulehost::RecordField<std::vector<std::string>>> images_;
    std::shared_ptr<platform::modulehost::RecordField<std::vector<std::vector<double>>>> frames_;
};

// A new record holding the defaults in seven new boxes.
std::shared_ptr<EncodeOptions> makeDefaultEncodeOptions();

} // namespace plovex
