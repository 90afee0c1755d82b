#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::assetwriter {

// Converts opaque BGRA pixels (full-range R'G'B') into BT.709 limited-range
// 4:2:0 planes; each chroma sample is the mean of its 2x2 block. Width and
// height must be even.
void convertBgraToYuv420(const std::uint8_t* source, std::size_t sourceBytesPerRow, int width, int height,
                         std::uint8_t* luma, std::size_t lumaBytesPerRow, std::uint8_t* blueDifference,
                         std::uint8_t* redDifference, std::size_t chromaBytesPerRow);

} // namespace platform::assetwriter
