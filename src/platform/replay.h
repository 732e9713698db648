// The headless backend: input comes from a replay script, time is virtual, and screenshots,
// beeps and pointer changes go to files, so that the same script always gives the same run.
#pragma once

#include <memory>
#include <string>

#include "platform/platform.h"

namespace relivox {

// Exit status of a replay whose script does not fit the run (it ended too early, or the
// program waits for a key that the script does not give).
inline constexpr int kReplayBrokenExit = 3;

// Checks the whole script first; an unknown command or a bad number gives nullptr and an
// error naming scriptName and the line. logPath, when not empty, receives one line per
// beep and per pointer change.
std::unique_ptr<Backend> MakeReplayBackend(const std::string& scriptText, const std::string& scriptName,
                                           const std::string& logPath, std::string& error);
// The same for a script file, which is read a line at a time as the replay goes, so that a
// long script costs no more memory than a short one. It must be a regular file.
std::unique_ptr<Backend> MakeReplayBackendFromFile(const std::string& path, const std::string& logPath,
                                                   std::string& error);

// The short hash of a pointer's masks that the log writes, eight hex digits.
std::string PointerShapeHash(const PointerShape& shape);

}  // namespace relivox
