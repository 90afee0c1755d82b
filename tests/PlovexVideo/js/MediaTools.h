#pragma once

#include "support/TempDir.h"
#include "support/VideoProbe.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

using plovex::testing::TempDir;

inline std::string commandOutput(const std::string& command) { return plovex::testing::runCommand(command); }

// A solid-colour PNG made by ffmpeg.
inline void writePng(const std::string& path, int width, int height, const std::string& colour)
{
    const std::string command = "ffmpeg -v error -y -f lavfi -i color=c=" + colour + ":s=" + std::to_string(width) +
                                "x" + std::to_string(height) + " -frames:v 1 '" + path + "' 2>&1";
    const std::string errors = commandOutput(command);
    ASSERT_TRUE(std::filesystem::exists(path)) << errors;
}

// "codec WxH N" for the first video stream as ffprobe reads it, counting decoded frames.
inline std::string probeVideo(const std::string& path)
{
    const std::string text = commandOutput("ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                                           "stream=codec_name,width,height,nb_read_frames "
                                           "-of csv=p=0:s=x '" +
                                           path + "' 2>/dev/null");
    // codec_name,width,height,nb_read_frames -> "h264x64x48x5"
    std::string summary = text.substr(0, text.find('\n'));
    const auto first = summary.find('x');
    if (first == std::string::npos) return "unreadable";
    const auto last = summary.rfind('x');
    summary[first] = ' ';
    summary[last] = ' ';
    return summary;
}

// The first video stream's frame rate as ffprobe reports it, e.g. "30/1".
inline std::string probeFrameRate(const std::string& path)
{
    std::string text = commandOutput("ffprobe -v error -select_streams v:0 -show_entries stream=r_frame_rate "
                                     "-of csv=p=0 '" +
                                     path + "' 2>/dev/null");
    return text.substr(0, text.find('\n'));
}
