/*
 * Decodes a still WebP, or the first frame of an animation, into a canvas-sized RGBA image with
 * its ICC profile. The demuxer parses the container, and the canvas size is checked against the
 * platform limits. Frame 1 is checked to lie within the canvas and is then decoded straight into
 * its place in a zeroed canvas. The RAII wrappers release the demuxer and iterators on every
 * return.
 */
#include "imageio/WebpDecoder.h"

#include <memory>

#include <webp/decode.h>
#include <webp/demux.h>

#include "imageio/ImageLimits.h"

namespace platform::imageio {
namespace {

struct DemuxRelease {
    void operator()(WebPDemuxer* p) const { WebPDemuxDelete(p); }
};

struct FrameIterator {
    WebPIterator it{};
    FrameIterator() = default;
    FrameIterator(const FrameIterator&) = delete;
    FrameIterator& operator=(const FrameIterator&) = delete;
    ~FrameIterator() { WebPDemuxReleaseIterator(&it); }
};

struct ChunkIterator {
    WebPChunkIterator it{};
    ChunkIterator() = default;
    ChunkIterator(const ChunkIterator&) = delete;
    ChunkIterator& operator=(const ChunkIterator&) = delete;
    ~ChunkIterator() { WebPDemuxReleaseChunkIterator(&it); }
};

} // namespace

std::optional<DecodedImage> decodeWebp(ByteView data)
{
    const WebPData input{data.data(), data.size()};
    std::unique_ptr<WebPDemuxer, DemuxRelease> demux(WebPDemux(&input));
    if (!demux) {
        return std::nullopt;
    }
    const std::uint32_t canvasWidth = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH);
    const std::uint32_t canvasHeight = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT);
    if (!ImageLimits::accepts(canvasWidth, canvasHeight)) {
        return std::nullopt;
    }
    FrameIterator frame;
    // Frames are numbered from 1.
    if (!WebPDemuxGetFrame(demux.get(), 1, &frame.it)) {
        return std::nullopt;
    }
    const auto& it = frame.it;
    // Edges are summed in 64 bits so they cannot wrap; e.g. on a canvas 100 wide, x_offset 60 with
    // width 50 fails because 110 > 100.
    if (it.width < 1 || it.height < 1 || it.x_offset < 0 || it.y_offset < 0 ||
        static_cast<std::uint64_t>(it.x_offset) + static_cast<std::uint64_t>(it.width) > canvasWidth ||
        static_cast<std::uint64_t>(it.y_offset) + static_cast<std::uint64_t>(it.height) > canvasHeight) {
        return std::nullopt;
    }
    DecodedImage image;
    image.width = canvasWidth;
    image.height = canvasHeight;
    // Zero-filled, so any canvas outside the frame stays transparent black.
    image.rgba.assign(image.width * image.height * 4, 0);
    const std::size_t stride = image.width * 4;
    std::uint8_t* origin =
        image.rgba.data() + static_cast<std::size_t>(it.y_offset) * stride + static_cast<std::size_t>(it.x_offset) * 4;
    // The span ends at the frame's last pixel, not at the end of its last stride, so a frame
    // touching the canvas's bottom-right corner stays inside the buffer; e.g. stride 400, height
    // 2, width 50 gives 400 + 200 = 600.
    const std::size_t span =
        (static_cast<std::size_t>(it.height) - 1) * stride + static_cast<std::size_t>(it.width) * 4;
    if (!WebPDecodeRGBAInto(it.fragment.bytes, it.fragment.size, origin, span, static_cast<int>(stride))) {
        return std::nullopt;
    }
    // The chunk is looked up only when the header flags an ICC profile.
    if (WebPDemuxGetI(demux.get(), WEBP_FF_FORMAT_FLAGS) & ICCP_FLAG) {
        ChunkIterator chunk;
        if (WebPDemuxGetChunk(demux.get(), "ICCP", 1, &chunk.it)) {
            image.iccProfile.assign(chunk.it.chunk.bytes, chunk.it.chunk.bytes + chunk.it.chunk.size);
        }
    }
    return image;
}

} // namespace platform::imageio
