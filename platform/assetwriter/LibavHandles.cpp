/*
 * Small libav helpers. Error codes become text, falling back to the raw number when libav has no
 * text, and logging is silenced once per process.
 */
#include "assetwriter/LibavHandles.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include <mutex>

namespace platform::assetwriter::libav {

std::string errorText(int code)
{
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    if (av_strerror(code, buffer, sizeof buffer) < 0) return "error " + std::to_string(code);
    return buffer;
}

void quietLogging()
{
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

} // namespace platform::assetwriter::libav
