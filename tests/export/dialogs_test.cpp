// The save and exit dialogs driven through their buttons with a scripted mouse and keyboard.
#include <gtest/gtest.h>

#include <filesystem>

#include "export/asc.h"
#include "export/dialogs.h"
#include "export/dxf.h"
#include "export_fixture.h"

namespace relivox {
namespace {

namespace fs = std::filesystem;
using test::ReadText;

// Where the script clicks.
constexpr int kSaveX = 360, kSaveCancelX = 300, kButtonY = 175;
constexpr int kMarkX = 212, kAscMarkY = 143, kDxfMarkY = 154;
// Both dialogs have their buttons at the same height, but Cancel sits at a different x in each, so
// a click must use the constant of the box then open.
constexpr int kOkX = 150, kConfirmCancelX = 230;

// The confirm box is grey down to y = 188; the taller save dialog would be grey below it too.
bool ConfirmBoxShown(const Platform& p) { return GetPixel(p, 200, 187) == 7 && GetPixel(p, 200, 250) != 7; }

// A session on a drawn screen, in a fresh directory.
class DialogTest : public ::testing::Test {
 protected:
  DialogTest() : dir_("export-dialogs"), backend(test::UseBoundedBackend(p)) {
    SetDisplayMode(p, kGraphicsMode);
    // The pattern differs from the dialog grey at both points ConfirmBoxShown reads: (200, 187)
    // gives (28 + 37) % 16 = 1 and (200, 250) gives (28 + 50) % 16 = 14, so the bare screen never
    // passes for a box.
    for (int y = 0; y < kScreenHeight; ++y)
      for (int x = 0; x < kScreenWidth; ++x) PutPixel(p, x, y, (x / 7 + y / 5) % 16);
    ShowPointer(p);
    for (int i = 0; i < kGridSide; ++i)
      for (int j = 0; j < kGridSide; ++j) At(s.ModelGrid, i, j) = StoreByte(3 * i - 2 * j);
    // Taken last, once the pattern is drawn and the pointer shown, because this is the screen each
    // dialog has to put back.
    before_ = p.display.pixels;
  }

  // The pixels under the dialogs are back as they were, and the pointer is visible again.
  void ExpectScreenRestored() {
    EXPECT_EQ(p.mouse.hideLevel, 0);
    // ASSERT leaves only this helper, at the first wrong pixel, instead of reporting up to 288 *
    // 201 of them; the calling test goes on.
    for (int y = 99; y <= 299; ++y)
      for (int x = 119; x <= 406; ++x)
        ASSERT_EQ(p.display.pixels[640 * y + x], before_[640 * y + x]) << x << "," << y;
  }

