// Recording a session: a backend that passes everything to the real one and writes what the
// program was given, mouse polls and keys, as a replay script. Replaying that script gives
// the same run, since the program's course depends only on those answers.
#pragma once

#include <memory>
#include <string>

#include "platform/platform.h"

namespace relivox {

// Wraps `inner`; the script goes to `path` as the session runs. Nothing (with a reason in
// error) when the file cannot be created.
std::unique_ptr<Backend> MakeRecordingBackend(std::unique_ptr<Backend> inner, const std::string& path,
                                              std::string& error);

}  // namespace relivox
