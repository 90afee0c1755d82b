#pragma once

#include "jsruntime/Console.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace plovex::testing {

// Collects what a JavaScript runtime writes to its console. Only for suites that link
// plovex_jsruntime.
class ConsoleCapture {
public:
    struct Line {
        platform::jsruntime::ConsoleLevel level;
        std::string text;
    };

    platform::jsruntime::ConsoleSink sink()
    {
        return [this](platform::jsruntime::ConsoleLevel level, const std::string& text) {
            std::lock_guard lock(mutex_);
            lines_.push_back({level, text});
            changed_.notify_all();
        };
    }

    std::vector<Line> lines() const
    {
        std::lock_guard lock(mutex_);
        return lines_;
    }

    // Texts of the lines at the given level, in order.
    std::vector<std::string>
    texts(platform::jsruntime::ConsoleLevel level = platform::jsruntime::ConsoleLevel::Log) const
    {
        std::lock_guard lock(mutex_);
        std::vector<std::string> result;
        for (const auto& line : lines_)
            if (line.level == level) result.push_back(line.text);
        return result;
    }

    std::string errors() const
    {
        std::string all;
        for (const auto& text : texts(platform::jsruntime::ConsoleLevel::Error)) all += text + "\n";
        return all;
    }

    // Waits until a line with exactly this text has been written. The bound only keeps a
    // broken test from hanging; nothing is measured.
    bool waitForLine(const std::string& text) const
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(120), [&] {
            return std::any_of(lines_.begin(), lines_.end(), [&](const Line& line) { return line.text == text; });
        });
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Line> lines_;
};

} // namespace plovex::testing
