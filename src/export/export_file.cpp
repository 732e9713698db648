// The shared parts of the export writers.
#include "export/export_file.h"

#include "platform/files.h"
#include "ui/widgets.h"

namespace relivox {

LoweredResolutions::LoweredResolutions(Store& s)
    : store(s),
      keptX(s.ResolutionX),
      keptY(s.ResolutionY),
      x(ExportExtent(s.ResolutionX)),
      y(ExportExtent(s.ResolutionY)) {
  // A resolution of 0 is stored as 255 here while the extent stays 0, so mesh loops must run on x
  // and y.
  s.ResolutionX = static_cast<uint8_t>(keptX - 1);
  s.ResolutionY = static_cast<uint8_t>(keptY - 1);
}

// The hold member is declared first and so destroyed last, after this body has put both
// resolutions back.
LoweredResolutions::~LoweredResolutions() {
  store.ResolutionX = keptX;
  store.ResolutionY = keptY;
}

// The returned function keeps a reference to p, so p must outlive it.
ProgressFn ScreenProgress(Platform& p) {
  return [&p](int16_t total, int16_t done) { ProgressBar(p, total, done); };
}

bool SaveExportFile(Platform& p, const std::string& name, const std::string& bytes) {
  bool ok = ReplaceFile(name, bytes);
  ClearProgressBar(p);
  if (!ok) {
    // 29 characters fit the strip between x = 106 and its right end at 344.
    std::string message = ("Cannot write " + name).substr(0, 29);
    SetColor(p, 14);
    OutTextXY(p, 106, 462, message);
    Beep(p);
  }
  return ok;
}

bool IsPlainFileName(const std::string& name) {
  if (name == "." || name == "..") return false;
  // Read as unsigned, bytes from 128 up pass instead of comparing as negative and below 32.
  for (unsigned char c : name) {
    if (c == '/' || c == '\\' || c < 32 || c == 127) return false;
  }
  return true;
}

}  // namespace relivox
