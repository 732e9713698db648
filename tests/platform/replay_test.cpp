// The replay backend: parsing, lazy execution of the commands, virtual time, shots, the log
// and the exits of a script that does not fit the run.
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "platform/replay.h"
#include "support/test_support.h"

namespace relivox {
namespace {

// The backend puts this name in front of the line number in its errors, so the expected messages
// below begin with it. The script text itself is passed as a string.
constexpr const char* kName = "demo.rpl";

// Builds a headless platform that plays the given script. A script that does not parse is reported
// here but does not stop the caller, because EXPECT_NE is not fatal and ASSERT_ cannot be used in
// a function that returns a value. Pass only scripts that parse; bad ones go straight to
// MakeReplayBackend.
Platform ReplayPlatform(const std::string& script, const std::string& logPath = "") {
  Platform p = MakeHeadlessPlatform();
  std::string error;
  p.backend = MakeReplayBackend(script, kName, logPath, error);
  EXPECT_NE(p.backend, nullptr) << error;
  SetDisplayMode(p, kGraphicsMode);
  return p;
}

TEST(ReplayParseTest, RejectsBadLinesNamingTheLine) {
  struct Case {
    std::string script;
    const char* error;
  };
  const Case kCases[] = {
      {"jump 1 2\n", "demo.rpl:1: unknown command jump"},
      {"move 1 2\n\n# fine\n  move 3 x\n", "demo.rpl:4: bad number"},
      {"move 1\n", "demo.rpl:1: usage: move X Y"},
      {"move 1 2 3\n", "demo.rpl:1: usage"},
      {"click 1.5 2\n", "demo.rpl:1: bad number"},
      {"move 99999999999 2\n", "demo.rpl:1: bad number"},
      {"polls 0\n", "demo.rpl:1: bad number"},
      {"polls -4\n", "demo.rpl:1: bad number"},
      {"polls\n", "demo.rpl:1: usage: polls N"},
      {"down middle\n", "demo.rpl:1: down takes left, right or both"},
      {"up now\n", "demo.rpl:1: usage: up"},
      {"shot\n", "demo.rpl:1: usage: shot FILE"},
      {"shot a.png b\n", "demo.rpl:1: shot takes FILE"},
      {"keys\n", "demo.rpl:1: usage: keys TEXT"},
      {"keys a\\tb\n", "demo.rpl:1: unknown escape"},
      {"keys ab\\\n", "demo.rpl:1: a backslash ends"},
      {"polls 1\r\nnomouse\r\n", "demo.rpl:2: nomouse must come before"},
      {"MOVE 1 2\n", "demo.rpl:1: unknown command MOVE"},
      {"polls 1\nkeys " + std::string(70000, 'a') + "\n", "demo.rpl:2: line longer than 65536 bytes"},
  };
  for (const Case& c : kCases) {
    std::string error;
    EXPECT_EQ(MakeReplayBackend(c.script, kName, "", error), nullptr) << c.script;
    // rfind with position 0 matches only at the start, so each expected text is a prefix. A case
    // may therefore stop at "usage" and leave the rest of the message open.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.script << " gave: " << error;
  }
}

// Covers the lenient side of the parser: CR LF ends, indented commands, coordinates off the
// screen, and a last line without a line end. Nothing is polled and no key is read, so the shots
// are parsed but not taken.
TEST(ReplayParseTest, AcceptsEveryCommandWithCommentsBlanksAndCrLf) {
  std::string error;
  auto backend = MakeReplayBackend(
      "nomouse\r\n# a comment\r\n\r\n   \r\nmove 1 2\r\n  down\r\ndown right\r\ndown both\r\nup\r\n"
      "polls 3\r\nclick -5 700\r\nkeys a b\\n\\b\\\\\r\nclose\r\nshot x.png\r\nshot y.png pointer",
      kName, "", error);
  EXPECT_NE(backend, nullptr) << error;
}

// The log is opened when the backend is made, so a bad path gives a null backend and an error at
// once. A bad shot path shows only when the shot runs.
TEST(ReplayParseTest, AnUnwritableLogIsRefused) {
  std::string error;
  EXPECT_EQ(MakeReplayBackend("polls 1\n", kName, "/no/such/dir/log.txt", error), nullptr);
  EXPECT_NE(error.find("/no/such/dir/log.txt"), std::string::npos);
}

struct Poll {
  int x, y, buttons, releases;
  bool operator==(const Poll&) const = default;
};

// Asks the backend directly, not through ReadMouseDriver, so the raw buttons and release count are
// seen. Each call uses up n polls of the script, and asking for more than it holds ends the
// process.
std::vector<Poll> Polls(Platform& p, int n) {
  std::vector<Poll> polls;
  for (int i = 0; i < n; ++i) {
    DeviceMouse d = p.backend->ReadMouse(p);
    polls.push_back({d.x, d.y, d.buttons, d.leftReleases});
  }
  return polls;
}

// Each click costs two polls, so two clicks fill the four polls. The release is reported by the
// poll that first sees the button up and is back to 0 in the next one.
TEST(ReplayTest, ClickIsMoveDownPollUpPoll) {
  Platform clicked = ReplayPlatform("click 100 50\nclick 7 8\n");
  Platform spelled = ReplayPlatform("move 100 50\ndown\npolls 1\nup\npolls 1\nmove 7 8\ndown\npolls 1\nup\npolls 1\n");
  std::vector<Poll> expected = {{100, 50, 1, 0}, {100, 50, 0, 1}, {7, 8, 1, 0}, {7, 8, 0, 1}};
  EXPECT_EQ(Polls(clicked, 4), expected);
  EXPECT_EQ(Polls(spelled, 4), expected);
}

// Without a move the pointer starts at 320,240. Left is 1 and right is 2, and down adds to what is
// held: right then left gives 3. A single up lets go of both.
TEST(ReplayTest, ButtonsStayDownAndThePointerStaysPut) {
  Platform p = ReplayPlatform("polls 1\nmove 30 40\ndown right\npolls 2\ndown left\npolls 1\nup\npolls 1\n"
                              "down right\npolls 1\nup\npolls 1\n");
  std::vector<Poll> expected = {{320, 240, 0, 0}, {30, 40, 2, 0}, {30, 40, 2, 0}, {30, 40, 3, 0},
                                {30, 40, 0, 1},   {30, 40, 2, 0}, {30, 40, 0, 0}};
  EXPECT_EQ(Polls(p, 7), expected);  // only a left button's release is counted
}

// The limits are set before the first poll runs the move, so 0,479 is pulled to the nearest
// allowed point, 536,166. No move follows the warp, so the second poll reports the warped position
// and not the scripted one.
TEST(ReplayTest, MoveIsKeptWithinTheDriverLimitsAndWarpMovesThePointer) {
  Platform p = ReplayPlatform("move 0 479\npolls 1\npolls 1\n");
  SetMouseDriverLimits(p, 536, 636, 66, 166);
  EXPECT_EQ(Polls(p, 1), (std::vector<Poll>{{536, 166, 0, 0}}));
  SetMouseDriverPosition(p, 600, 100);
  EXPECT_EQ(Polls(p, 1), (std::vector<Poll>{{600, 100, 0, 0}}));
}

TEST(ReplayTest, CommandsRunOnlyWhenAPollNeedsThem) {
  std::string dir = test::MakeTempDir("replay-lazy");
  Platform p = ReplayPlatform("move 10 10\npolls 3\nmove 20 20\nshot " + dir + "/a.png\npolls 1\n");
  EXPECT_EQ(Polls(p, 3), (std::vector<Poll>(3, {10, 10, 0, 0})));
  EXPECT_TRUE(test::ReadText(dir + "/a.png").empty());  // not yet taken
  // Colour 12 in the shot's first pixel shows that the picture was taken during the fourth poll,
  // after this drawing.
  SetFillColor(p, 12);
  Bar(p, 0, 0, 9, 9);  // drawn between the third and the fourth poll
  EXPECT_EQ(Polls(p, 1), (std::vector<Poll>{{20, 20, 0, 0}}));
  IndexedImage shot;
  ASSERT_TRUE(ReadPng(dir + "/a.png", shot));
  EXPECT_EQ(shot.pixels[0], 12);
}

// The script has no polls after close, yet 100 more are answered instead of ending the replay. The
// first poll must not run ahead to the close.
TEST(ReplayTest, CloseIsAWindowCloseRequestAndThePollsAfterItAreGranted) {
  Platform p = ReplayPlatform("polls 1\nclose\n");
  Polls(p, 1);
  EXPECT_FALSE(p.closeRequested);
  Polls(p, 100);  // the program may take a few passes to end
  EXPECT_TRUE(p.closeRequested);
}

TEST(ReplayTest, ShotsAreIndexedPngsOfTheDisplayWithThePointerOnlyWhenAsked) {
  std::string dir = test::MakeTempDir("replay-shot");
  Platform p = ReplayPlatform("move 100 100\nshot " + dir + "/plain.png\nshot " + dir +
                              "/pointer.png pointer\npolls 1\n");
  // On a palette scale of 0 to 63, level 40 becomes 162 in the PNG's 0 to 255: 40 * 255 / 63 is
  // 161.9.
  SetPaletteEntry(p, 2, {0, 40, 0});
  SetFillColor(p, 2);
  Bar(p, 0, 0, 639, 479);
  PointerShape black;  // all masks 0: a black square
  // The reset must come first, since it hides the pointer and puts back the driver's own shape.
  ResetMouseDriver(p);
  SetMouseDriverShape(p, black);
  ShowMouseCursor(p);
  Polls(p, 1);
  IndexedImage plain, pointer;
  ASSERT_TRUE(ReadPng(dir + "/plain.png", plain));
  ASSERT_TRUE(ReadPng(dir + "/pointer.png", pointer));
  EXPECT_EQ(plain.width, 640);
  EXPECT_EQ(plain.colours, 16);
  EXPECT_EQ(plain.palette[2], (std::array<uint8_t, 3>{0, 162, 0}));
  EXPECT_EQ(plain.pixels[100 * 640 + 100], 2);
  EXPECT_EQ(pointer.pixels[100 * 640 + 100], 0);
  // The shape is 16 pixels square and starts at 100,100, so 116,116 is the first point past its
  // far corner and keeps the background.
  EXPECT_EQ(pointer.pixels[116 * 640 + 116], 2);
}

TEST(ReplayTest, ShotInThePictureModeIs320By200) {
  std::string dir = test::MakeTempDir("replay-picture");
  Platform p = ReplayPlatform("shot " + dir + "/picture.png\npolls 1\n");
  // Replaces the graphics mode set by ReplayPlatform. The shot runs at the poll, so it takes the
  // size and colours of the mode in force then.
  SetDisplayMode(p, kPictureMode);
  p.display.pictureStore[5] = 250;
  Polls(p, 1);
  IndexedImage shot;
  ASSERT_TRUE(ReadPng(dir + "/picture.png", shot));
  EXPECT_EQ(shot.width, 320);
  EXPECT_EQ(shot.height, 200);
  EXPECT_EQ(shot.colours, 256);
  EXPECT_EQ(shot.pixels[5], 250);
}

// After the C++ escapes the script reads a, space, b, \n, \b and \\, which arrive as six keys: \n
// is 13, as Enter gives, and \b is 8. The space inside the text is kept.
TEST(ReplayTest, KeysAreQueuedWithTheirEscapes) {
  Platform p = ReplayPlatform("keys a b\\n\\b\\\\\n");
  EXPECT_TRUE(KeyWaiting(p));
  std::vector<int> keys;
  for (int i = 0; i < 6; ++i) keys.push_back(ReadKey(p));
  EXPECT_EQ(keys, (std::vector<int>{'a', ' ', 'b', 13, 8, '\\'}));
}

// The discard drops only y, which was already queued. The z is still an unexecuted command, so the
// next ReadKey runs the script on to it, passing the move on the way.
TEST(ReplayTest, AKeyTestRunsOnToTheNextKeysAndDiscardDropsThem) {
  Platform p = ReplayPlatform("polls 1\nkeys xy\nmove 5 5\nkeys z\npolls 1\n");
  Polls(p, 1);
  EXPECT_TRUE(KeyWaiting(p));
  EXPECT_EQ(ReadKey(p), 'x');
  DiscardKeys(p);
  EXPECT_EQ(ReadKey(p), 'z');  // runs the move and the second keys
  EXPECT_EQ(Polls(p, 1), (std::vector<Poll>{{5, 5, 0, 0}}));
}

TEST(ReplayTest, KeysTypedAfterAClickArriveWhileTheButtonIsStillDown) {
  // The program opens a text field on the click's first poll; the click's release and
  // last poll wait until the typing is done.
  Platform p = ReplayPlatform("click 50 60\nkeys 42\\n\npolls 1\n");
  EXPECT_EQ(Polls(p, 1), (std::vector<Poll>{{50, 60, 1, 0}}));
  EXPECT_EQ(ReadKey(p), '4');
  EXPECT_EQ(ReadKey(p), '2');
  EXPECT_EQ(ReadKey(p), 13);
  // The click's second poll carries the release; the poll after it shows that the release is
  // counted once.
  EXPECT_EQ(Polls(p, 2), (std::vector<Poll>{{50, 60, 0, 1}, {50, 60, 0, 0}}));
}

// A poll takes 20 microseconds, so 50000 polls add 1000000 to the 80000 of the delay. Reading the
// clock costs nothing, and a negative delay does not turn it back.
TEST(ReplayTest, VirtualTimeMovesOnlyWithWaitsPollsAndRetraceReads) {
  Platform p = ReplayPlatform("polls 50000\n");
  EXPECT_EQ(Microseconds(p), 0u);
  Delay(p, 80);
  EXPECT_EQ(Microseconds(p), 80000u);
  Polls(p, 50000);
  EXPECT_EQ(Microseconds(p), 1080000u);  // 50000 polls are one second
  Delay(p, -5);
  EXPECT_EQ(Microseconds(p), 1080000u);
}

TEST(ReplayTest, RetraceComesSixtyTimesAVirtualSecondForOnePointFourMilliseconds) {
  Platform p = ReplayPlatform("polls 1\n");
  int rises = 0, setReads = 0;
  // The bit is already set at time 0; starting from true keeps that first retrace from counting as
  // a rise.
  bool last = true;
  for (int i = 0; i < 100000; ++i) {  // 10 us a read: one second
    bool bit = RetraceBit(p);
    rises += bit && !last;
    setReads += bit;
    last = bit;
  }
  EXPECT_EQ(Microseconds(p), 1000000u);
  EXPECT_EQ(rises, 60);  // at 1/60, 2/60 ... 60/60 s; the first one was on at the start
  // 1.4 ms at 10 us a read is 140 set reads for each retrace, 8400 in all. The tolerance allows
  // one read more or less for each.
  EXPECT_NEAR(setReads, 60 * 140, 60);
}

TEST(ReplayTest, NoMouseMakesTheDriverMissing) {
  Platform without = ReplayPlatform("nomouse\npolls 1\n");
  EXPECT_FALSE(ResetMouseDriver(without));
  Platform with = ReplayPlatform("polls 1\n");
  EXPECT_TRUE(ResetMouseDriver(with));
}

// The times are milliseconds: two delays of 80 put the hide at 160, then a delay of 1 and one poll
// of 20 us put the last show at 161.020. Each pair of show or hide calls gives one line, and
// NoSound gives none.
TEST(ReplayTest, LogHasBeepsAndPointerChangesWithTheVirtualTime) {
  std::string dir = test::MakeTempDir("replay-log");
  std::string log = dir + "/log.txt";
  {
    Platform p = ReplayPlatform("polls 1\n", log);
    PointerShape arrow;
    arrow.hotX = 1;
    arrow.hotY = 1;
    arrow.cursorMask[0] = 0x8000;
    ResetMouseDriver(p);        // hidden with the driver's own shape: nothing to log
    SetMouseDriverShape(p, arrow);
    SetMouseDriverShape(p, arrow);  // the same shape again: no line
    ShowMouseCursor(p);
    ShowMouseCursor(p);
    Delay(p, 80);
    Sound(p, 500);
    Delay(p, 80);
    NoSound(p);
    HideMouseCursor(p);
    HideMouseCursor(p);
    Delay(p, 1);
    Polls(p, 1);
    ShowMouseCursor(p);
    ShowMouseCursor(p);
    EXPECT_EQ(PointerShapeHash(arrow).size(), 8u);
    // The log is read while the backend is still alive, so its lines must reach the file as they
    // are written and not only at the end.
    EXPECT_EQ(test::ReadText(log), "0.000 pointer shape 1,1 " + PointerShapeHash(arrow) +
                                       "\n0.000 pointer show\n80.000 beep 500\n160.000 pointer hide\n"
                                       "161.020 pointer show\n");
  }
  PointerShape other;
  // A single bit in the last mask row must be enough to change the hash.
  other.cursorMask[15] = 1;
  EXPECT_NE(PointerShapeHash(other), PointerShapeHash(PointerShape{}));
}

// EXPECT_EXIT runs the block in a child process, so the backend may end it with code 3 without
// ending the test run; the message is matched against stderr.
TEST(ReplayDeathTest, APollAfterTheLastCommandEndsTheReplay) {
  EXPECT_EXIT(
      {
        Platform p = ReplayPlatform("move 1 1\npolls 2\n");
        Polls(p, 3);
      },
      testing::ExitedWithCode(3), "demo.rpl: script ended while the program was still running");
}

// A key test may run past moves but not past polls the program has not made, and the line named is
// that of the polls in the way. A click not yet begun blocks in the same way; once its first poll
// is taken, the keys after it can be reached.
TEST(ReplayDeathTest, AKeyTestThatMeetsPollsFirstNamesTheLine) {
  EXPECT_EXIT(
      {
        Platform p = ReplayPlatform("polls 1\nmove 3 3\npolls 4\nkeys abc\n");
        Polls(p, 1);
        KeyWaiting(p);
      },
      testing::ExitedWithCode(3), "demo.rpl:3: the program waits for a key");
  EXPECT_EXIT(
      {
        Platform p = ReplayPlatform("polls 1\n\nclick 3 3\nkeys abc\n");
        Polls(p, 1);
        ReadKey(p);
      },
      testing::ExitedWithCode(3), "demo.rpl:3: the program waits for a key");
}

// ReadKey takes the only key. With no commands left, KeyWaiting ends the replay instead of
// answering false.
TEST(ReplayDeathTest, AKeyTestAfterTheLastCommandEndsTheReplay) {
  EXPECT_EXIT(
      {
        Platform p = ReplayPlatform("keys a\n");
        ReadKey(p);
        KeyWaiting(p);
      },
      testing::ExitedWithCode(3), "script ended while the program was still running");
}

TEST(ReplayDeathTest, AnUnwritableShotEndsTheReplay) {
  EXPECT_EXIT(
      {
        Platform p = ReplayPlatform("shot /no/such/dir/a.png\npolls 1\n");
        Polls(p, 1);
      },
      testing::ExitedWithCode(3), "demo.rpl:1: cannot write /no/such/dir/a.png");
}

// The loop has no end of its own, so the test finishes only because the polls granted after close
// run out. At 20 us each, a million polls are 20 virtual seconds.
TEST(ReplayDeathTest, TheProgramIsGivenAMillionPollsToEndAfterClose) {
  EXPECT_EXIT(
      {
        Platform p = ReplayPlatform("close\n");
        for (;;) Polls(p, 1000);
      },
      testing::ExitedWithCode(3), "script ended while the program was still running");
}

}  // namespace
}  // namespace relivox
