#pragma once

#include "support/ChildProcess.h"
#include "support/TempDir.h"
#include "support/VideoProbe.h"

#include <filesystem>
#include <string>
#include <vector>

namespace e2e {

namespace fs = std::filesystem;
using plovex::testing::ChildProcess;
using plovex::testing::decodesCleanly;
using plovex::testing::makeImage;
using plovex::testing::probeVideo;
using plovex::testing::ProcessOptions;
using plovex::testing::ProcessResult;
using plovex::testing::readFile;
using plovex::testing::runProcess;
using plovex::testing::TempDir;
using plovex::testing::writeFile;

// A bundle directory: the executable (hard link, else a copy) beside main.jsbundle.
void writeBundle(const fs::path& dir, const std::string& script, const fs::path& executable = PLOVEX_EXECUTABLE);

// Starts the bundle in `dir`; by default its standard input is empty.
ChildProcess startBundle(const fs::path& dir, ProcessOptions options = {.input = ""});
// writeBundle + startBundle + wait.
ProcessResult runBundle(const fs::path& dir, const std::string& script);

// JavaScript source of a bundle whose app calls PlovexVideo.encode once per
// argument list (each a JS expression text, without brackets) and prints one
// JSON line per call: {"ok": path} or {"code": ..., "message": ...}.
std::string encodeBundle(const std::vector<std::string>& argumentLists);

} // namespace e2e
