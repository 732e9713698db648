// The DXF writer. The HEADER and BLOCKS sections are empty and there is no TABLES section;
// each face's corners run (i, j), (i + 1, j), (i + 1, j + 1), (i, j + 1).
#include "export/dxf.h"

#include "export/dos_text.h"
#include "ui/mouse.h"

namespace relivox {

namespace {

constexpr const char* kHeaderLines[] = {
    "999", "relivox 1.0", "0", "SECTION", "2", "HEADER",   "0", "ENDSEC", "0", "SECTION",
    "2",   "BLOCKS",      "0", "ENDSEC",  "0", "SECTION", "2", "ENTITIES", "0",
};

// A group code line followed by its value line.
template <size_t N>
void Group(DosText& out, const char (&code)[N], int value) {
  DosLine(out, code);
  DosLine(out, value);
}

std::string BuildDxf(const Store& s, int X, int Y, const ProgressFn& progress) {
  const int16_t total = Wrap16(static_cast<long>(X - 1) * (Y - 1));
  auto h = [&s](int r, int c) { return static_cast<int>(At(s.BaseGrid, r, c)); };

  DosText out;
  out.bytes.resize(200 + static_cast<size_t>(X) * Y * 105);
  for (const char* line : kHeaderLines) DosLine(out, line);

  int counter = 0;
  for (int i = 0; i < X; ++i) {
    for (int j = 0; j < Y; ++j) {
      if (++counter == 100) {
        counter = 0;
        if (progress) progress(total, Wrap16(static_cast<long>(i) * j));
      }
      // Only the corner (i, j) decides whether a square belongs to the selection.
      const bool written = s.SaveSelectedOnly == kOff ||
                           (s.SaveSelectedOnly == kOn && At(s.MaskGrid, i, j) == 1);
      if (!written) continue;
      DosLine(out, "3DFACE");
      Group(out, "8", 1);   // layer
      Group(out, "62", 1);  // colour number
      Group(out, "10", i);
      Group(out, "20", j);
      Group(out, "30", h(i, j));
      Group(out, "11", i + 1);
      Group(out, "21", j);
      Group(out, "31", h(i + 1, j));
      Group(out, "12", i + 1);
      Group(out, "22", j + 1);
      Group(out, "32", h(i + 1, j + 1));
      Group(out, "13", i);
      Group(out, "23", j + 1);
      Group(out, "33", h(i, j + 1));
      DosLine(out, "0");  // opens the next entity or the end of the section
    }
  }
  DosLine(out, "ENDSEC");
  DosLine(out, "0");
  DosLine(out, "EOF");
  return TakeText(out);
}

}  // namespace

std::string DxfText(const Store& s, const ProgressFn& progress) {
  return BuildDxf(s, ExportExtent(s.ResolutionX), ExportExtent(s.ResolutionY), progress);
}

bool WriteDxf(Platform& p, Store& s) {
  s.SaveFormat = "DXF";
  std::string text;
  {
    LoweredResolutions lowered(s);
    HidePointer(p);
    text = BuildDxf(s, lowered.x, lowered.y, ScreenProgress(p));
  }
  bool ok = SaveExportFile(p, s.SaveName + ".DXF", text);
  ShowPointer(p);
  return ok;
}

}  // namespace relivox
