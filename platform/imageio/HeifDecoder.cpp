/*
 * Decodes the primary image of a HEIF/HEIC file held in memory into 8-bit straight RGBA with a
 * colour profile. looksLikeHeif checks for an 'ftyp' box at byte 4 and then asks libheif about the
 * first bytes. decodeHeif opens the data through HeifMemoryReader and checks the coded size
 * against ImageLimits before decoding. It decodes with the file's transformations ignored, checks
 * the decoded plane again, and copies it row by row. The profile comes from embedded ICC bytes, or
 * is generated by IccProfiles when the nclx primaries are Display P3 or BT.2020.
 */
#include "imageio/HeifDecoder.h"

#include <climits>
#include <cstring>
#include <memory>

#include <libheif/heif.h>

#include "imageio/HeifMemoryReader.h"
#include "imageio/IccProfiles.h"
#include "imageio/ImageLimits.h"

namespace platform::imageio {
namespace {

// Deleters for the libheif objects, so every early return below releases what was allocated so
// far.
struct ImageRelease {
    void operator()(heif_image* p) const { heif_image_release(p); }
};
struct OptionsRelease {
    void operator()(heif_decoding_options* p) const { heif_decoding_options_free(p); }
};
struct NclxRelease {
    void operator()(heif_color_profile_nclx* p) const { heif_nclx_color_profile_free(p); }
};

// An embedded ICC profile is returned as its raw bytes. For an nclx description, only the two
// primaries handled below give a generated profile. Anything else, or any failure, gives an empty
// vector.
std::vector<std::uint8_t> profileOf(const heif_image_handle* handle)
{
    std::vector<std::uint8_t> profile;
    const heif_color_profile_type type = heif_image_handle_get_color_profile_type(handle);
    if (type == heif_color_profile_type_prof || type == heif_color_profile_type_rICC) {
        profile.resize(heif_image_handle_get_raw_color_profile_size(handle));
        // A zero size means there is nothing to read. A failed read is cleared, so partly read
        // bytes are never returned.
        if (profile.empty() || heif_image_handle_get_raw_color_profile(handle, profile.data()).code != heif_error_Ok) {
            profile.clear();
        }
        return profile;
    }
    heif_color_profile_nclx* raw = nullptr;
    if (heif_image_handle_get_nclx_color_profile(handle, &raw).code != heif_error_Ok || raw == nullptr) {
        return profile;
    }
    // Owned from here, so the nclx struct is freed on each return of the switch.
    std::unique_ptr<heif_color_profile_nclx, NclxRelease> nclx(raw);
    switch (nclx->color_primaries) {
    case heif_color_primaries_SMPTE_EG_432_1:
        return IccProfiles::displayP3();
    case heif_color_primaries_ITU_R_BT_2020_2_and_2100_0:
        return IccProfiles::rec2020WithSrgbCurve();
    default:
        return profile;
    }
}

} // namespace

bool looksLikeHeif(ByteView data)
{
    // Twelve bytes cover the box size, the 'ftyp' type and the major brand.
    if (data.size() < 12 || data.size() > static_cast<std::size_t>(INT_MAX) ||
        std::memcmp(data.data() + 4, "ftyp", 4) != 0) {
        return false;
    }
    // The library must be initialised before heif_check_filetype, because this may run before any
    // HeifMemoryReader has been constructed.
    initialiseHeif();
    // At most the first 4096 bytes are passed. Only a "supported" answer counts, not merely a
    // recognised one.
    return heif_check_filetype(data.data(), static_cast<int>(std::min<std::size_t>(data.size(), 4096))) ==
           heif_filetype_yes_supported;
}

std::optional<DecodedImage> decodeHeif(ByteView data)
{
    const HeifMemoryReader reader(data);
    heif_image_handle* const handle = reader.primary();
    if (!handle) {
        return std::nullopt;
    }
    const int width = heif_image_handle_get_width(handle);
    const int height = heif_image_handle_get_height(handle);
    // The coded size is checked before heif_decode_image can allocate a plane of that size.
    if (width < 1 || height < 1 ||
        !ImageLimits::accepts(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height))) {
        return std::nullopt;
    }
    std::unique_ptr<heif_decoding_options, OptionsRelease> options(heif_decoding_options_alloc());
    if (!options) {
        return std::nullopt;
    }
    // Rotation, mirroring and cropping are left unapplied, which matches heifSize's use of the
    // 'ispe' size.
    options->ignore_transformations = 1;
    heif_image* rawImage = nullptr;
    if (heif_decode_image(handle, &rawImage, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, options.get()).code !=
            heif_error_Ok ||
        !rawImage) {
        return std::nullopt;
    }
    std::unique_ptr<heif_image, ImageRelease> image(rawImage);
    const int decodedWidth = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int decodedHeight = heif_image_get_height(image.get(), heif_channel_interleaved);
    int stride = 0;
    const std::uint8_t* plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    // accepts() is evaluated before the stride test, so decodedWidth is at most 65535 and
    // decodedWidth * 4 cannot overflow an int. The 8-bit range check keeps each channel at exactly
    // one byte.
    if (!plane || decodedWidth < 1 || decodedHeight < 1 ||
        !ImageLimits::accepts(static_cast<std::uint64_t>(decodedWidth), static_cast<std::uint64_t>(decodedHeight)) ||
        stride < decodedWidth * 4 || heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved) != 8) {
        return std::nullopt;
    }
    DecodedImage decoded;
    decoded.width = static_cast<std::size_t>(decodedWidth);
    decoded.height = static_cast<std::size_t>(decodedHeight);
    decoded.rgba.resize(decoded.width * decoded.height * 4);
    // The copy drops the row padding. For example, width 3 with stride 16 copies 12 bytes from
    // plane offsets 0, 16 and 32 to offsets 0, 12 and 24.
    for (std::size_t y = 0; y < decoded.height; ++y) {
        std::memcpy(decoded.rgba.data() + y * decoded.width * 4, plane + y * static_cast<std::size_t>(stride),
                    decoded.width * 4);
    }
    decoded.iccProfile = profileOf(handle);
    return decoded;
}

} // namespace platform::imageio
