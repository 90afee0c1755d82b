#include "graphics/BitmapContext.h"

#include <pixman.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>

namespace platform::graphics {
namespace {

// Rectangles are refused beyond this; far outside any canvas a context can have.
constexpr double kMaxCoordinate = 16777216.0;
// An extent below this covers less than half of the smallest 8-bit step of any pixel.
constexpr double kMinExtent = 1.0 / 512.0;
// Largest magnitude handed to the compositor as 16.16 fixed point.
constexpr double kMaxFixed = 32000.0;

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
    return inRange(r.x) && inRange(r.y) && inRange(r.width) && inRange(r.height) &&
           r.width >= kMinExtent && r.height >= kMinExtent;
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

struct PixelBox {
    std::int64_t x0 = 0;
    std::int64_t y0 = 0;
    std::int64_t x1 = 0;
    std::int64_t y1 = 0;
};

PixelBox boundsOf(const Spans& xs, const Spans& ys)
{
    return {xs.begin()->start, ys.begin()->start, (xs.end() - 1)->end, (ys.end() - 1)->end};
}

// Source pixels [first, last) that bilinear sampling touches for destination pixels [p0, p1),
// where destination pixel p samples source position (p + 0.5 - origin) * scale.
struct Window {
    std::size_t first = 0;
    std::size_t last = 0;
};

Window sourceWindow(double origin, double scale, std::int64_t p0, std::int64_t p1, std::size_t size)
{
    const double lo = std::floor((static_cast<double>(p0) + 0.5 - origin) * scale - 0.5) - 1.0;
    const double hi = std::floor((static_cast<double>(p1) - 0.5 - origin) * scale - 0.5) + 3.0;
    const double maxFirst = static_cast<double>(size - 1);
    const double first = std::clamp(lo, 0.0, maxFirst);
    const double last = std::clamp(hi, first + 1.0, static_cast<double>(size));
    return {static_cast<std::size_t>(first), static_cast<std::size_t>(last)};
}

pixman_fixed_t toFixed(double value) { return static_cast<pixman_fixed_t>(std::lround(value * 65536.0)); }

// What one image draw samples from: a window of one level, and the mapping into it.
struct SourcePlan {
    const Bitmap::Level* level = nullptr;
    Window wx;
    Window wy;
    double scaleX = 0;
    double scaleY = 0;
    double offsetX = 0;  // source x of local position 0
    double offsetY = 0;
};

bool fitsFixed(double v) { return std::isfinite(v) && std::fabs(v) <= kMaxFixed; }

// Picks the smallest level still at least as large as the drawn size (each level is then
// sampled bilinearly at a reduction below 2), and the window of it that the box needs.
bool planSource(const Bitmap& bitmap, double left, double top, double width, double height,
                const PixelBox& box, SourcePlan& plan)
{
    std::size_t index = 0;
    while (index + 1 < bitmap.levelCount()) {
        const Bitmap::Level& next = bitmap.level(index + 1);
        if (static_cast<double>(next.width) < width || static_cast<double>(next.height) < height) {
            break;
        }
        ++index;
    }
    for (; index < bitmap.levelCount(); ++index) {
        const Bitmap::Level& level = bitmap.level(index);
        const double scaleX = static_cast<double>(level.width) / width;
        const double scaleY = static_cast<double>(level.height) / height;
        const Window wx = sourceWindow(left, scaleX, box.x0, box.x1, level.width);
        const Window wy = sourceWindow(top, scaleY, box.y0, box.y1, level.height);
        if (static_cast<double>(wx.last - wx.first) > kMaxFixed ||
            static_cast<double>(wy.last - wy.first) > kMaxFixed) {
            continue;  // too large for fixed point: take a smaller level
        }
        plan.level = &level;
        plan.wx = wx;
        plan.wy = wy;
        plan.scaleX = scaleX;
        plan.scaleY = scaleY;
        plan.offsetX = (static_cast<double>(box.x0) - left) * scaleX - static_cast<double>(wx.first);
        plan.offsetY = (static_cast<double>(box.y0) - top) * scaleY - static_cast<double>(wy.first);
        return fitsFixed(scaleX) && fitsFixed(scaleY) && fitsFixed(plan.offsetX) &&
               fitsFixed(plan.offsetY);
    }
    return false;
}

// Without a mask an opaque image is sampled as x8r8g8b8, which lets the compositor copy instead
// of blend; with a mask only a8r8g8b8 has fast bilinear paths.
PixmanImage makeSourceImage(const SourcePlan& plan, pixman_format_code_t format)
{
    const Bitmap::Level& level = *plan.level;
    const std::size_t stride = level.bytesPerRow();
    // The compositor only reads from a source image.
    auto* origin = const_cast<std::uint8_t*>(level.pixels.data() + plan.wy.first * stride + plan.wx.first * 4);
    PixmanImage image(pixman_image_create_bits_no_clear(
        format, static_cast<int>(plan.wx.last - plan.wx.first), static_cast<int>(plan.wy.last - plan.wy.first),
        reinterpret_cast<std::uint32_t*>(origin), static_cast<int>(stride)));
    if (!image) {
        return nullptr;
    }
    pixman_transform_t transform;
    pixman_transform_init_identity(&transform);
    transform.matrix[0][0] = std::max<pixman_fixed_t>(toFixed(plan.scaleX), 1);
    transform.matrix[0][2] = toFixed(plan.offsetX);
    transform.matrix[1][1] = std::max<pixman_fixed_t>(toFixed(plan.scaleY), 1);
    transform.matrix[1][2] = toFixed(plan.offsetY);
    if (!pixman_image_set_transform(image.get(), &transform)) {
        return nullptr;
    }
    pixman_image_set_filter(image.get(), PIXMAN_FILTER_BILINEAR, nullptr, 0);
    pixman_image_set_repeat(image.get(), PIXMAN_REPEAT_PAD);
    return image;
}

// Where an image comes from for each span: one view of it for masked spans and, for opaque
// images, another for unmasked ones.
class SourceImages {
public:
    SourceImages(const SourcePlan& plan, bool opaque) : plan_(plan), opaque_(opaque) {}

