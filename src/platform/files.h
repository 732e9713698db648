// Files of the working directory: a wildcard search whose order is stable, and helpers for
// whole-file reads and for writes that replace a file only once the new one is complete.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace relivox {

// Normal files of the current directory whose names match the pattern ('*' and '?'),
// compared without regard to case, in sorted name order.
std::vector<std::string> FindFiles(const std::string& pattern);
bool WildcardMatch(const std::string& pattern, const std::string& name);  // case-insensitive
bool NormalFileExists(const std::string& name);
std::string FullPath(const std::string& name);
std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& name);

// Writes the bytes to a temporary file beside the target and renames it over the target,
// so that a failed write leaves the old file intact. Returns false on any failure.
bool ReplaceFile(const std::string& name, const std::string& bytes);

}  // namespace relivox