  // Declared first and so destroyed last: the old working directory comes back after the other
  // members are gone.
  test::InTempDir dir_;
  Platform p = MakeHeadlessPlatform();
  // Members are initialised in declaration order, so p has to stay above this reference, and
  // script below it.
  test::BoundedBackend& backend;
  test::ScriptedBackend& script = backend.script;
  Store s = MakeStore();
  UiState ui;
  std::vector<uint8_t> before_;
};

TEST_F(DialogTest, SaveWritesAscFromTheLiveModelWithoutAsking) {
  // Clicks are queued before the action, which returns only when its dialog has ended.
  script.Click(kSaveX, kButtonY);
  SaveButtonAction(p, s, ui);
  EXPECT_EQ(s.DialogResult, kDialogAccepted);
  EXPECT_EQ(s.BaseGrid, s.ModelGrid) << "the model is committed before the dialog";
  EXPECT_EQ(ReadText("relivox.ASC"), AscText(s));
  // An unexpected confirm box would find the script empty, and after more than 500 idle reads the
  // backend would set this flag.
  EXPECT_FALSE(p.closeRequested) << "no confirm box waited for a click";
  ExpectScreenRestored();
  EXPECT_EQ(p.mouse.x, 539);
  EXPECT_EQ(p.mouse.y, 414);
}

TEST_F(DialogTest, SaveAsDxfAfterChoosingTheMark) {
  script.Click(kMarkX, kDxfMarkY);
  script.Click(kSaveX, kButtonY);
  SaveButtonAction(p, s, ui);
  EXPECT_EQ(s.SaveFormat, "DXF");
  EXPECT_EQ(ReadText("relivox.DXF"), DxfText(s));
  EXPECT_FALSE(fs::exists("relivox.ASC"));
  ExpectScreenRestored();
}

TEST_F(DialogTest, AnExistingFileIsReplacedOnlyAfterOk) {
  test::WriteText("relivox.ASC", "old");
  bool confirmShown = false;
  // The box is gone when the action returns, so each read looks for it and the flag keeps a single
  // sighting.
  backend.onRead = [&](Platform& q) { confirmShown = confirmShown || ConfirmBoxShown(q); };
  script.Click(kSaveX, kButtonY);
  script.Click(kConfirmCancelX, kButtonY);
  SaveButtonAction(p, s, ui);
  EXPECT_EQ(s.DialogResult, kDialogCancelled);
  EXPECT_EQ(ReadText("relivox.ASC"), "old");
  EXPECT_TRUE(confirmShown);
  ExpectScreenRestored();

  // The cancelled save left the old file in place, so this round needs both clicks again.
  script.Click(kSaveX, kButtonY);
  script.Click(kOkX, kButtonY);
  SaveButtonAction(p, s, ui);
  EXPECT_EQ(s.DialogResult, kDialogAccepted);
  EXPECT_EQ(ReadText("relivox.ASC"), AscText(s));
  ExpectScreenRestored();
}

TEST_F(DialogTest, AFormatChosenBeforeCancelStaysChosen) {
  script.Click(kMarkX, kDxfMarkY);
  script.Click(kSaveCancelX, kButtonY);
  SaveButtonAction(p, s, ui);
  EXPECT_EQ(s.DialogResult, kDialogCancelled);
  EXPECT_EQ(s.SaveFormat, "DXF");
  EXPECT_TRUE(fs::is_empty("."));

  int asc = -1, dxf = -1;
  backend.onRead = [&](Platform& q) {
    // Only the first read samples the marks. It runs before the script's click is delivered, so it
    // shows how the dialog opens.
    if (asc < 0) asc = GetPixel(q, 215, kAscMarkY), dxf = GetPixel(q, 215, kDxfMarkY);
  };
  script.Click(kSaveCancelX, kButtonY);
  SaveDialog(p, s, ui);
  EXPECT_EQ(asc, 7);
  EXPECT_EQ(dxf, 12);
  ExpectScreenRestored();
}

TEST_F(DialogTest, ExitAsksAndOkRequestsTheEnd) {
  struct Case {
    int clickX;
    uint8_t result, exitRequested;
  };
  for (Case c : {Case{kConfirmCancelX, kDialogCancelled, kOff}, Case{kOkX, kDialogAccepted, kOn}}) {
    s.ExitRequested = kOff;
    // Cleared on each pass, so the comparison below proves that the model is committed on Cancel
    // as well as on OK.
    s.BaseGrid.fill(0);
    script.Click(c.clickX, kButtonY);
    ExitButtonAction(p, s, ui);
    EXPECT_EQ(s.DialogResult, c.result);
    EXPECT_EQ(s.ExitRequested, c.exitRequested);
    EXPECT_EQ(s.BaseGrid, s.ModelGrid);
    EXPECT_EQ(p.mouse.x, 539);
    EXPECT_EQ(p.mouse.y, 442);
    ExpectScreenRestored();
  }
}

TEST_F(DialogTest, ClosingTheWindowCancelsEveryDialog) {
  p.closeRequested = true;
  SaveButtonAction(p, s, ui);
  EXPECT_EQ(s.DialogResult, kDialogCancelled);
  ExitButtonAction(p, s, ui);
  EXPECT_EQ(s.DialogResult, kDialogCancelled);
  EXPECT_EQ(s.ExitRequested, kOff);
  EXPECT_TRUE(fs::is_empty("."));
  ExpectScreenRestored();

  // A close while the confirm box is up cancels it too, and leaves the old file.
  p.closeRequested = false;
  test::WriteText("relivox.ASC", "old");
  // Only the save dialog gets a click; the callback answers the confirm box by closing.
  script.Click(kSaveX, kButtonY);
  backend.onRead = [](Platform& q) {
    if (ConfirmBoxShown(q)) q.closeRequested = true;
  };
  SaveButtonAction(p, s, ui);
  EXPECT_EQ(s.DialogResult, kDialogCancelled);
  EXPECT_EQ(ReadText("relivox.ASC"), "old");
  ExpectScreenRestored();
}

TEST_F(DialogTest, FileNameField) {
  struct Case {
    const char* keys;
    const char* name;  // SaveName afterwards
    int beeps;
  };
  // The order matters: SaveName carries over, so the refused entries must leave the "hill" of the
  // second case, and the closing save uses the last name, "abc".
  const Case cases[] = {
      {"abcdefghij", "abcdefgh", 0},  // the eighth character ends the entry
      {"hill\r", "hill", 0},
      {"a/b\r", "hill", 1},
      {"..\r", "hill", 1},
      {"a\\b\r", "hill", 1},
      {"\x1b" "H\r", "hill", 1},  // an arrow key arrives as 27 and its scan code
      {"abc\r", "abc", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    // The first case ends at its eighth character, so "ij" could otherwise run into the next
    // entry.
    script.keys.clear();
    script.tones.clear();
    script.Type(c.keys);
    SaveNameFieldAction(p, s, ui);
    EXPECT_EQ(s.SaveName, c.name);
    EXPECT_EQ(script.beeps(), c.beeps);
  }

  // abc with the DXF format writes abc.DXF.
  script.Click(kMarkX, kDxfMarkY);
  script.Click(kSaveX, kButtonY);
  SaveButtonAction(p, s, ui);
  EXPECT_EQ(ReadText("abc.DXF"), DxfText(s));
}

TEST_F(DialogTest, SaveSelectedSwitchTogglesWithItsLamp) {
  const uint64_t start = script.now;
  SaveSelectedAction(p, s, ui);
  EXPECT_EQ(s.SaveSelectedOnly, kOn);
  // The fixture's pattern has (13 + 72) % 16 = 5 here, so both 14 and 6 can only come from drawing
  // the lamp.
  EXPECT_EQ(GetPixel(p, 95, 364), 14) << "lit";
  SaveSelectedAction(p, s, ui);
  EXPECT_EQ(s.SaveSelectedOnly, kOff);
  EXPECT_EQ(GetPixel(p, 95, 364), 6) << "off";
  // The scripted clock counts microseconds: two presses take at least 360000.
  EXPECT_GE(script.now - start, 2u * 180000) << "each press waits 180 ms";
  EXPECT_EQ(p.mouse.hideLevel, 0);
}

}  // namespace
}  // namespace relivox
