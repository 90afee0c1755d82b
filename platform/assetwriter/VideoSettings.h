#pragma once

#include "foundation/Dictionary.h"
#include "foundation/Error.h"

#include <cstdint>
#include <optional>

namespace platform::assetwriter {

// What a video input's output settings ask of the encoder.
struct VideoSettings {
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int64_t averageBitRate = 0;
    std::int64_t maxKeyFrameInterval = 0;

    // The largest frame side and frame area the H.264 levels allow.
    static constexpr std::int64_t maximumSide = 16384;
    static constexpr std::int64_t maximumArea = 139264LL * 256;
    // x264 counts bit rates in kbit/s within an int.
    static constexpr std::int64_t maximumBitRate = 2147483647LL * 1000;

    // The settings when the dictionary has the shape of H.264 output settings
    // (codec, integer width and height, compression properties with integer
    // rate and interval and the High profile); nullopt otherwise.
    static std::optional<VideoSettings> fromOutputSettings(const foundation::Dictionary& outputSettings);

    // Why the encoder cannot take these values, or nullopt when it can.
    std::optional<foundation::Error> unsupportedReason() const;
};

} // namespace platform::assetwriter
