// The operating-system events read from standard input: arbitrary bytes are cut into
// lines and every line goes through the line parser; one input in four goes through a
// pipe into the real event reader first (a thread per input, so it is the slow path),
// whose lines must be exactly the input's lines (a last unterminated line included),
// except that a line longer than the reader's limit is reported and none of it
// delivered. Every parsed event must be usable.
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "application/ApplicationEvent.h"
#include "application/EventReader.h"
#include "foundation/URL.h"

namespace {

using platform::application::ApplicationEvent;
using platform::application::BlankEventLine;
using platform::application::EventReader;

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "fuzz_stdin_events: %s\n", what.c_str());
    std::abort();
}

// Lines as the reader is meant to deliver them; nothing in place of a line it drops as
// overlong.
std::vector<std::optional<std::string>> expectedLines(const std::string& input)
{
    constexpr std::size_t limit = EventReader::maximumLineLength;
    std::vector<std::optional<std::string>> lines;
    std::size_t start = 0;
    while (start <= input.size()) {
        const std::size_t end = input.find('\n', start);
        const bool terminated = end != std::string::npos;
        const std::string line = input.substr(start, (terminated ? end : input.size()) - start);
        if (terminated || !line.empty()) lines.push_back(line.size() > limit ? std::nullopt : std::optional(line));
        if (!terminated) break;
        start = end + 1;
    }
    return lines;
}

void checkParsed(const std::string& line)
{
    const auto parsed = platform::application::parseEventLine(line);
    if (const auto* message = std::get_if<std::string>(&parsed)) {
        if (message->empty()) fail("an unusable line gave an empty message");
        return;
    }
    if (std::holds_alternative<BlankEventLine>(parsed)) {
        if (line.find_first_not_of(" \t\r") != std::string::npos) fail("a non-blank line counted as blank");
        return;
    }
    const auto& event = std::get<ApplicationEvent>(parsed);
    const auto checkURL = [](const std::string& text) {
        const auto url = platform::foundation::URL::fromString(text);
        if (!url) fail("an event carries a URL that does not parse: " + text);
        (void)url->path();
        const auto again = platform::foundation::URL::fromString(url->absoluteString());
        if (!again || !(*again == *url)) fail("a URL does not survive its own text form: " + text);
    };
    if (event.kind == ApplicationEvent::Kind::openURL) checkURL(event.url);
    if (event.kind == ApplicationEvent::Kind::continueActivity) {
        if (event.activityType.empty()) fail("an activity without a type");
        if (event.webpageURL) checkURL(*event.webpageURL);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    const bool throughReader = in.ConsumeIntegralInRange<int>(0, 3) == 0;
    // Now and then make a line around the reader's limit out of a short input.
    std::string input;
    if (throughReader && in.ConsumeIntegralInRange<int>(0, 15) == 0) {
        const auto around = in.ConsumeIntegralInRange<int>(-2, 2);
        const char fill = in.ConsumeBool() ? 'a' : ' ';
        input.assign(EventReader::maximumLineLength + static_cast<std::size_t>(around + 2) - 2, fill);
        input.insert(0, in.ConsumeBool() ? "open-url " : "");
    }
    input += in.ConsumeRemainingBytesAsString();
    if (!throughReader) {
        for (const auto& line : expectedLines(input)) {
            if (line) checkParsed(*line);
        }
        return 0;
    }

    int fds[2];
    if (::pipe(fds) != 0) fail("pipe");
    std::mutex mutex;
    std::condition_variable closedChanged;
    bool closed = false;
    std::vector<std::optional<std::string>> lines;
    {
        EventReader reader(fds[0], -1,
                           EventReader::Callbacks{[&](std::string line) {
                                                      std::lock_guard lock(mutex);
                                                      lines.push_back(std::move(line));
                                                  },
                                                  [&] {
                                                      std::lock_guard lock(mutex);
                                                      closed = true;
                                                      closedChanged.notify_all();
                                                  },
                                                  nullptr,
                                                  [&] {
                                                      std::lock_guard lock(mutex);
                                                      lines.push_back(std::nullopt);
                                                  }});
        for (std::size_t done = 0; done < input.size();) {
            const ssize_t n = ::write(fds[1], input.data() + done, input.size() - done);
            if (n <= 0) fail("write");
            done += static_cast<std::size_t>(n);
        }
        ::close(fds[1]);
        std::unique_lock lock(mutex);
        closedChanged.wait(lock, [&] { return closed; });
    }
    ::close(fds[0]);

    if (lines != expectedLines(input)) fail("the reader's lines differ from the input's lines");
    for (const auto& line : lines) {
        if (line) checkParsed(*line);
    }
    return 0;
}
