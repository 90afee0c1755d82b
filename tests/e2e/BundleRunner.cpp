#include "BundleRunner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include <nlohmann/json.hpp>

extern char** environ;

namespace e2e {

TempDir::TempDir()
{
    std::string pattern = (fs::temp_directory_path() / "plovex-e2e-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::system_error(errno, std::generic_category(), "mkdtemp");
    path_ = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

std::vector<std::string> ProcessResult::lines() const
{
    std::vector<std::string> result;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void writeFile(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

void writeBundle(const fs::path& dir, const std::string& script)
{
    const fs::path executable = dir / "Plovex";
    if (!fs::exists(executable)) {
        std::error_code linkError;
        fs::create_hard_link(PLOVEX_EXECUTABLE, executable, linkError);
        if (linkError) fs::copy_file(PLOVEX_EXECUTABLE, executable);
    }
    writeFile(dir / "main.jsbundle", script);
}

pid_t startBundle(const fs::path& dir)
{
    const std::string executable = (dir / "Plovex").string();
    const std::string out = (dir / "stdout.txt").string();
    const std::string err = (dir / "stderr.txt").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    char* argv[] = {const_cast<char*>(executable.c_str()), nullptr};
    pid_t pid = -1;
    const int status = ::posix_spawn(&pid, executable.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (status != 0) throw std::system_error(status, std::generic_category(), "posix_spawn " + executable);
    return pid;
}

ProcessResult waitBundle(const fs::path& dir, pid_t pid)
{
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) throw std::system_error(errno, std::generic_category(), "wait4");
    }
    ProcessResult result;
    if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    result.maxRssKiB = usage.ru_maxrss;
    result.out = readFile(dir / "stdout.txt");
    result.err = readFile(dir / "stderr.txt");
    return result;
}

ProcessResult runBundle(const fs::path& dir, const std::string& script)
{
    writeBundle(dir, script);
    return waitBundle(dir, startBundle(dir));
}

std::string encodeBundle(const std::vector<std::string>& argumentLists)
{
    std::string calls;
    for (const auto& arguments : argumentLists)
        calls += "  () => host.modules.PlovexVideo.encode(" + arguments + "),\n";
    return "const calls = [\n" + calls +
           "];\n"
           "host.register('main', async () => {\n"
           "  for (const call of calls) {\n"
           "    try { console.log(JSON.stringify({ ok: await call() })); }\n"
           "    catch (e) { console.log(JSON.stringify({ code: e.code, message: e.message })); }\n"
           "  }\n"
           "});\n";
}

std::string shellQuoted(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::optional<std::string> commandOutput(const std::string& command)
{
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe) return std::nullopt;
    std::string output;
    std::array<char, 4096> buffer{};
    for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0;)
        output.append(buffer.data(), n);
    if (::pclose(pipe.release()) != 0) return std::nullopt;
    return output;
}

void makeImage(const fs::path& path, const std::string& lavfiSource)
{
    const std::string command = "ffmpeg -nostdin -loglevel error -y -f lavfi -i " + shellQuoted(lavfiSource) +
                                " -frames:v 1 " + shellQuoted(path.string()) + " 2>&1";
    if (!commandOutput(command) || !fs::exists(path))
        throw std::runtime_error("ffmpeg could not make " + path.string());
}

std::optional<VideoInfo> probeVideo(const fs::path& path)
{
    const auto json =
        commandOutput("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                      "stream=codec_name,profile,width,height,nb_read_frames,r_frame_rate:format=duration "
                      "-of json " +
                      shellQuoted(path.string()) + " 2>/dev/null");
    if (!json) return std::nullopt;
    const auto parsed = nlohmann::json::parse(*json, nullptr, false);
    if (parsed.is_discarded() || !parsed.contains("streams") || parsed["streams"].empty()) return std::nullopt;
    const auto& stream = parsed["streams"][0];
    VideoInfo info;
    info.codec = stream.value("codec_name", "");
    info.profile = stream.value("profile", "");
    info.width = stream.value("width", 0);
    info.height = stream.value("height", 0);
    info.frames = std::stol(stream.value("nb_read_frames", "0"));
    info.frameRate = stream.value("r_frame_rate", "");
    info.duration = std::stod(parsed["format"].value("duration", "0"));
    const auto decodeErrors =
        commandOutput("ffmpeg -nostdin -v error -i " + shellQuoted(path.string()) + " -f null - 2>&1");
    info.decodesCleanly = decodeErrors && decodeErrors->empty();
    return info;
}

} // namespace e2e
