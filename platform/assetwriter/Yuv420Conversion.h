#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::assetwriter {

// The code paths of the conversion; all give the same bytes.
enum class ConversionKernel { portable, avx2 };

// The portable path, and the others that this build and this CPU can run (fastest last).
std::vector<ConversionKernel> availableConversionKernels();

// Converts opaque BGRA pixels (full-range R'G'B') into BT.709 limited-range
// 4:2:0 planes; each chroma sample is the mean of its 2x2 block. Width and
// height must be even. Uses the fastest path unless one is given.
void convertBgraToYuv420(const std::uint8_t* source, std::size_t sourceBytesPerRow, int width, int height,
                         std::uint8_t* luma, std::size_t lumaBytesPerRow, std::uint8_t* blueDifference,
                         std::uint8_t* redDifference, std::size_t chromaBytesPerRow);
void convertBgraToYuv420(const std::uint8_t* source, std::size_t sourceBytesPerRow, int width, int height,
                         std::uint8_t* luma, std::size_t lumaBytesPerRow, std::uint8_t* blueDifference,
                         std::uint8_t* redDifference, std::size_t chromaBytesPerRow, ConversionKernel kernel);

} // namespace platform::assetwriter
