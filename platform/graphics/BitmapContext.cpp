#include "graphics/BitmapContext.h"

#include "dispatch/ConcurrentPerform.h"
#include "graphics/ScaledBlit.h"

#include <pixman.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace platform::graphics {
namespace {

// Rectangles are refused beyond this; far outside any canvas a context can have.
constexpr double kMaxCoordinate = 16777216.0;
// An extent below this covers less than half of the smallest 8-bit step of any pixel.
constexpr double kMinExtent = 1.0 / 512.0;

struct PixmanImageRelease {
    void operator()(pixman_image_t* image) const { pixman_image_unref(image); }
};
using PixmanImage = std::unique_ptr<pixman_image_t, PixmanImageRelease>;

double clampUnit(double value, double nanValue)
{
    if (std::isnan(value)) {
        return nanValue;
    }
    return std::clamp(value, 0.0, 1.0);
}

std::uint16_t toColorChannel(double unit) { return static_cast<std::uint16_t>(std::lround(unit * 65535.0)); }

bool usableRect(const Rect& r)
{
    const auto inRange = [](double v) { return std::isfinite(v) && std::fabs(v) <= kMaxCoordinate; };
    return inRange(r.x) && inRange(r.y) && inRange(r.width) && inRange(r.height) && r.width >= kMinExtent &&
           r.height >= kMinExtent;
}

// A run of whole pixels along one axis that a shape covers by the same fraction.
struct Span {
    std::int64_t start = 0;
    std::int64_t end = 0;
    double coverage = 0;
};

struct Spans {
    std::array<Span, 3> items;
    std::size_t count = 0;

    void add(Span span, std::int64_t limit)
    {
        span.start = std::max<std::int64_t>(span.start, 0);
        span.end = std::min<std::int64_t>(span.end, limit);
        if (span.start < span.end && span.coverage > 0) {
            items[count++] = span;
        }
    }
    const Span* begin() const { return items.data(); }
    const Span* end() const { return items.data() + count; }
};

// The pixels of [0, limit) that the interval [lo, hi) touches, grouped by coverage.
Spans coverageSpans(double lo, double hi, std::int64_t limit)
{
    Spans spans;
    const double floorLo = std::floor(lo);
    const double ceilHi = std::ceil(hi);
    const auto p0 = static_cast<std::int64_t>(floorLo);
    const auto p1 = static_cast<std::int64_t>(ceilHi);
    if (p1 - p0 <= 1) {
        spans.add({p0, p0 + 1, hi - lo}, limit);
        return spans;
    }
    std::int64_t innerStart = p0;
    std::int64_t innerEnd = p1;
    if (lo > floorLo) {
        spans.add({p0, p0 + 1, (floorLo + 1.0) - lo}, limit);
        innerStart = p0 + 1;
    }
    const bool partialLast = hi < ceilHi;
    if (partialLast) {
        innerEnd = p1 - 1;
    }
    spans.add({innerStart, innerEnd, 1.0}, limit);
    if (partialLast) {
        spans.add({p1 - 1, p1, hi - (ceilHi - 1.0)}, limit);
    }
    return spans;
}

long maskFor(double alpha, const Span& sx, const Span& sy)
{
    return std::lround(alpha * sx.coverage * sy.coverage * 255.0);
}

// Below this many pixels a drawing is not split into bands.
constexpr std::int64_t kMinBandedPixels = 128 * 128;
constexpr std::int64_t kMinBandRows = 8;

// Runs draw(y0, y1) over the rows [top, bottom) of a drawing `columns` pixels wide, in bands
// across threads unless the drawing is small.
void drawInBands(std::int64_t top, std::int64_t bottom, std::int64_t columns,
                 const std::function<void(std::int64_t, std::int64_t)>& draw)
{
    const auto rows = static_cast<std::size_t>(bottom - top);
    const auto minimum = (bottom - top) * columns < kMinBandedPixels ? rows : static_cast<std::size_t>(kMinBandRows);
    platform::dispatch::concurrentBands(rows, minimum, [&](std::size_t first, std::size_t last) {
        draw(top + static_cast<std::int64_t>(first), top + static_cast<std::int64_t>(last));
    });
}

// Fills every span pair with the solid `source`, each at alpha x its coverage. `canvas` holds the
// rows [y0, y1) of the whole canvas; only those are filled.
void fillSpans(pixman_image_t* canvas, pixman_image_t* source, const Spans& xs, const Spans& ys, double alpha,
               std::int64_t y0, std::int64_t y1)
{
    for (const Span& row : ys) {
        const Span sy{std::max(row.start, y0), std::min(row.end, y1), row.coverage};
        if (sy.start >= sy.end) {
            continue;
        }
        for (const Span& sx : xs) {
            const long mask8 = maskFor(alpha, sx, sy);
            if (mask8 <= 0) {
                continue;
            }
            PixmanImage mask;
            if (mask8 < 255) {
                const auto value = static_cast<std::uint16_t>(mask8 * 257);
                const pixman_color_t color{value, value, value, value};
                mask.reset(pixman_image_create_solid_fill(&color));
                if (!mask) {
                    continue;
                }
            }
            pixman_image_composite32(PIXMAN_OP_OVER, source, mask.get(), canvas, 0, 0, 0, 0,
                                     static_cast<std::int32_t>(sx.start), static_cast<std::int32_t>(sy.start - y0),
                                     static_cast<std::int32_t>(sx.end - sx.start),
                                     static_cast<std::int32_t>(sy.end - sy.start));
        }
    }
}

} // namespace

