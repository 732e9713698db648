#include "model/model_file.h"

#include <span>
#include <vector>

#include "platform/files.h"

namespace relivox {

namespace {

constexpr int kValueCount = 2 + 2 * kGridCells;

// Writes value and CR LF at out; returns the characters written (at most 6).
size_t PutLine(char* out, int value) {
  char digits[4];
  size_t n = 0, len = 0;
  unsigned v = static_cast<unsigned>(value < 0 ? -value : value);
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v > 0);
  if (value < 0) out[len++] = '-';
  while (n > 0) out[len++] = digits[--n];
  out[len++] = '\r';
  out[len++] = '\n';
  return len;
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

  // Any decimal integer of any length, with an optional sign; only its low 8 bits are kept
  // (0..255), which is all that a grid cell or a resolution can hold.
  bool Next(long& value) {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\r' ||
                                  text_[at_] == '\n'))
      ++at_;
    size_t k = at_;
    const bool negative = k < text_.size() && text_[k] == '-';
    if (k < text_.size() && (text_[k] == '-' || text_[k] == '+')) ++k;
    const size_t digits = k;
    unsigned low = 0;
    for (; k < text_.size() && text_[k] >= '0' && text_[k] <= '9'; ++k) low = (low * 10 + (text_[k] - '0')) & 0xFFu;
    if (k == digits) return false;  // not a number
    at_ = k;
    value = negative ? static_cast<long>((256 - low) & 0xFFu) : static_cast<long>(low);
    SkipLine();
    return true;
  }

 private:
  const std::string& text_;
  size_t at_ = 0;
};

}  // namespace

size_t FormatModelFile(const Store& s, std::span<char, kModelFileMaxBytes> out) {
  size_t len = 0;
  for (const char* h = kModelFileHeader; *h; ++h) out[len++] = *h;
  out[len++] = '\r';
  out[len++] = '\n';
  len += PutLine(&out[len], s.ResolutionX);
  len += PutLine(&out[len], s.ResolutionY);
  for (int k = 0; k < kGridCells; ++k) {
    len += PutLine(&out[len], s.BaseGrid[k]);
    len += PutLine(&out[len], s.MaskGrid[k]);
  }
  return len;
}

std::string ModelFileText(const Store& s) {
  std::string out(kModelFileMaxBytes, '\0');
  out.resize(FormatModelFile(s, std::span<char, kModelFileMaxBytes>(out.data(), kModelFileMaxBytes)));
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
  const FileRead read = ReadFileWithin(path, kModelFileReadLimit);
  switch (read.status) {
    case FileReadStatus::Read: break;
    case FileReadStatus::Missing:
    case FileReadStatus::NotRegular: return ModelFileStatus::Missing;
    case FileReadStatus::TooLarge: return ModelFileStatus::TooLarge;
    case FileReadStatus::Failed:
    case FileReadStatus::OutOfMemory: return ModelFileStatus::Unusable;
  }
  const std::string text(read.bytes.begin(), read.bytes.end());
  return ParseModelFile(text, s) ? ModelFileStatus::Loaded : ModelFileStatus::Unusable;
}

bool SaveModelFile(const Store& s, const std::string& path) { return ReplaceFile(path, ModelFileText(s)); }

}  // namespace relivox
