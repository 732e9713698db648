// The mouse driver's bookkeeping, fed by the scripted backend, and the time of day.
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "support/scripted_backend.h"

namespace relivox {
namespace {

class MouseDriverTest : public testing::Test {
 protected:
  Platform p = MakeHeadlessPlatform();
  test::ScriptedBackend& device = test::UseScriptedBackend(p);
};

TEST_F(MouseDriverTest, ResetCentresHidesAndOpensTheLimits) {
  SetMouseDriverLimits(p, 10, 20, 30, 40);
  ShowMouseCursor(p);
  EXPECT_TRUE(ResetMouseDriver(p));
  EXPECT_FALSE(MouseCursorVisible(p));
  EXPECT_EQ(p.mouse.x, 320);
  EXPECT_EQ(p.mouse.y, 240);
  device.Hold(639, 479, 0);
  EXPECT_EQ(ReadMouseDriver(p).x, 639);
}

TEST_F(MouseDriverTest, LimitsGivenInEitherOrderConfineToTheSameRectangle) {
  struct Limits {
    int a, b, c, d;
  };
  for (Limits l : {Limits{536, 636, 66, 166}, Limits{636, 536, 166, 66}}) {
    ResetMouseDriver(p);
    SetMouseDriverLimits(p, l.a, l.b, l.c, l.d);
    EXPECT_EQ(p.mouse.minX, 536);
    EXPECT_EQ(p.mouse.maxX, 636);
    EXPECT_EQ(p.mouse.minY, 66);
    EXPECT_EQ(p.mouse.maxY, 166);
    EXPECT_EQ(p.mouse.x, 536);  // the centre was outside: pulled to the nearest edge
    EXPECT_EQ(p.mouse.y, 166);
    device.Hold(0, 0, 0);
    device.Hold(639, 479, 0);
    DeviceMouse low = ReadMouseDriver(p), high = ReadMouseDriver(p);
    EXPECT_EQ(low.x, 536);
    EXPECT_EQ(low.y, 66);
    EXPECT_EQ(high.x, 636);
    EXPECT_EQ(high.y, 166);
  }
  SetMouseDriverLimits(p, -100, 9999, -5, 5000);  // beyond the screen: the screen
  EXPECT_EQ(p.mouse.minX, 0);
  EXPECT_EQ(p.mouse.maxX, 639);
  EXPECT_EQ(p.mouse.maxY, 479);
}

TEST_F(MouseDriverTest, HidingNestsAndAShowWithoutHideChangesNothing) {
  ResetMouseDriver(p);
  EXPECT_FALSE(MouseCursorVisible(p));
  ShowMouseCursor(p);
  EXPECT_TRUE(MouseCursorVisible(p));
  HideMouseCursor(p);
  HideMouseCursor(p);
  ShowMouseCursor(p);
  EXPECT_FALSE(MouseCursorVisible(p));
  ShowMouseCursor(p);
  EXPECT_TRUE(MouseCursorVisible(p));
  ShowMouseCursor(p);  // not banked: one hide hides again
  ShowMouseCursor(p);
  HideMouseCursor(p);
  EXPECT_FALSE(MouseCursorVisible(p));
}

TEST_F(MouseDriverTest, LeftReleasesAreCountedUntilAsked) {
  ResetMouseDriver(p);
  device.Click(100, 100);
  device.Click(200, 100);
  for (int i = 0; i < 4; ++i) ReadMouseDriver(p);
  EXPECT_EQ(ReadLeftReleases(p), 2);
  EXPECT_EQ(ReadLeftReleases(p), 0);
}

TEST_F(MouseDriverTest, ButtonsArriveAsTheDeviceReportsThem) {
  ResetMouseDriver(p);
  device.Hold(5, 6, 1);
  device.Hold(5, 6, 2);
  device.Hold(5, 6, 3);
  EXPECT_EQ(ReadMouseDriver(p).buttons, 1);
  EXPECT_EQ(ReadMouseDriver(p).buttons, 2);
  DeviceMouse both = ReadMouseDriver(p);
  EXPECT_EQ(both.buttons, 3);
  EXPECT_EQ(both.x, 5);
  EXPECT_EQ(p.mouse.buttons, 3);
}

TEST_F(MouseDriverTest, SetPositionIsClampedToTheLimits) {
  ResetMouseDriver(p);
  SetMouseDriverLimits(p, 100, 200, 100, 200);
  SetMouseDriverPosition(p, 500, 150);
  EXPECT_EQ(p.mouse.x, 200);
  EXPECT_EQ(p.mouse.y, 150);
}

// Counts the warps of the device's pointer; a warp the program did not ask for would undo the
// motion the device has not reported yet.
// The device's pointer is where it was last moved by the hand (or warped to).
class WarpCountingBackend final : public test::QuietBackend {
 public:
  int warps = 0;
  int x = 320, y = 240;
  DeviceMouse ReadMouse(Platform&) override { return {x, y, 0, 0}; }
  void WarpMouse(Platform&, int wx, int wy) override {
    ++warps;
    x = wx;
    y = wy;
  }
};

TEST(MouseDriverWarpTest, LimitsMoveThePointerOnlyWhenItIsOutside) {
  Platform p = MakeHeadlessPlatform();
  WarpCountingBackend& device = test::UseBackend<WarpCountingBackend>(p);
  ResetMouseDriver(p);
  SetMouseDriverLimits(p, 0, 639, 0, 479);
  SetMouseDriverLimits(p, 300, 400, 200, 300);
  EXPECT_EQ(device.warps, 0);
  SetMouseDriverLimits(p, 500, 600, 200, 300);
  EXPECT_EQ(device.warps, 1);
  EXPECT_EQ(p.mouse.x, 500);
}

TEST(MouseDriverWarpTest, APollOutsideTheLimitsPutsTheDevicePointerBackInside) {
  Platform p = MakeHeadlessPlatform();
  WarpCountingBackend& device = test::UseBackend<WarpCountingBackend>(p);
  ResetMouseDriver(p);
  SetMouseDriverLimits(p, 536, 636, 66, 166);
  const int before = device.warps;
  device.x = 20;  // the hand moves far left and below
  device.y = 400;
  DeviceMouse d = ReadMouseDriver(p);
  EXPECT_EQ(d.x, 536);
  EXPECT_EQ(d.y, 166);
  EXPECT_EQ(device.warps, before + 1);
  EXPECT_EQ(device.x, 536) << "the pointer the user sees is back at the edge";
  EXPECT_EQ(device.y, 166);
  device.x -= 3;  // further out, then back in: every step in counts at once
  ReadMouseDriver(p);
  device.x += 5;
  EXPECT_EQ(ReadMouseDriver(p).x, 541) << "the way out was not stored up";
  EXPECT_EQ(device.warps, before + 2);
}

TEST(TimeOfDayTest, HundredthsAdvanceInClockTicks) {
  Platform p = MakeHeadlessPlatform();
  struct Case {
    int waitMs;  // total wait since start
    int seconds, hundredths;
  };
  // One tick is 54.925 ms, worth 5.49 hundredths.
  constexpr Case kCases[] = {{0, 0, 0}, {54, 0, 0}, {55, 0, 5}, {109, 0, 5}, {110, 0, 10}, {1000, 0, 98}, {1044, 1, 4}};
  int waited = 0;
  for (Case c : kCases) {
    Delay(p, c.waitMs - waited);
    waited = c.waitMs;
    TimeOfDay t = GetTimeOfDay(p);
    EXPECT_EQ(t.hours, 12) << c.waitMs;
    EXPECT_EQ(t.seconds, c.seconds) << c.waitMs;
    EXPECT_EQ(t.hundredths, c.hundredths) << c.waitMs;
  }
  Delay(p, 3600 * 1000);
  EXPECT_EQ(GetTimeOfDay(p).hours, 13);
}

}  // namespace
}  // namespace relivox
