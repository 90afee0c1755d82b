#pragma once

#include "support/TempDir.h"
#include "support/VideoProbe.h"

#include <gtest/gtest.h>

#include <string>

using plovex::testing::TempDir;

// A solid-colour PNG made by ffmpeg.
inline void writePng(const std::string& path, int width, int height, const std::string& colour)
{
    plovex::testing::makeImage(path,
                               "color=c=" + colour + ":s=" + std::to_string(width) + "x" + std::to_string(height));
}

// "codec WxH N" for the first video stream as ffprobe reads it, counting decoded frames.
inline std::string videoSummary(const std::string& path)
{
    const auto video = plovex::testing::probeVideo(path);
    if (!video.readable) return "unreadable";
    return video.codec() + " " + std::to_string(video.width()) + "x" + std::to_string(video.height()) + " " +
           std::to_string(video.frameCount());
}

// The first video stream's frame rate as ffprobe reports it, e.g. "30/1".
inline std::string probeFrameRate(const std::string& path) { return plovex::testing::probeVideo(path).frameRate(); }