std::unique_ptr<BitmapContext> BitmapContext::create(void* data, std::size_t width, std::size_t height,
                                                     std::size_t bitsPerComponent, std::size_t bytesPerRow,
                                                     const std::shared_ptr<ColorSpace>& colorSpace,
                                                     std::uint32_t bitmapInfo)
{
    if (data == nullptr || reinterpret_cast<std::uintptr_t>(data) % 4 != 0 || width == 0 || height == 0 ||
        width > kMaxDimension || height > kMaxDimension || bitsPerComponent != 8 || bytesPerRow < width * 4 ||
        bytesPerRow % 4 != 0 || bytesPerRow > static_cast<std::size_t>(INT_MAX) || !colorSpace ||
        colorSpace->model() != ColorSpace::Model::deviceRGB || bitmapInfo != kBitmapInfoPremultipliedFirst32Little) {
        return nullptr;
    }
    return std::unique_ptr<BitmapContext>(
        new BitmapContext(static_cast<std::uint8_t*>(data), width, height, bytesPerRow));
}

BitmapContext::BitmapContext(std::uint8_t* data, std::size_t width, std::size_t height, std::size_t bytesPerRow)
    : data_(data), width_(width), height_(height), bytesPerRow_(bytesPerRow)
{
}

void BitmapContext::setFillColor(Color color) { fill_ = color; }

void BitmapContext::setAlpha(double alpha) { alpha_ = clampUnit(alpha, 1.0); }

