// The command line: plain `relivox` opens the window, `--replay` runs a script headless,
// `--record` writes the session's input as a script, and the subcommands convert, import,
// export and render work on files without any screen.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace relivox {

struct SessionOptions {
  std::string replay, replayLog, record;
};

// Parses the command line. A subcommand, --help or --version, or a mistake in the command
// line, is dealt with here, and its exit status is returned. Otherwise nothing is returned and
// `session` says how the modeller is to run.
std::optional<int> RunCommandLine(int argc, char** argv, SessionOptions& session);

// The name among `names` nearest to a mistyped `word` (edit distance, a swap of neighbours
// counting as one), or empty when none is close enough to be a slip of the fingers.
std::string NearestName(const std::string& word, const std::vector<std::string>& names);

}  // namespace relivox
