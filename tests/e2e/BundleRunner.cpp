/*
 * Builds and starts test bundles, each a directory holding the executable under the name Plovex
 * beside a main.jsbundle script. writeBundle places both files, startBundle launches the placed
 * executable, and runBundle chains the two and waits. encodeBundle supplies a script that prints
 * one JSON line per encode call. writeBundle must run for a directory before startBundle.
 */
#include "BundleRunner.h"

#include <system_error>

namespace e2e {

void writeBundle(const fs::path& dir, const std::string& script, const fs::path& executable)
{
    const fs::path placed = dir / "Plovex";
    // An existing Plovex is kept, so writing a second script to the same directory only replaces
    // main.jsbundle.
    if (!fs::exists(placed)) {
        std::error_code linkError;
        // The error_code overload reports a failed link instead of throwing, so the copy can be
        // tried; the copy itself throws on failure.
        fs::create_hard_link(executable, placed, linkError);
        if (linkError) fs::copy_file(executable, placed);
    }
    writeFile(dir / "main.jsbundle", script);
}

ChildProcess startBundle(const fs::path& dir, ProcessOptions options)
{
    return ChildProcess({(dir / "Plovex").string()}, std::move(options));
}

ProcessResult runBundle(const fs::path& dir, const std::string& script)
{
    writeBundle(dir, script);
    return startBundle(dir).wait();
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

} // namespace e2e