void BitmapContext::fillRect(Rect rect)
{
    if (!usableRect(rect) || alpha_ <= 0) {
        return;
    }
    const double canvasHeight = static_cast<double>(height_);
    const Spans xs = coverageSpans(rect.x, rect.x + rect.width, static_cast<std::int64_t>(width_));
    const Spans ys =
        coverageSpans(canvasHeight - (rect.y + rect.height), canvasHeight - rect.y, static_cast<std::int64_t>(height_));
    if (xs.count == 0 || ys.count == 0) {
        return;
    }
    const double a = clampUnit(fill_.a, 0.0);
    const pixman_color_t color{toColorChannel(clampUnit(fill_.r, 0.0) * a), toColorChannel(clampUnit(fill_.g, 0.0) * a),
                               toColorChannel(clampUnit(fill_.b, 0.0) * a), toColorChannel(a)};
    // Each band fills through images of its own: the compositor's images are not shared between threads.
    const std::int64_t columns = xs.items[xs.count - 1].end - xs.items[0].start;
    drawInBands(ys.items[0].start, ys.items[ys.count - 1].end, columns, [&](std::int64_t y0, std::int64_t y1) {
        PixmanImage canvas(pixman_image_create_bits_no_clear(
            PIXMAN_a8r8g8b8, static_cast<int>(width_), static_cast<int>(y1 - y0),
            reinterpret_cast<std::uint32_t*>(data_ + static_cast<std::size_t>(y0) * bytesPerRow_),
            static_cast<int>(bytesPerRow_)));
        PixmanImage source(pixman_image_create_solid_fill(&color));
        if (canvas && source) {
            fillSpans(canvas.get(), source.get(), xs, ys, alpha_, y0, y1);
        }
    });
}

bool BitmapContext::drawImage(Rect rect, const Bitmap& bitmap)
{
    if (!usableRect(rect) || alpha_ <= 0) {
        return true;
    }
    const double canvasHeight = static_cast<double>(height_);
    const double left = rect.x;
    const double top = canvasHeight - (rect.y + rect.height);
    const Spans xs = coverageSpans(left, left + rect.width, static_cast<std::int64_t>(width_));
    const Spans ys = coverageSpans(top, canvasHeight - rect.y, static_cast<std::int64_t>(height_));
    // The span pairs that show; with none, no pixels are needed.
    struct Part {
        const Span* sx;
        const Span* sy;
        unsigned mask8;
    };
    std::array<Part, 9> parts{};
    std::size_t partCount = 0;
    for (const Span& sy : ys) {
        for (const Span& sx : xs) {
            const long mask8 = maskFor(alpha_, sx, sy);
            if (mask8 > 0) {
                parts[partCount++] = Part{&sx, &sy, static_cast<unsigned>(mask8)};
            }
        }
    }
    if (partCount == 0) {
        return true;
    }
    const std::size_t index = bitmap.levelIndexFor(rect.width, rect.height);
    const auto level = bitmap.level(index);
    if (!level) {
        return false;
    }
    // Level pixel u covers source pixels [u, u + 1) x 2^index, so the level spans the source size
    // over 2^index (its last pixel may stand for only part of a pixel's worth).
    const int shift = -static_cast<int>(index);
    const PixelPlane plane{level->pixels.data(), level->width, level->height, level->bytesPerRow()};
    const AxisMapping horizontal{left, std::ldexp(static_cast<double>(bitmap.width()), shift) / rect.width};
    const AxisMapping vertical{top, std::ldexp(static_cast<double>(bitmap.height()), shift) / rect.height};
    // One prepared blit per span pair that shows; the rows are then drawn in bands.
    struct Piece {
        ScaledBlit blit;
        std::int64_t y0;
        std::int64_t y1;
    };
    std::vector<Piece> pieces;
    pieces.reserve(partCount);
    for (std::size_t i = 0; i < partCount; ++i) {
        const Part& part = parts[i];
        pieces.push_back(
            Piece{ScaledBlit(plane, bitmap.isOpaque(), horizontal, vertical, part.sx->start, part.sx->end, part.mask8),
                  part.sy->start, part.sy->end});
    }
    const std::int64_t columns = xs.items[xs.count - 1].end - xs.items[0].start;
    drawInBands(ys.items[0].start, ys.items[ys.count - 1].end, columns, [&](std::int64_t y0, std::int64_t y1) {
        for (const Piece& piece : pieces) {
            piece.blit.drawRows(data_, bytesPerRow_, std::max(piece.y0, y0), std::min(piece.y1, y1));
        }
    });
    return true;
}

} // namespace platform::graphics
