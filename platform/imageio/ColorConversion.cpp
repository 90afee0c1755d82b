/*
 * Converts an image's pixels from its embedded RGB ICC profile to sRGB with Little CMS, row by row
 * through a scratch buffer. The library handles are released through unique_ptr deleters on every
 * return path.
 */
#include "imageio/ColorConversion.h"

#include <memory>
#include <vector>

#include <lcms2.h>

namespace platform::imageio {
namespace {

struct ProfileRelease {
    void operator()(void* p) const { cmsCloseProfile(static_cast<cmsHPROFILE>(p)); }
};
struct TransformRelease {
    void operator()(void* p) const { cmsDeleteTransform(static_cast<cmsHTRANSFORM>(p)); }
};
using Profile = std::unique_ptr<void, ProfileRelease>;
using Transform = std::unique_ptr<void, TransformRelease>;

} // namespace

void convertToSrgb(DecodedImage& image)
{
    if (image.iccProfile.empty()) {
        return;
    }
    // The profile is taken out of the image before any check, so the image has none afterwards
    // even when conversion is skipped; clear then makes the moved-from vector empty for certain.
    const std::vector<std::uint8_t> bytes = std::move(image.iccProfile);
    image.iccProfile.clear();
    Profile source(cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size())));
    if (!source || cmsGetColorSpace(source.get()) != cmsSigRgbData) {
        return;
    }
    Profile srgb(cmsCreate_sRGBProfile());
    if (!srgb) {
        return;
    }
    // Both sides are 8-bit RGBA, and the alpha bytes are copied through unchanged.
    Transform transform(
        cmsCreateTransform(source.get(), TYPE_RGBA_8, srgb.get(), TYPE_RGBA_8, INTENT_PERCEPTUAL, cmsFLAGS_COPY_ALPHA));
    if (!transform) {
        return;
    }
    const std::size_t stride = image.width * 4;
    std::vector<std::uint8_t> row(stride);
    for (std::size_t y = 0; y < image.height; ++y) {
        std::uint8_t* line = image.rgba.data() + y * stride;
        cmsDoTransform(transform.get(), line, row.data(), static_cast<cmsUInt32Number>(image.width));
        std::copy(row.begin(), row.end(), line);
    }
}

} // namespace platform::imageio
