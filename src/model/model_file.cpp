#include "model/model_file.h"

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/files.h"

namespace relivox {

namespace {

constexpr int kValueCount = 2 + 2 * kGridCells;

void AppendLine(std::string& out, long value) {
  out += std::to_string(value);
  out += "\r\n";
}

// Reads integers the way a line-oriented reader does: skip blanks and line ends, read one
// integer, then skip the rest of its line.
class IntegerLines {
 public:
  explicit IntegerLines(const std::string& text) : text_(text) {}

  void SkipLine() {
    while (at_ < text_.size() && text_[at_] != '\n') ++at_;
    if (at_ < text_.size()) ++at_;
  }

  bool Next(long& value) {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\r' ||
                                  text_[at_] == '\n'))
      ++at_;
    if (at_ >= text_.size()) return false;
    const char* start = text_.c_str() + at_;
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(start, &end, 10);
    if (end == start || errno == ERANGE || v < -32768 || v > 65535) return false;
    at_ += static_cast<size_t>(end - start);
    value = v;
    SkipLine();
    return true;
  }

 private:
  const std::string& text_;
  size_t at_ = 0;
};

}  // namespace

std::string ModelFileText(const Store& s) {
  std::string out;
  out.reserve(16 + 6 * kValueCount);
  out += kModelFileHeader;
  out += "\r\n";
  AppendLine(out, s.ResolutionX);
  AppendLine(out, s.ResolutionY);
  for (int k = 0; k < kGridCells; ++k) {
    AppendLine(out, s.BaseGrid[k]);
    AppendLine(out, s.MaskGrid[k]);
  }
  return out;
}

bool ParseModelFile(const std::string& text, Store& s) {
  IntegerLines lines(text);
  lines.SkipLine();  // the header is not checked
  std::vector<long> values(kValueCount);
  for (long& v : values)
    if (!lines.Next(v)) return false;
  if (values[0] < 1 || values[0] > 100 || values[1] < 1 || values[1] > 100) return false;
  s.ResolutionX = static_cast<uint8_t>(values[0]);
  s.ResolutionY = static_cast<uint8_t>(values[1]);
  for (int k = 0; k < kGridCells; ++k) {
    s.ModelGrid[k] = StoreByte(values[2 + 2 * k]);
    s.MaskGrid[k] = StoreByte(values[3 + 2 * k]);
  }
  return true;
}

ModelFileStatus LoadModelFile(Store& s, const std::string& path) {
  if (!NormalFileExists(path)) return ModelFileStatus::Missing;
  auto bytes = ReadWholeFile(path);
  if (!bytes) return ModelFileStatus::Unusable;
  std::string text(bytes->begin(), bytes->end());
  return ParseModelFile(text, s) ? ModelFileStatus::Loaded : ModelFileStatus::Unusable;
}

bool SaveModelFile(const Store& s, const std::string& path) { return ReplaceFile(path, ModelFileText(s)); }

}  // namespace relivox
