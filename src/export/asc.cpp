// The ASC writer. The exported Y axis runs against the model's column index: vertex (a, b)
// carries cell (a, Y - b). Each grid square gives two triangles sharing the diagonal, whose
// edge is the one flagged 0 in both.
#include "export/asc.h"

#include "export/dos_text.h"
#include "ui/mouse.h"
#include "ui/widgets.h"

namespace relivox {

namespace {

// X and Y are the lowered resolutions. With either of them 0 the mesh is empty.
std::string BuildAsc(const Store& s, int X, int Y, const ProgressFn& progress) {
  // With X = 0 and Y = 0 the square count would otherwise come out as (-1) * (-1) = 1, and the
  // face loop would write a square that has no vertices.
  const bool empty = X == 0 || Y == 0;
  const long vertices = empty ? 0 : static_cast<long>(X) * Y;
  const long squares = empty ? 0 : static_cast<long>(X - 1) * (Y - 1);
  const int16_t total = Wrap16(2 * squares);

  DosText out;
  out.bytes.resize(160 + static_cast<size_t>(vertices) * 48 + static_cast<size_t>(squares) * 110);
  DosLine(out, "Ambient light color: Red=0 Green=0 Blue=0");
  DosLine(out, " ");
  DosLine(out, "Named object: \"", s.SaveName, "\"");
  DosLine(out, "Tri-mesh, Vertices: ", vertices, "     Faces: ", 2 * squares);
  DosLine(out, "Vertex list:");

  int counter = 0;
  // One counter serves both passes, so every hundredth call reports, whether it comes from a
  // vertex or a face.
  auto tick = [&](long done) {
    if (++counter < 100) return;
    counter = 0;
    if (progress) progress(total, Wrap16(done));
  };

  if (!empty) {
    for (int b = 0; b < Y; ++b) {
      for (int a = 0; a < X; ++a) {
        tick(static_cast<long>(a - 1) * b);
        // Column Y - b runs from Y down to 1, so column 0 is never exported. With Y = 99, b = 0
        // reads column 99 and b = 98 reads column 1.
        const int column = Y - b;
        // An unselected vertex is still written, at height 0: the faces address vertices by number
        // b * X + a, so leaving one out would shift all that follow.
        const bool withHeight = s.SaveSelectedOnly == kOff ||
                                (s.SaveSelectedOnly == kOn && At(s.MaskGrid, a, column) == 1);
        const int z = withHeight ? At(s.BaseGrid, a, column) : 0;
        DosLine(out, "Vertex ", b * X + a, ":  X:", a, "     Y:", b, "     Z:", z);
      }
    }
  }

  DosLine(out, "Face list:");
  for (long q = 0; q < squares; ++q) {
    tick(2 * q - 1);
    // A row of X vertices holds X - 1 squares, so q is split by X - 1 but the vertex number is
    // built with X. With X = 4, q = 4 gives 1 * 4 + 1 = 5, and the triangles are 5, 6, 10 and 5,
    // 10, 9. X = 1 gives no squares, so the division by 0 is never reached.
    const long d = (q / (X - 1)) * X + q % (X - 1);
    DosLine(out, "Face ", 2 * q, ":    A:", d, " B:", d + 1, " C:", X + d + 1, " AB:1 BC:1 CA:0");
    DosLine(out, "Smoothing:  ", s.SmoothingGroup);
    DosLine(out, "Face ", 2 * q + 1, ":    A:", d, " B:", X + d + 1, " C:", X + d, " AB:0 BC:1 CA:1");
    DosLine(out, "Smoothing:  ", s.SmoothingGroup);
  }

  DosLine(out, " ");
  DosLine(out, "Named object: \"DLight\"");
  DosLine(out, "Direct light");
  DosLine(out, "Position:  X:23.410309 Y:23.387123 Z:200");
  DosLine(out, "Light color: Red=40 Green=40 Blue=40");
  return TakeText(out);
}

}  // namespace

std::string AscText(const Store& s, const ProgressFn& progress) {
  return BuildAsc(s, ExportExtent(s.ResolutionX), ExportExtent(s.ResolutionY), progress);
}

// The heights come from BaseGrid, so the caller must commit first, as SaveButtonAction does before
// it opens its dialog.
bool WriteAsc(Platform& p, Store& s) {
  HidePointer(p);
  s.SaveFormat = "ASC";
  std::string text;
  {
    LoweredResolutions lowered(s);
    text = BuildAsc(s, lowered.x, lowered.y, ScreenProgress(p));
  }
  bool ok = SaveExportFile(p, s.SaveName + ".ASC", text);
  ShowPointer(p);
  return ok;
}

void AscSettingsPanel(Platform& p, int16_t smooth) {
  struct Row {
    int x, y;
    const char* text;
  };
  // These lines repeat by hand the light values BuildAsc writes, with the position cut short, so a
  // change there must be made here too.
  static constexpr Row kRows[] = {
      {4, 400, "Smooth:"},    {4, 410, "Ambient:"},   {4, 420, "R=0 G=0 B=0"},
      {4, 430, "Light Pos:"}, {4, 440, "  X:23.410"}, {4, 450, "  Y:23.387"},
      {4, 460, "  Z:200"},
  };
  SetFillColor(p, 4);
  Bar(p, 4, 400, 100, 478);
  SetColor(p, 10);
  for (const Row& row : kRows) OutTextXY(p, row.x, row.y, row.text);
  OutTextXY(p, 70, 400, std::to_string(smooth));
}

}  // namespace relivox