    pixman_image_t* forMask(bool masked)
    {
        PixmanImage& slot = (masked || !opaque_) ? blended_ : copied_;
        if (!slot) {
            slot = makeSourceImage(plan_, (masked || !opaque_) ? PIXMAN_a8r8g8b8 : PIXMAN_x8r8g8b8);
        }
        return slot.get();
    }

private:
    const SourcePlan& plan_;
    bool opaque_;
    PixmanImage blended_;
    PixmanImage copied_;
};

// Composites `source` over the canvas in every span pair, each at alpha x its coverage.
// Source coordinates are local to the box origin.
template <typename SourceFor>
void compositeSpans(pixman_image_t* canvas, SourceFor&& sourceFor, const Spans& xs, const Spans& ys,
                    const PixelBox& box, double alpha)
{
    for (const Span& sy : ys) {
        for (const Span& sx : xs) {
            const long mask8 = std::lround(alpha * sx.coverage * sy.coverage * 255.0);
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
            pixman_image_t* source = sourceFor(mask != nullptr);
            if (source == nullptr) {
                continue;
            }
            pixman_image_composite32(PIXMAN_OP_OVER, source, mask.get(), canvas,
                                     static_cast<std::int32_t>(sx.start - box.x0),
                                     static_cast<std::int32_t>(sy.start - box.y0), 0, 0,
                                     static_cast<std::int32_t>(sx.start), static_cast<std::int32_t>(sy.start),
                                     static_cast<std::int32_t>(sx.end - sx.start),
                                     static_cast<std::int32_t>(sy.end - sy.start));
        }
    }
}

}  // namespace

std::unique_ptr<BitmapContext> BitmapContext::create(void* data, std::size_t width, std::size_t height,
                                                     std::size_t bitsPerComponent, std::size_t bytesPerRow,
                                                     const std::shared_ptr<ColorSpace>& colorSpace,
                                                     std::uint32_t bitmapInfo)
{
    if (data == nullptr || reinterpret_cast<std::uintptr_t>(data) % 4 != 0 || width == 0 || height == 0 ||
        width > kMaxDimension || height > kMaxDimension || bitsPerComponent != 8 ||
        bytesPerRow < width * 4 || bytesPerRow % 4 != 0 || bytesPerRow > static_cast<std::size_t>(INT_MAX) ||
        !colorSpace || colorSpace->model() != ColorSpace::Model::deviceRGB ||
        bitmapInfo != kBitmapInfoPremultipliedFirst32Little) {
        return nullptr;
    }
    pixman_image_t* canvas = pixman_image_create_bits_no_clear(
        PIXMAN_a8r8g8b8, static_cast<int>(width), static_cast<int>(height), static_cast<std::uint32_t*>(data),
        static_cast<int>(bytesPerRow));
    if (canvas == nullptr) {
        return nullptr;
    }
    return std::unique_ptr<BitmapContext>(new BitmapContext(canvas, width, height));
}

BitmapContext::BitmapContext(pixman_image* canvas, std::size_t width, std::size_t height)
    : canvas_(canvas), width_(width), height_(height)
{
}

BitmapContext::~BitmapContext() { pixman_image_unref(canvas_); }

void BitmapContext::setFillColor(Color color) { fill_ = color; }

void BitmapContext::setAlpha(double alpha) { alpha_ = clampUnit(alpha, 1.0); }

void BitmapContext::fillRect(Rect rect)
{
    if (!usableRect(rect) || alpha_ <= 0) {
        return;
    }
    const double canvasHeight = static_cast<double>(height_);
    const Spans xs = coverageSpans(rect.x, rect.x + rect.width, static_cast<std::int64_t>(width_));
    const Spans ys = coverageSpans(canvasHeight - (rect.y + rect.height), canvasHeight - rect.y,
                                   static_cast<std::int64_t>(height_));
    if (xs.count == 0 || ys.count == 0) {
        return;
    }
    const double a = clampUnit(fill_.a, 0.0);
    const pixman_color_t color{toColorChannel(clampUnit(fill_.r, 0.0) * a), toColorChannel(clampUnit(fill_.g, 0.0) * a),
                               toColorChannel(clampUnit(fill_.b, 0.0) * a), toColorChannel(a)};
    PixmanImage source(pixman_image_create_solid_fill(&color));
    if (source) {
        compositeSpans(canvas_, [&](bool) { return source.get(); }, xs, ys, boundsOf(xs, ys), alpha_);
    }
}

void BitmapContext::drawImage(Rect rect, const Bitmap& bitmap)
{
    if (!usableRect(rect) || alpha_ <= 0) {
        return;
    }
    const double canvasHeight = static_cast<double>(height_);
    const double left = rect.x;
    const double top = canvasHeight - (rect.y + rect.height);
    const Spans xs = coverageSpans(left, left + rect.width, static_cast<std::int64_t>(width_));
    const Spans ys = coverageSpans(top, canvasHeight - rect.y, static_cast<std::int64_t>(height_));
    if (xs.count == 0 || ys.count == 0) {
        return;
    }
    const PixelBox box = boundsOf(xs, ys);
    SourcePlan plan;
    if (!planSource(bitmap, left, top, rect.width, rect.height, box, plan)) {
        return;
    }
    SourceImages sources(plan, bitmap.isOpaque());
    compositeSpans(canvas_, [&](bool masked) { return sources.forMask(masked); }, xs, ys, box, alpha_);
}

}  // namespace platform::graphics
