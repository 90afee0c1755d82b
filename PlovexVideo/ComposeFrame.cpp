/*
 * Turns a frame's flat list of numbers into placements and draws them into pixel memory the caller
 * supplies. readPlacements walks whole groups of six, drops any group whose index names no image,
 * and clamps alpha. composeFrame wraps the memory in a bitmap context, paints it opaque black,
 * then draws each placement in order at its own alpha. It converts y from a top-left origin to one
 * measured from the bottom.
 */
#include "PlovexVideo/ComposeFrame.h"

#include <cmath>
#include <optional>

namespace plovex {
namespace {

using platform::graphics::BitmapContext;
using platform::graphics::Color;
using platform::graphics::Rect;

constexpr std::size_t kPlacementSize = 6;

// The index truncated toward zero, or nothing when it has no 64-bit integer value.
std::optional<std::int64_t> truncatedIndex(double value)
{
    // Both bounds are exact doubles; every double in [-2^63, 2^63) truncates into range.
    constexpr double limit = 9223372036854775808.0;
    // NaN, infinities and values outside the int64 range give nothing, so the cast below cannot
    // overflow. Note that -0.7 truncates to 0 and so names image 0.
    if (!std::isfinite(value) || value >= limit || value < -limit) {
        return std::nullopt;
    }
    const double truncated = std::trunc(value);
    return static_cast<std::int64_t>(truncated);
}

double clampedAlpha(double alpha)
{
    // NaN becomes fully opaque; after that, 1.4 caps to 1 and -0.2 rises to 0.
    double a = std::isnan(alpha) ? 1.0 : std::fmin(alpha, 1.0);
    if (a < 0) {
        a = 0;
    }
    return a;
}

} // namespace

std::vector<Placement> readPlacements(const std::vector<double>& numbers, std::size_t imageCount)
{
    std::vector<Placement> placements;
    placements.reserve(numbers.size() / kPlacementSize);
    const auto count = static_cast<std::int64_t>(imageCount);
    // Written as off + 6 <= size so no subtraction can wrap; 13 numbers give two groups, and the
    // last number is ignored.
    for (std::size_t off = 0; off + kPlacementSize <= numbers.size(); off += kPlacementSize) {
        const std::optional<std::int64_t> index = truncatedIndex(numbers[off]);
        if (!index || *index < 0 || *index >= count) {
            continue;
        }
        placements.push_back(Placement{static_cast<std::size_t>(*index), numbers[off + 1], numbers[off + 2],
                                       numbers[off + 3], numbers[off + 4], clampedAlpha(numbers[off + 5])});
    }
    return placements;
}

ComposeResult composeFrame(void* base, std::size_t bytesPerRow, std::int64_t width, std::int64_t height,
                           const std::shared_ptr<platform::graphics::ColorSpace>& colorSpace,
                           const std::vector<std::shared_ptr<const platform::graphics::Bitmap>>& images,
                           const std::vector<double>& numbers, std::unique_ptr<BitmapContext>& contextOut)
{
    // Checked before the casts to size_t, where a negative size would wrap.
    if (width < 1 || height < 1) {
        return {ComposeResult::Status::noContext};
    }
    auto context = BitmapContext::create(base, static_cast<std::size_t>(width), static_cast<std::size_t>(height), 8,
                                         bytesPerRow, colorSpace, BitmapContext::kBitmapInfoPremultipliedFirst32Little);
    if (!context) {
        return {ComposeResult::Status::noContext};
    }
    const double frameHeight = static_cast<double>(height);
    context->setFillColor(Color::black());
    context->fillRect(Rect{0, 0, static_cast<double>(width), frameHeight});

    for (const Placement& p : readPlacements(numbers, images.size())) {
        context->setAlpha(p.alpha);
        const auto& image = images[p.image];
        // A null image entry is passed over. Example: height 720, y 100 and h 200 put the
        // rectangle's origin at 420.
        if (image && !context->drawImage(Rect{p.x, (frameHeight - p.y) - p.h, p.w, p.h}, *image)) {
            contextOut = std::move(context);
            return {ComposeResult::Status::imageUnavailable, p.image};
        }
    }
    contextOut = std::move(context);
    return {};
}

} // namespace plovex
