// The save and exit dialogs and the export controls of the panel. Each dialog saves the screen
// below it, runs its own loop of polls until a button sets DialogResult, and puts the screen
// back. The controls of a dialog are a table walked in order in every pass.
#include "export/dialogs.h"

#include <initializer_list>
#include <span>
#include <string_view>

#include "export/asc.h"
#include "export/dxf.h"
#include "export/export_file.h"
#include "platform/files.h"
#include "ui/hint.h"
#include "ui/mouse.h"
#include "ui/widgets.h"
#include "view/preview.h"

namespace relivox {

namespace {

void Fill(Platform& p, int x1, int y1, int x2, int y2, int colour) {
  SetFillColor(p, colour);
  Bar(p, x1, y1, x2, y2);
}

void Text(Platform& p, int x, int y, int colour, std::string_view text) {
  SetColor(p, colour);
  OutTextXY(p, x, y, text);
}

using ControlAction = void (*)(Platform&, Store&, UiState&);

// The areas within each table do not overlap. RunDialog relies on this, since it does not stop at
// the first control hit.
struct DialogControl {
  int x1, x2, y1, y2;  // inclusive hit area
  int hint;            // hint label number
  ControlAction press;
};

// A pressed button: pressed frame, a short flash, raised frame again.
void FlashButton(Platform& p, int x, int y) {
  PressedFrame(p, x, y);
  Delay(p, 80);
  RaisedFrame(p, x, y);
}

// Runs the dialog's passes until a control decides. Returns false when a window-close request
// ended it instead (DialogResult is then "cancelled").
bool RunDialog(Platform& p, Store& s, UiState& ui, std::span<const DialogControl> controls) {
  // The caller must set DialogResult to kDialogOpen first; an answer left from an earlier dialog
  // would end the loop before its first pass.
  while (s.DialogResult != kDialogAccepted && s.DialogResult != kDialogCancelled) {
    if (p.closeRequested) {
      s.DialogResult = kDialogCancelled;
      return false;
    }
    PollMouse(p, ui.mouse);
    // The name is reset in every pass and replaced only over a control, so the pointer shape falls
    // back as soon as the mouse leaves one.
    s.CursorName = "mano";
    for (const DialogControl& c : controls) {
      const MouseState& m = ui.mouse;
      if (m.MouseX < c.x1 || m.MouseX > c.x2 || m.MouseY < c.y1 || m.MouseY > c.y2) continue;
      s.CursorName = "indice";
      ShowHint(p, ui.hint, ui.mouse, c.hint);
      // This tests the button's state, not a new click, so a held button calls press again in each
      // pass while the dialog stays open. Choosing a format twice is harmless, and the other
      // controls end the loop.
      if (ui.mouse.MouseButtons == 1) c.press(p, s, ui);
    }
    ApplyCursorName(p, ui.mouse, s.CursorName, 5000);
  }
  return true;
}

// --- "Save Format" -------------------------------------------------------------------------

void ChooseFormat(Platform& p, Store& s, const char* format) {
  HidePointer(p);
  s.SaveFormat = format;
  DrawFormatMarks(p, s.SaveFormat);
  ShowPointer(p);
}

// Only records the answer and flashes the button. The screen below is put back by SaveDialog once
// the loop has ended, unlike in CloseConfirm.
void DecideSave(Platform& p, Store& s, int buttonX, uint8_t result) {
  s.DialogResult = result;
  HidePointer(p);
  FlashButton(p, buttonX, 164);
  ShowPointer(p);
}

// The two format rows are 11 pixels apart, in step with the boxes that DrawSaveBox and
// DrawFormatMarks paint; move all three together.
constexpr DialogControl kSaveControls[] = {
    {341, 399, 165, 183, 20, [](Platform& p, Store& s, UiState&) { DecideSave(p, s, 340, kDialogAccepted); }},
    {206, 219, 142, 144, 22, [](Platform& p, Store& s, UiState&) { ChooseFormat(p, s, "ASC"); }},
    {206, 219, 153, 155, 23, [](Platform& p, Store& s, UiState&) { ChooseFormat(p, s, "DXF"); }},
    {271, 329, 165, 183, 21, [](Platform& p, Store& s, UiState&) { DecideSave(p, s, 270, kDialogCancelled); }},
};

// The text is a view, so a string built at run time must outlive the call that draws it.
struct BoxText {
  int x, y, colour;
  std::string_view text;
};

constexpr BoxText kSaveTexts[] = {
    {124, 190, 14, "------------------------WARNING!--"},
    {124, 200, 14, "ASC File Format :"},
    {124, 210, 14, " Write : Shape,Light,Texture,Smooth"},
    {124, 220, 14, " Save Only Selected :"},
    {124, 230, 14, " Non selected vertexes change to 0"},
    {124, 240, 14, "------------------"},
    {124, 250, 14, "DXF File Format :"},
    {124, 260, 14, " Write : Shape "},
    {124, 270, 14, " Save Only Selected :"},
    {124, 280, 14, " Non Selected vertexes is not "},
    {124, 290, 14, " written to model"},
};

void DrawSaveBox(Platform& p, const Store& s) {
  // A grey face with a magenta top-left edge and a black shadow.
  Fill(p, 119, 99, 404, 297, 13);
  // The three fills have the same size, each shifted by one pixel, so the last leaves a one-pixel
  // rim of the other two. Together they span 119..406 by 99..299, exactly the area SaveDialog
  // saves; a larger box would leave remains on the screen.
  Fill(p, 121, 101, 406, 299, 0);
  Fill(p, 120, 100, 405, 298, 7);
  for (const BoxText& t : kSaveTexts) Text(p, t.x, t.y, t.colour, t.text);
  Fill(p, 121, 101, 404, 107, 10);
  Text(p, 130, 101, 14, "Save Format");
  for (int x : {340, 270}) {
    Fill(p, x, 164, x + 57, 184, 12);
    RaisedFrame(p, x, 164);
  }
  Text(p, 210, 123, 4, "File :");
  Text(p, 300, 123, 5, s.SaveName);
  Text(p, 353, 171, 3, "Save");
  Text(p, 275, 171, 3, "Cancel");
  // The last fill of each round is the inner rectangle that DrawFormatMarks recolours: rows
  // 141..145 for ASC and 152..156 for DXF.
  for (int k = 0; k < 2; ++k) {
    Fill(p, 210, 140 + 11 * k, 220, 145 + 11 * k, 0);
    Fill(p, 211, 141 + 11 * k, 221, 146 + 11 * k, 15);
    Fill(p, 211, 141 + 11 * k, 220, 145 + 11 * k, 7);
  }
  Text(p, 223, 139, 8, " ASC (3D  Studio)");
  Text(p, 223, 150, 8, " DXF ( Autodesk )");
}

// --- Confirm boxes ---------------------------------------------------------------------------

void CloseConfirm(Platform& p, Store& s, UiState& ui, int buttonX, uint8_t result) {
  // Puts the screen back itself before the loop ends, so RunConfirm must not do so after a button
  // press.
  HidePointer(p);
  FlashButton(p, buttonX, 164);
  PutImage(p, 119, 99, ui.buffers.dialog);
  s.DialogResult = result;
  ShowPointer(p);
}

constexpr DialogControl kConfirmControls[] = {
    {124, 179, 165, 183, 20,
     [](Platform& p, Store& s, UiState& ui) { CloseConfirm(p, s, ui, 123, kDialogAccepted); }},
    {202, 257, 165, 183, 21,
     [](Platform& p, Store& s, UiState& ui) { CloseConfirm(p, s, ui, 201, kDialogCancelled); }},
};

void DrawConfirmBox(Platform& p, std::string_view title, std::initializer_list<BoxText> texts) {
  Fill(p, 119, 99, 404, 187, 15);
  Fill(p, 121, 101, 406, 189, 0);
  Fill(p, 120, 100, 405, 188, 7);
  Fill(p, 121, 101, 404, 107, 10);
  Text(p, 130, 101, 14, title);
  for (int x : {123, 201}) {
    Fill(p, x, 164, x + 57, 184, 12);
    RaisedFrame(p, x, 164);
  }
  Fill(p, 331, 109, 400, 185, 0);  // the preview's place
  for (const BoxText& t : texts) Text(p, t.x, t.y, t.colour, t.text);
  Text(p, 143, 171, 3, "Ok");
  Text(p, 208, 171, 3, "Cancel");
}

// The screen is saved before anything is drawn, into the same buffer SaveDialog uses. Dialogs can
// therefore follow one another but not nest: an inner one would overwrite the image the outer one
// still has to put back.
void RunConfirm(Platform& p, Store& s, UiState& ui, std::string_view title,
                std::initializer_list<BoxText> texts) {
  HidePointer(p);
  s.DialogResult = kDialogOpen;
  GetImage(p, 119, 99, 406, 189, ui.buffers.dialog);
  DrawConfirmBox(p, title, texts);
  // The preview lands 211 pixels right of and 9 below the given point, here (331, 109), the corner
  // of the black field drawn for it.
  DrawTopPreview(p, s, 120, 100);
  ShowPointer(p);
  // x = 188 lies between Ok, which ends at 179, and Cancel, which begins at 202, so a button still
  // held from the opening click presses neither.
  SetPointerPosition(p, 188, 171);
  // False means a close request ended the loop and no CloseConfirm ran, so the image is still to
  // be put back here.
  if (!RunDialog(p, s, ui, kConfirmControls)) {
    HidePointer(p);
    PutImage(p, 119, 99, ui.buffers.dialog);
    ShowPointer(p);
  }
}

}  // namespace

// For ASC this is the same name WriteAsc builds, so the check for an existing file looks at the
// one about to be written.
std::string ExportFileName(const Store& s) { return s.SaveName + "." + s.SaveFormat; }

// Any other format leaves both marks as they are drawn, so neither appears chosen.
void DrawFormatMarks(Platform& p, const std::string& format) {
  if (format != "ASC" && format != "DXF") return;
  const bool asc = format == "ASC";
  Fill(p, 211, 141, 220, 145, asc ? 12 : 7);
  Fill(p, 211, 152, 220, 156, asc ? 7 : 12);
}

void SaveDialog(Platform& p, Store& s, UiState& ui) {
  HidePointer(p);
  s.DialogResult = kDialogOpen;
  GetImage(p, 119, 99, 406, 299, ui.buffers.dialog);
  DrawSaveBox(p, s);
  DrawFormatMarks(p, s.SaveFormat);
  DrawTopPreview(p, s, -85, 100);  // lands at (126, 109)
  ShowPointer(p);
  SetPointerPosition(p, 335, 174);
  // The result can be ignored because the screen is put back below in either case, and callers
  // read DialogResult.
  RunDialog(p, s, ui, kSaveControls);
  HidePointer(p);
  PutImage(p, 119, 99, ui.buffers.dialog);
  ShowPointer(p);
  SetPointerPosition(p, 539, 414);
}

void OverwriteConfirm(Platform& p, Store& s, UiState& ui) {
  // Kept in a local because the box's table holds only a view of it while the dialog runs.
  const std::string line = "File   \"  " + ExportFileName(s) + " \"";
  RunConfirm(p, s, ui, "Save Confirm",
             {{135, 111, 5, line}, {135, 121, 4, "Alredy  Exist  !!!"}, {135, 144, 8, "   Overwrite it ??"}});
  SetPointerPosition(p, 539, 414);
}

void ExitConfirm(Platform& p, Store& s, UiState& ui) {
  RunConfirm(p, s, ui, "Exit Confirm",
             {{145, 115, 5, " Do   You   Really"}, {145, 125, 5, " Want   To    Quit"},
              {145, 145, 8, "      N O W  ??"}});
  SetPointerPosition(p, 539, 442);
}

// SaveName changes only after the typed text passes the check, so a refused entry needs just a
// repaint.
void SaveNameFieldAction(Platform& p, Store& s, UiState&) {
  std::string typed = TextEntry(p, 1, 79, 8);
  if (IsPlainFileName(typed)) {
    s.SaveName = typed;
    return;
  }
  // Refused: the field shows the name that is kept.
  Beep(p);
  HidePointer(p);
  Fill(p, 5, 79, 95, 86, 15);
  Text(p, 8, 79, 0, s.SaveName);
  ShowPointer(p);
}

void SaveSelectedAction(Platform& p, Store& s, UiState&) {
  if (s.SaveSelectedOnly == kOff) {
    s.SaveSelectedOnly = kOn;
    ButtonLamp(p, 89, 362, "closed");
  } else {
    s.SaveSelectedOnly = kOff;
    ButtonLamp(p, 89, 362, "open");
  }
  Delay(p, 180);  // a button still held on the next pass toggles again
}

// Both dialogs answer through DialogResult. If the file exists, OverwriteConfirm resets it, so the
// second test reads that answer; otherwise it still sees the first one. Cancelling the overwrite
// drops the whole save and does not return to the format box. A format other than ASC or DXF
// writes nothing.
void SaveButtonAction(Platform& p, Store& s, UiState& ui) {
  CommitBase(s);
  SaveDialog(p, s, ui);
  if (s.DialogResult != kDialogAccepted) return;
  if (NormalFileExists(ExportFileName(s))) OverwriteConfirm(p, s, ui);
  if (s.DialogResult != kDialogAccepted) return;
  if (s.SaveFormat == "ASC") {
    WriteAsc(p, s);
  } else if (s.SaveFormat == "DXF") {
    WriteDxf(p, s);
  }
}

// Only raises a flag; nothing is shut down here. A window-close request during the box counts as
// cancelled, so it does not set ExitRequested.
void ExitButtonAction(Platform& p, Store& s, UiState& ui) {
  CommitBase(s);
  ExitConfirm(p, s, ui);
  if (s.DialogResult == kDialogAccepted) s.ExitRequested = kOn;
}

}  // namespace relivox
