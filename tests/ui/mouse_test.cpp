// The mouse as the tools see it: polled buttons, limits, release counts, pointer hiding and
// the pass-counted application of the requested shape.
#include "ui/mouse.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "support/scripted_backend.h"
#include "ui/probe_backend.h"

namespace relivox {
namespace {

// The buttons are matched as a whole value, not bit by bit: 1 and 2 pass through, while 3 (left
// and right together) and 5 (left plus a third bit) both read as 0. The position is taken over
// even when the buttons are dropped.
TEST(Mouse, OnlyASingleLeftOrRightButtonCounts) {
  const struct {
    int driverButtons;
    int expected;
  } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 0}, {4, 0}, {5, 0}, {6, 0}};
  for (const auto& c : cases) {
    Platform p = MakeHeadlessPlatform();
    test::UseScriptedBackend(p).Hold(100, 200, c.driverButtons);
    MouseState m;
    PollMouse(p, m);
    EXPECT_EQ(m.MouseButtons, c.expected) << "driver buttons " << c.driverButtons;
    EXPECT_EQ(m.MouseX, 100);
    EXPECT_EQ(m.MouseY, 200);
  }
}

TEST(Mouse, LimitsSpanTheSameRectangleWithCornersInEitherOrder) {
  const int orders[][4] = {{536, 66, 636, 166}, {636, 166, 536, 66}};
  for (const auto& o : orders) {
    SCOPED_TRACE(o[0]);
    Platform p = MakeHeadlessPlatform();
    test::ScriptedBackend& input = test::UseScriptedBackend(p);
    // Each poll takes the next scripted position and clamps each axis by itself: (0, 0) becomes
    // (536, 66), (639, 479) becomes (636, 166), and (600, 100) lies inside and stays.
    input.Hold(0, 0, 0);
    input.Hold(639, 479, 0);
    input.Hold(600, 100, 0);
    SetPointerLimits(p, o[0], o[1], o[2], o[3]);
    MouseState m;
    PollMouse(p, m);
    EXPECT_EQ(m.MouseX, 536);
    EXPECT_EQ(m.MouseY, 66);
    PollMouse(p, m);
    EXPECT_EQ(m.MouseX, 636);
    EXPECT_EQ(m.MouseY, 166);
    PollMouse(p, m);
    EXPECT_EQ(m.MouseX, 600);
    EXPECT_EQ(m.MouseY, 100);
    // Placing the pointer obeys the limits too, without a poll: x 10 rises to 536 and y 470 falls
    // to 166.
    SetPointerPosition(p, 10, 470);
    EXPECT_EQ(p.mouse.x, 536);
    EXPECT_EQ(p.mouse.y, 166);
  }
}

TEST(Mouse, LeftReleaseCountCountsSinceThePreviousCall) {
  Platform p = MakeHeadlessPlatform();
  test::ScriptedBackend& input = test::UseScriptedBackend(p);
  input.Click(50, 60);
  MouseState m;
  PollMouse(p, m);
  PollMouse(p, m);
  EXPECT_GE(LeftReleaseCount(p), 1);
  // No poll comes between the two reads, so the 0 shows that reading the count also clears it.
  EXPECT_EQ(LeftReleaseCount(p), 0);
  input.Hold(50, 60, 2);  // a right release is not counted
  input.Hold(50, 60, 0);
  PollMouse(p, m);
  PollMouse(p, m);
  EXPECT_EQ(LeftReleaseCount(p), 0);
}

TEST(Mouse, HidingNestsAndAnUnmatchedShowChangesNothing) {
  Platform p = MakeHeadlessPlatform();
  InitCursorFacility(p);
  EXPECT_FALSE(MouseCursorVisible(p));  // a reset driver starts hidden
  ShowPointer(p);
  EXPECT_TRUE(MouseCursorVisible(p));
  ShowPointer(p);  // without a preceding hide
  // A single hide must be enough here. Had the surplus show been counted, the pointer would still
  // be visible after it.
  HidePointer(p);
  EXPECT_FALSE(MouseCursorVisible(p));
  HidePointer(p);
  ShowPointer(p);
  EXPECT_FALSE(MouseCursorVisible(p));
  ShowPointer(p);
  EXPECT_TRUE(MouseCursorVisible(p));
}

TEST(Mouse, RequestedShapeReachesThePointerOnlyEveryIntervalPasses) {
  Platform p = MakeHeadlessPlatform();
  InitCursorFacility(p);
  MouseState m;
  EXPECT_EQ(p.mouse.shape, StartShape());
  // The loop makes 4999 calls, one short of the interval; the next call applies the name and sets
  // the counter back to 0, so another round again needs 5000.
  for (int pass = 1; pass < 5000; ++pass) ApplyCursorName(p, m, "mano", 5000);
  EXPECT_EQ(p.mouse.shape, StartShape());
  ApplyCursorName(p, m, "mano", 5000);
  EXPECT_EQ(p.mouse.shape, *FindCursorShape("mano"));
  EXPECT_EQ(m.CursorCounter, 0u);

  SetCursorShape(p, "chiusa");  // a drag sets its shape at once and keeps it until the next application
  for (int pass = 1; pass < 5000; ++pass) ApplyCursorName(p, m, "mano", 5000);
  EXPECT_EQ(p.mouse.shape, *FindCursorShape("chiusa"));
  ApplyCursorName(p, m, "mano", 5000);
  EXPECT_EQ(p.mouse.shape, *FindCursorShape("mano"));
}

TEST(Mouse, NamesOutsideTheTableChangeNothing) {
  Platform p = MakeHeadlessPlatform();
  InitCursorFacility(p);
  SetCursorShape(p, "lente");
  MouseState m;
  for (const char* name : {"", "Mano", "mano ", "arrow", "hand"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(FindCursorShape(name), nullptr);
    SetCursorShape(p, name);
    // With an interval of 1 each call is due, so the unknown name is really tried; the counter
    // still returns to 0.
    ApplyCursorName(p, m, name, 1);
    EXPECT_EQ(p.mouse.shape, *FindCursorShape("lente"));
    EXPECT_EQ(m.CursorCounter, 0u);
  }
}

// No mouse is a failure: its message and status 1.
TEST(Mouse, NoDriverEndsWithItsMessageAndExitCode1) {
  auto run = [] {
    Platform p = MakeHeadlessPlatform();
    test::UseProbeBackend(p).driverPresent = false;
    // The handler has to be in place before DetectMouse ends the process. It copies the last text
    // line to stderr, the stream EXPECT_EXIT matches, and the brackets pin the whole line.
    InstallExitHandler(p, [&p] { std::fprintf(stderr, "[%s]\n", p.textScreen.back().c_str()); });
    DetectMouse(p);
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(1), "\\[No  mouse  detected  !\\]");
}

}  // namespace
}  // namespace relivox
