#pragma once

namespace platform::assetwriter {

enum class MediaType { video, audio };

enum class FileType { mpeg4 };

// Numbered as the writer's clients rely on: 2 is a complete file.
enum class AssetWriterStatus : int { unknown = 0, writing = 1, completed = 2, failed = 3, cancelled = 4 };

} // namespace platform::assetwriter
