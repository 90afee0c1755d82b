#pragma once

#include <memory>
#include <string>

#include "graphics/Bitmap.h"
#include "imageio/ByteView.h"

namespace platform::imageio {

// A still image loaded from a file. The format is recognised from the content, not the name:
// JPEG, PNG, HEIF/HEIC, WebP, GIF (first frame), TIFF and BMP. Embedded colour profiles are
// converted to sRGB; an orientation recorded in the file is not applied.
// Loading reads and checks the whole file, but keeps no pixels: the bitmap is deferred, and its
// pixels are decoded when it is drawn, at the size drawn (JPEG decodes straight at 1/2, 1/4 or
// 1/8), then held by the shared BitmapCache, which may drop them and decode them again. A file
// read again that is no longer the file loaded gives no pixels: its drawings draw nothing.
class Image {
public:
    // nullptr when the file cannot be read or decoded, or exceeds the platform's size limits.
    static std::shared_ptr<Image> fromFile(const std::string& path);
    static std::shared_ptr<Image> fromData(ByteView data);

    std::shared_ptr<const graphics::Bitmap> bitmap() const { return bitmap_; }

private:
    explicit Image(std::shared_ptr<const graphics::Bitmap> bitmap) : bitmap_(std::move(bitmap)) {}

    std::shared_ptr<const graphics::Bitmap> bitmap_;
};

} // namespace platform::imageio
