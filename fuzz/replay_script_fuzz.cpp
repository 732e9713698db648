// Feeds arbitrary text to the replay-script checker: a script is either taken with no error,
// or refused with one line that names the script and, for a bad line, its number.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/replay.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string error;
  const auto backend = relivox::MakeReplayBackend(text, "fuzz.rvx", "", error);
  if (backend) {
    if (!error.empty()) std::abort();
    return 0;
  }
  if (error.rfind("fuzz.rvx:", 0) != 0 || error.find('\n') != std::string::npos) std::abort();
  return 0;
}
