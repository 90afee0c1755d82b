/*
 * Reads H.264 video settings out of an output-settings dictionary and checks whether the encoder
 * can take them. fromOutputSettings only checks the dictionary's shape and keys; unsupportedReason
 * then checks the values in a fixed order and reports the first one that fails, as an EINVAL
 * error.
 */
#include "assetwriter/VideoSettings.h"

#include "assetwriter/SettingsKeys.h"

#include <cerrno>
#include <limits>
#include <string>

namespace platform::assetwriter {
namespace {

foundation::Error unsupported(const std::string& description)
{
    return foundation::Error(assetWriterErrorDomain, EINVAL, description);
}

} // namespace

std::optional<VideoSettings> VideoSettings::fromOutputSettings(const foundation::Dictionary& outputSettings)
{
    // Any codec other than H.264 fails the parse, so canAddInput refuses the input.
    if (outputSettings.string(videoCodecKey) != std::string(videoCodecTypeH264)) return std::nullopt;
    const auto width = outputSettings.integer(videoWidthKey);
    const auto height = outputSettings.integer(videoHeightKey);
    const auto compression = outputSettings.dictionary(videoCompressionPropertiesKey);
    if (!width || !height || !compression) return std::nullopt;
    const auto bitRate = compression->integer(videoAverageBitRateKey);
    const auto interval = compression->integer(videoMaxKeyFrameIntervalKey);
    if (!bitRate || !interval) return std::nullopt;
    // The profile key may be left out; when it is present it must name High with automatic level.
    if (compression->contains(videoProfileLevelKey) &&
        compression->string(videoProfileLevelKey) != std::string(videoProfileLevelH264HighAutoLevel)) {
        return std::nullopt;
    }
    return VideoSettings{*width, *height, *bitRate, *interval};
}

std::optional<foundation::Error> VideoSettings::unsupportedReason() const
{
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    // Sides are bounded first, so the area product below is at most 16384 times 16384 and cannot
    // overflow.
    if (width < 2 || height < 2 || width > maximumSide || height > maximumSide) {
        return unsupported("Cannot encode a " + size + " video: H.264 frames must be 2 to " +
                           std::to_string(maximumSide) + " pixels wide and high");
    }
    // For example, 16384x16384 passes the side check but fails here, since its area is far above
    // 35651584 pixels.
    if (width * height > maximumArea) {
        return unsupported("Cannot encode a " + size + " video: H.264 frames hold at most " +
                           std::to_string(maximumArea) + " pixels");
    }
    // 1921x1080 passes both size checks and is rejected here; 1920x1080 passes.
    if (width % 2 != 0 || height % 2 != 0) {
        return unsupported("Cannot encode a " + size +
                           " video: H.264 with 4:2:0 colour needs an even frame width and height");
    }
    if (averageBitRate < 1 || averageBitRate > maximumBitRate) {
        return unsupported("Cannot encode at an average bit rate of " + std::to_string(averageBitRate) +
                           " bits per second: it must be 1 to " + std::to_string(maximumBitRate));
    }
    // The upper bound matches the int that VideoFileEncoder::start casts this interval to.
    if (maxKeyFrameInterval < 1 || maxKeyFrameInterval > std::numeric_limits<std::int32_t>::max()) {
        return unsupported("Cannot encode with a maximum key-frame interval of " + std::to_string(maxKeyFrameInterval) +
                           " frames: it must be 1 to " + std::to_string(std::numeric_limits<std::int32_t>::max()));
    }
    return std::nullopt;
}

} // namespace platform::assetwriter
