#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "graphics/Bitmap.h"
#include "graphics/Color.h"
#include "graphics/ColorSpace.h"
#include "graphics/Rect.h"

namespace platform::graphics {

// A drawing context over caller-owned memory of premultiplied BGRA pixels (top row first).
// Drawing coordinates have their origin at the bottom-left corner and y growing upwards.
// Only the first 4 x width bytes of each row are ever written.
class BitmapContext {
public:
    // 32-bit little-endian words with premultiplied alpha in the most significant byte.
    static constexpr std::uint32_t kBitmapInfoPremultipliedFirst32Little = 8194;
    // The compositor used for fills works in 16-bit coordinates, so a canvas side must fit.
    static constexpr std::size_t kMaxDimension = 32767;

    // nullptr unless: data non-null and 4-byte aligned, width and height in 1...kMaxDimension,
    // 8 bits per component, bytesPerRow >= 4 x width and a multiple of 4, a colour space,
    // and bitmapInfo 8194.
    static std::unique_ptr<BitmapContext> create(void* data, std::size_t width, std::size_t height,
                                                 std::size_t bitsPerComponent, std::size_t bytesPerRow,
                                                 const std::shared_ptr<ColorSpace>& colorSpace,
                                                 std::uint32_t bitmapInfo);

    BitmapContext(const BitmapContext&) = delete;
    BitmapContext& operator=(const BitmapContext&) = delete;

    std::size_t width() const { return width_; }
    std::size_t height() const { return height_; }

    void setFillColor(Color color);
    // Fills the rectangle with the fill colour at the global alpha (source-over).
    void fillRect(Rect rect);

    // Global alpha, applied to every later drawing; clamped to 0...1 (NaN counts as 1).
    void setAlpha(double alpha);
    double alpha() const { return alpha_; }

    // Draws the bitmap upright, scaled to fill the rectangle, source-over at the global alpha,
    // clipped to the canvas, with anti-aliased edges. Rectangles with a zero, negative or
    // non-finite part, or coordinates beyond any sensible range, draw nothing.
    // False, with nothing drawn, when pixels were needed and the bitmap could not give them (a
    // deferred bitmap whose source fails); true otherwise. A drawing that shows nothing (such a
    // rectangle, alpha 0, wholly off the canvas) asks the bitmap for no pixels.
    bool drawImage(Rect rect, const Bitmap& bitmap);

private:
    BitmapContext(std::uint8_t* data, std::size_t width, std::size_t height, std::size_t bytesPerRow);

    std::uint8_t* data_;
    std::size_t width_;
    std::size_t height_;
    std::size_t bytesPerRow_;
    Color fill_ = Color::black();
    double alpha_ = 1.0;
};

} // namespace platform::graphics
