/*
 * Builds ICC profiles with Little CMS from a set of RGB primaries, a D65 white point and the sRGB
 * transfer curve, then serialises them to bytes. Any failure yields an empty vector.
 */
#include "imageio/IccProfiles.h"

#include <memory>

#include <lcms2.h>

namespace platform::imageio {
namespace {

struct ProfileRelease {
    // cmsHPROFILE is a void pointer, which is why the profile is held as unique_ptr<void>.
    void operator()(void* p) const { cmsCloseProfile(static_cast<cmsHPROFILE>(p)); }
};
struct CurveRelease {
    void operator()(cmsToneCurve* p) const { cmsFreeToneCurve(p); }
};

// RGB primaries with a D65 white and the sRGB transfer curve.
std::vector<std::uint8_t> makeProfile(const cmsCIExyYTRIPLE& primaries)
{
    const cmsCIExyY white{0.3127, 0.3290, 1.0};
    // Parametric type 4 uses these five parameters in the order gamma, a, b, c, d.
    const cmsFloat64Number srgbCurve[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    std::unique_ptr<cmsToneCurve, CurveRelease> curve(cmsBuildParametricToneCurve(nullptr, 4, srgbCurve));
    if (!curve) {
        return {};
    }
    // All three channels share the single curve.
    cmsToneCurve* curves[3] = {curve.get(), curve.get(), curve.get()};
    std::unique_ptr<void, ProfileRelease> profile(cmsCreateRGBProfile(&white, &primaries, curves));
    cmsUInt32Number size = 0;
    // The first save, with a null buffer, only reports the needed size.
    if (!profile || !cmsSaveProfileToMem(profile.get(), nullptr, &size) || size == 0) {
        return {};
    }
    std::vector<std::uint8_t> bytes(size);
    if (!cmsSaveProfileToMem(profile.get(), bytes.data(), &size)) {
        return {};
    }
    // Shrinks the buffer to the size the second save actually wrote.
    bytes.resize(size);
    return bytes;
}

} // namespace

std::vector<std::uint8_t> IccProfiles::displayP3()
{
    // Each triple is the xyY of red, green and blue in turn, with Y set to 1.
    return makeProfile({{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}});
}

std::vector<std::uint8_t> IccProfiles::rec2020WithSrgbCurve()
{
    return makeProfile({{0.708, 0.292, 1.0}, {0.170, 0.797, 1.0}, {0.131, 0.046, 1.0}});
}

} // namespace platform::imageio
