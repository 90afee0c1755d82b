#pragma once

namespace platform::assetwriter {

// Keys and values of a video input's output settings.
inline constexpr char videoCodecKey[] = "VideoCodec";
inline constexpr char videoCodecTypeH264[] = "H.264";
inline constexpr char videoWidthKey[] = "VideoWidth";
inline constexpr char videoHeightKey[] = "VideoHeight";
inline constexpr char videoCompressionPropertiesKey[] = "VideoCompressionProperties";

// Keys and values of the compression properties.
inline constexpr char videoAverageBitRateKey[] = "AverageBitRate";
inline constexpr char videoMaxKeyFrameIntervalKey[] = "MaxKeyFrameInterval";
inline constexpr char videoProfileLevelKey[] = "ProfileLevel";
inline constexpr char videoProfileLevelH264HighAutoLevel[] = "H.264 High, automatic level";

// Keys of a pixel-buffer adaptor's source pixel-buffer attributes.
inline constexpr char pixelBufferPixelFormatTypeKey[] = "PixelFormatType";
inline constexpr char pixelBufferWidthKey[] = "Width";
inline constexpr char pixelBufferHeightKey[] = "Height";

// Error domain of the writer's own errors.
inline constexpr char assetWriterErrorDomain[] = "platform.assetwriter";

} // namespace platform::assetwriter
