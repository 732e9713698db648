// The shared widgets on the off-screen surface: the text field with scripted keys, the
// progress bar, the button lamp and the dialog frames.
#include "ui/widgets.h"

#include <gtest/gtest.h>

#include "support/scripted_backend.h"
#include "support/test_support.h"
#include "ui/mouse.h"
#include "ui/probe_backend.h"

namespace relivox {
namespace {

// The 8 x 8 cell at (x, y).
std::vector<int> Cell(const Platform& p, int x, int y) {
  // Pixels go in row by row, so two cells compare equal only if the same colour stands at every
  // position, background included.
  std::vector<int> cell;
  for (int row = 0; row < 8; ++row)
    for (int col = 0; col < 8; ++col) cell.push_back(GetPixel(p, x + col, y + row));
  return cell;
}

// Each case runs a whole entry from scripted keys. The keys left in the queue show where reading
// stopped: with a maxlen of 8, "abcdefghij" returns after the h and leaves i and j. In the last
// case 24 of the 26 keys are consumed although 20 characters are kept, and the surplus ones cause
// no beep.
TEST(TextEntry, KeysGiveTheText) {
  const struct {
    const char* what;
    std::string keys;
    int maxlen;
    std::string text;
    int beeps;
    size_t keysLeft;
  } cases[] = {
      {"Enter ends the entry", "ab\r", 8, "ab", 0, 0},
      {"Enter first gives nothing", "\rxy", 8, "", 0, 2},
      {"the maxlen-th character ends the entry", "abcdefghij", 8, "abcdefgh", 0, 2},
      {"backspace in an empty field beeps", "\b\r", 8, "", 1, 0},
      {"backspace removes the last character", "abc\bd\r", 8, "abd", 0, 0},
      {"an extended key is two characters", std::string("\x1b;\r"), 8, "\x1b;", 0, 0},
      {"at most 20 characters are kept", std::string(26, 'q'), 30, std::string(20, 'q'), 0, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Platform p = test::GreyScreen();
    test::ScriptedBackend& input = test::UseScriptedBackend(p);
    input.Type(c.keys);
    ShowMouseCursor(p);  // a fresh driver starts hidden
    EXPECT_EQ(TextEntry(p, 1, 100, c.maxlen), c.text);
    EXPECT_EQ(input.beeps(), c.beeps);
    // The tone list is indexed only in cases that expect a beep.
    if (c.beeps > 0) {
      EXPECT_EQ(input.tones[0], 500);
    }
    EXPECT_EQ(input.keys.size(), c.keysLeft);
    // The cursor was visible before the call, so the field must leave it visible however the entry
    // ended.
    EXPECT_TRUE(MouseCursorVisible(p));
  }
}

TEST(TextEntry, DrawsOnAWhiteFieldAndBlanksARemovedCharacter) {
  Platform p = test::GreyScreen();
  test::UseScriptedBackend(p).Type("abc\bd\r");
  TextEntry(p, 1, 100, 8);
  // The field covers (7, 100)-(95, 107).
  EXPECT_EQ(GetPixel(p, 6, 100), 7);
  // Two opposite corners of the field are white, while the pixels just beyond them keep the grey
  // of the screen.
  EXPECT_EQ(GetPixel(p, 7, 100), 15);
  EXPECT_EQ(GetPixel(p, 95, 107), 15);
  EXPECT_EQ(GetPixel(p, 96, 107), 7);
  EXPECT_EQ(GetPixel(p, 7, 108), 7);

  // Character k is drawn at x + 2 + 10k; the third cell shows the d alone.
  Platform ref = test::GreyScreen();
  // The reference draws the final text directly on the same white bar, with no c ever present, so
  // any pixel of the c left under the d makes the third cell differ.
  SetFillColor(ref, 15);
  Bar(ref, 7, 100, 95, 107);
  SetColor(ref, 0);
  OutTextXY(ref, 13, 100, "a");
  OutTextXY(ref, 23, 100, "b");
  OutTextXY(ref, 33, 100, "d");
  // The cell at 43 lies past the last character and must be plain white.
  for (int x : {13, 23, 33, 43}) EXPECT_EQ(Cell(p, x, 100), Cell(ref, x, 100)) << "cell at " << x;
}

// The filled part ends at 104 + 230 * done / total, with the quotient rounded: 1 of 4 gives 57.5,
// hence 58 and a last column of 162. The 0.5 case tells ties-to-even from rounding halves up,
// which would end at 105.
TEST(ProgressBar, FillsInProportionRoundingTiesToEven) {
  const struct {
    int16_t total, done;
    int lastX;  // -1: nothing drawn
  } cases[] = {
      {19208, 9604, 219}, {100, 100, 334}, {3, 1, 181},  // 76.67
      {4, 1, 162},                                      // 57.5 goes to 58
      {460, 1, 104},                                    // 0.5 goes to 0
      {0, 5, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.total << " / " << c.done);
    Platform p = test::GreyScreen();
    ClearProgressBar(p);
    ProgressBar(p, c.total, c.done);
    // The rows above and below the bar and the column to its left stay grey.
    EXPECT_EQ(GetPixel(p, 104, 459), 7);
    EXPECT_EQ(GetPixel(p, 104, 471), 7);
    EXPECT_EQ(GetPixel(p, 103, 465), 7);
    // Even a full bar ends at 334, so the right end of the trough keeps its cleared colour.
    EXPECT_EQ(GetPixel(p, 344, 470), 4);
    if (c.lastX < 0) {
      EXPECT_EQ(GetPixel(p, 104, 460), 4);
      continue;
    }
    // Column 104 is filled even when the width rounds to 0; only a total of 0 draws nothing.
    EXPECT_EQ(GetPixel(p, 104, 460), 10);
    EXPECT_EQ(GetPixel(p, c.lastX, 470), 10);
    EXPECT_EQ(GetPixel(p, c.lastX + 1, 465), 4);
  }
}

// Any state other than "open" is treated as closed, which the third string checks.
TEST(ButtonLamp, OpenFlashesYellowThenTurnsBrownClosedStaysLit) {
  for (const char* state : {"open", "closed", "anything"}) {
    SCOPED_TRACE(state);
    Platform p = test::GreyScreen();
    test::ProbeBackend& probe = test::UseProbeBackend(p);
    std::vector<int> duringWait;
    // The yellow flash is painted over before the call returns, so two opposite corners of the
    // lamp are sampled from inside the delay.
    probe.onDelay = [&](Platform& q, int) {
      duringWait = {GetPixel(q, 89, 362), GetPixel(q, 101, 367)};
    };
    ShowMouseCursor(p);
    ButtonLamp(p, 89, 362, state);
    bool open = std::string(state) == "open";
    EXPECT_EQ(probe.waitedMs, open ? 80 : 0);
    if (open) {
      EXPECT_EQ(duringWait, (std::vector<int>{14, 14}));
    }
    int lit = open ? 6 : 14;
    EXPECT_EQ(GetPixel(p, 89, 362), lit);
    EXPECT_EQ(GetPixel(p, 101, 367), lit);
    // The lamp is 13 x 6 pixels from its top left corner; the next column and row stay grey.
    EXPECT_EQ(GetPixel(p, 102, 362), 7);
    EXPECT_EQ(GetPixel(p, 89, 368), 7);
    EXPECT_TRUE(MouseCursorVisible(p));
  }
}

TEST(Frames, RaisedAndPressedSwapTheirEdgeColours) {
  for (bool pressed : {false, true}) {
    Platform p = test::GreyScreen();
    (pressed ? PressedFrame : RaisedFrame)(p, 200, 100);
    // These names fit the raised frame; for a pressed one the two colours change places, so the
    // checks below serve both.
    int light = pressed ? 5 : 15, dark = pressed ? 15 : 5;
    EXPECT_EQ(GetPixel(p, 230, 100), light);  // top
    EXPECT_EQ(GetPixel(p, 200, 110), light);  // left
    EXPECT_EQ(GetPixel(p, 230, 120), dark);   // bottom
    EXPECT_EQ(GetPixel(p, 257, 110), dark);   // right
    EXPECT_EQ(GetPixel(p, 257, 100), dark);   // the bottom-right lines are drawn last
    EXPECT_EQ(GetPixel(p, 200, 120), dark);
    EXPECT_EQ(GetPixel(p, 230, 110), 7);
  }
}

}  // namespace
}  // namespace relivox
