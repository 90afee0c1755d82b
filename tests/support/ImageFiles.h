#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace plovex::testing {

using Rgb = std::array<int, 3>;
using Rgba = std::array<int, 4>;

// A JPEG of 8-bit RGB rows (width * 3 bytes each, top row first), with libjpeg's defaults
// (4:2:0 sampling); progressive when asked.
std::vector<std::uint8_t> encodeJpeg(const std::uint8_t* rgb, std::size_t width, std::size_t height, int quality,
                                     bool progressive = false);

// A JPEG of the colours `colourAt(x, y)` gives.
std::vector<std::uint8_t> drawJpeg(int width, int height, int quality, const std::function<Rgb(int, int)>& colourAt,
                                   bool progressive = false);

// An 8-bit RGBA PNG of the colours `colourAt(x, y)` gives.
std::vector<std::uint8_t> drawPng(int width, int height, const std::function<Rgba(int, int)>& colourAt);

} // namespace plovex::testing
