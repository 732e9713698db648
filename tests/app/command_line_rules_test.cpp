// The rules every command shares: numbers only as plain decimals within their ranges, the
// nearest name for a mistyped one, options that would do nothing refused, a file's name not
// taken for a folder, --keep-going, the photograph note and the progress line on a terminal.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include "app/batch.h"
#include "app/command_line.h"
#include "app/option_range.h"
#include "app/relief_job.h"
#include "import/decode_cost.h"
#include "import/pcx_fixture.h"
#include "import/photo_fixture.h"
#include "support/test_support.h"

namespace relivox {
namespace {

namespace fs = std::filesystem;
using test::RunRelivox;

// Maps each path under dir to a hash of its contents, or to "/" for anything that isn't a regular
// file. A hash is written in decimal digits, so it can't be mistaken for the "/" mark. The tests
// take one snapshot before their runs and compare it with another afterwards: a file that was
// added, removed or rewritten with other contents makes the maps differ, and so does a new empty
// folder.
std::map<std::string, std::string> Snapshot(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    files[e.path().string()] =
        e.is_regular_file() ? std::to_string(std::hash<std::string>()(test::ReadText(e.path().string()))) : "/";
  return files;
}

// Counts newline characters, so a last line without its line end isn't counted. A test that
// expects 1 therefore also requires the message to end its line.
size_t Lines(const std::string& text) { return std::count(text.begin(), text.end(), '\n'); }

// A folder with a PCX, a PNG photograph and a model file.
std::string Inputs(const std::string& name) {
  // Tests that compare snapshots call this first, so the three files belong to the state that must
  // stay unchanged.
  std::string dir = test::MakeTempDir(name);
  test::WriteBytes(dir + "/a.pcx", test::EncodePcx(test::GradientPicture()));
  // With x up to 47 and y up to 29 the channels reach 235 and 232, so neither gradient wraps
  // around in a byte. The 48 x 30 size comes back in the picture sizes expected by the vocabulary
  // test.
  test::WriteBytes(dir + "/b.png", test::MakePng(48, 30, 1, [](int x, int y) {
                     return test::Rgba{uint8_t(5 * x), uint8_t(8 * y), 60, 255};
                   }));
  // A check of the EXPECT kind, because gtest's ASSERT macros return without a value and can't be
  // used in a function that returns a string. If the conversion fails the test is marked failed
  // but goes on without model.dta.
  EXPECT_EQ(RunRelivox(dir, "convert a.pcx -q -o model.dta").exitCode, 0);
  return dir;
}

TEST(CommandLineRules, OnlyPlainDecimalNumbersAreRead) {
  struct Case {
    const char* text;
    bool taken;
    double value;
  };
  // The refused texts include some that a C library parser such as strtod would take: nan, inf,
  // hexadecimal, a leading space. A zero before another digit is refused ("010", "-07"), while a
  // lone zero or one before the point is taken. "1e309" has a plain form but is beyond the largest
  // double, about 1.8e308.
  const Case kCases[] = {
      {"12", true, 12},     {"-0.5", true, -0.5}, {"1e3", true, 1000},  {"1E-2", true, 0.01}, {"+3", true, 3},
      {"0", true, 0},       {"0.25", true, 0.25}, {".5", true, 0.5},    {"5.", true, 5},      {"-0", true, 0},
      {"", false, 0},       {"nan", false, 0},    {"inf", false, 0},    {"-inf", false, 0},   {"1e309", false, 0},
      {"0x10", false, 0},   {"0x1p4", false, 0},  {"010", false, 0},    {"-07", false, 0},    {"0b11", false, 0},
      {"0o10", false, 0},   {"10mm", false, 0},   {" 5", false, 0},     {"5 ", false, 0},     {".", false, 0},
      {"1e", false, 0},     {"1.2.3", false, 0},  {"+-1", false, 0},    {"e5", false, 0},     {"1,5", false, 0},
  };
  for (const Case& c : kCases) {
    // No case expects -99, so a reader that returns true without storing a number fails the
    // comparison below.
    double value = -99;
    EXPECT_EQ(ReadPlainDecimal(c.text, value), c.taken) << "'" << c.text << "'";
    // The number is compared for accepted texts alone; what a refusal leaves in value isn't laid
    // down here. "-0" passes against 0 because the two zeros compare equal.
    if (c.taken) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
  // Whole numbers: "1e2" is handed on as plain digits, a fraction is refused.
  CLI::Validator whole = NumberIn(1, 1024, true);
  // The validator takes the string by reference and may rewrite it. An empty return means
  // accepted, anything else is the error message. That is how "1e2" can pass and reach the
  // option's integer conversion as "100".
  std::string text = "1e2";
  EXPECT_EQ(whole(text), "");
  EXPECT_EQ(text, "100");
  text = "2.5";
  EXPECT_EQ(whole(text), "2.5 is not a whole number from 1 to 1024");
}

// Each numeric option of each command, given a value that is not a plain decimal or is out
// of range: status 2, one line naming the option and its range, nothing written.
TEST(CommandLineRules, EveryNumericOptionRefusesWhatIsNotAPlainDecimal) {
  const std::string dir = Inputs("rules-numbers");
  // The first entry is a pair of shell quotes, which hands the option an empty argument. The last,
  // 1e9, is a plain decimal and is refused for its size, being above the upper limit of each range
  // in the table.
  const char* kBad[] = {"''", "nan", "inf", "1e309", "0x10", "0x1p4", "010", "0b11", "0o10", "10mm", "1e9"};
  struct Case {
    const char* command;
    const char* option;
    const char* named;  // the name in the message
    const char* range;
  };
  // An option given by another name is reported by its main one: --size as --width for convert,
  // but as --image-size for render, and -j as --jobs. Some rows carry --lithophane, --border 2 or
  // a .png output because the option under test has no effect without them and could be refused
  // for that reason instead of for its value.
  const Case kCases[] = {
      {"convert a.pcx -o x.stl", "--width", "--width", "1 to 2000"},
      {"convert a.pcx -o x.stl", "--size", "--width", "1 to 2000"},
      {"convert a.pcx -o x.stl", "--depth", "--depth", "0 to 100"},
      {"convert a.pcx -o x.stl", "--base", "--base", "0.1 to 100"},
      {"convert a.pcx -o x.stl", "--max-error", "--max-error", "0 to 10"},
      {"convert a.pcx -o x.stl", "--strength", "--strength", "-1000 to 1000"},
      {"convert a.pcx -o x.stl", "--resolution", "--resolution", "1 to 100"},
      {"convert a.pcx -o x.stl", "--res-x", "--res-x", "1 to 100"},
      {"convert a.pcx -o x.stl", "--res-y", "--res-y", "1 to 100"},
      {"convert a.pcx -o x.stl", "-j", "--jobs", "1 to 1024"},
      {"export model.dta -o x.obj", "--width", "--width", "1 to 2000"},
      {"render -o x.png", "--image-size", "--image-size", "1 to 4096"},
      {"render -o x.png", "--size", "--image-size", "1 to 4096"},
      {"relief b.png -o x.stl", "--width", "--width", "1 to 2000"},
      {"relief b.png -o x.stl", "--pitch", "--pitch", "0 to 100"},
      {"relief b.png -o x.stl", "--depth", "--depth", "0 to 100"},
      {"relief b.png -o x.stl", "--base", "--base", "0.1 to 100"},
      {"relief b.png -o x.stl", "--gamma", "--gamma", "0.1 to 10"},
      {"relief b.png -o x.stl", "--smooth", "--smooth", "0 to 50"},
      {"relief b.png -o x.stl --lithophane", "--transmission", "--transmission", "1 to 99"},
      {"relief b.png -o x.stl", "--border", "--border", "0 to 500"},
      {"relief b.png -o x.stl --border 2", "--border-height", "--border-height", "0.1 to 200"},
      {"relief b.png -o x.stl", "--max-error", "--max-error", "0 to 10"},
      {"relief b.png -o x.stl", "-j", "--jobs", "1 to 1024"},
      {"relief b.png -o x.png", "--image-size", "--image-size", "1 to 4096"},
  };
  const auto before = Snapshot(dir);
  size_t n = 0;
  for (const Case& c : kCases)
    for (size_t k = 0; k < 2; ++k) {  // each value class goes through several options
      // The counter runs on across options, two values to each. With eleven values the pairs shift
      // after a full round: --width gets '' and nan, --size gets inf and 1e309, and --strength,
      // the sixth, gets 1e9 and then '' again.
      std::string bad = kBad[n++ % std::size(kBad)];
      // A picture size is two numbers joined by x, so the single values are replaced by pairs with
      // a hexadecimal or zero-led first number. The counter has already moved on, which keeps the
      // rotation for the other options unchanged.
      if (std::string(c.named) == "--image-size")
        bad = k == 0 ? "0x10x5" : "010x20";
      const std::string args = std::string(c.command) + " " + c.option + " " + bad;
      auto r = RunRelivox(dir, args);
      EXPECT_EQ(r.exitCode, 2) << args << ": " << r.output;
      EXPECT_EQ(Lines(r.output), 1u) << args << ": " << r.output;
      // The colon after the name ties the match to the start of the message about that option, not
      // to a mention of the name elsewhere.
      EXPECT_NE(r.output.find(std::string(c.named) + ":"), std::string::npos) << args << ": " << r.output;
      EXPECT_NE(r.output.find(c.range), std::string::npos) << args << ": " << r.output;
    }
  EXPECT_EQ(Snapshot(dir), before);
  // Each range is stated in --help the same way, with the default.
  for (const char* command : {"convert", "export", "render", "relief"}) {
    const std::string help = RunRelivox(dir, std::string(command) + " --help").output;
    // render has no width in millimetres to state, so its picture size is looked for instead; the
    // other three commands must word the width's range and default identically.
    EXPECT_NE(help.find(std::string(command) == "render" ? "(each 1 to 4096; default 800x600)" : "(1 to 2000; default 100)"),
              std::string::npos)
        << help;
  }
  EXPECT_NE(RunRelivox(dir, "convert --help").output.find("default 5, the modeller's"), std::string::npos);
}

TEST(CommandLineRules, AMistypedNameGetsTheNearestOne) {
  const std::vector<std::string> options = {"--width", "--depth", "--resolution", "--res-x", "--res-y", "--colours"};
  struct Case {
    const char* word;
    const char* nearest;
  };
  // An empty result means that nothing is near enough: "--w" begins "--width" but lacks four of
  // its letters. "--res-z" is one letter away from both --res-x and --res-y, and the one that
  // comes first in the list is expected.
  const Case kCases[] = {
      {"--widht", "--width"}, {"--resolutoin", "--resolution"}, {"--res-z", "--res-x"},
      {"--colour", "--colours"}, {"--dept", "--depth"}, {"--frobnicate", ""}, {"--w", ""},
  };
  for (const Case& c : kCases) EXPECT_EQ(NearestName(c.word, options), c.nearest) << c.word;

  const std::string dir = Inputs("rules-names");
  const auto before = Snapshot(dir);
  struct Run {
    const char* args;
    const char* line;
  };
  // Each text is searched for within the single line printed, so it may be just a part of it. In
  // "--veiw=top" the value is cut off before the name is compared and reported. --ascii has no
  // near name among export's options, so the message points to the help instead. --replya stands
  // without a command, and the message names none.
  const Run kRuns[] = {
      {"relef b.png -o x.stl", "unknown command relef; did you mean relief?"},
      {"convert a.pcx --resolutoin 5", "unknown option --resolutoin of convert; did you mean --resolution?"},
      {"relief b.png -o x.stl --lithophan", "did you mean --lithophane?"},
      {"render -o x.png --veiw=top", "unknown option --veiw of render; did you mean --view?"},
      {"export -o x.stl --ascii", "unknown option --ascii of export (see relivox export --help)"},
      {"--replya s.rvx", "unknown option --replya; did you mean --replay?"},
  };
  for (const Run& r : kRuns) {
    auto run = RunRelivox(dir, r.args);
    EXPECT_EQ(run.exitCode, 2) << r.args << ": " << run.output;
    EXPECT_EQ(Lines(run.output), 1u) << r.args << ": " << run.output;
    EXPECT_NE(run.output.find(r.line), std::string::npos) << r.args << ": " << run.output;
  }
  EXPECT_EQ(Snapshot(dir), before);
}

TEST(CommandLineRules, OptionsThatWouldDoNothingAndFileNamesForFoldersAreRefused) {
  const std::string dir = Inputs("rules-refused");
  const auto before = Snapshot(dir);
  struct Case {
    const char* args;
    const char* line;
  };
  // What decides is the output's extension, or --format when the output is a folder. Options are
  // again named by their main name, so --size 50 is reported as --width. The last two rows give
  // several inputs one output that looks like a file; "solids.3MF" shows that the extension is
  // recognised in capitals too.
  const Case kCases[] = {
      {"relief b.png -o x.3mf --ascii", "--ascii has no effect with x.3mf"},
      {"relief b.png -o x.png --ascii", "--ascii has no effect with x.png"},
      {"relief b.png a.pcx -o out --format obj --ascii", "--ascii has no effect with --format obj"},
      {"relief b.png -o x.stl --transmission 40", "--transmission has no effect with no --lithophane"},
      {"relief b.png -o x.stl --border-height 5", "--border-height has no effect with no --border"},
      {"relief b.png -o x.stl --format stl", "--format has no effect with the single output x.stl"},
      {"relief b.png -o x.stl --image-size 40x40", "--image-size has no effect with x.stl"},
      {"relief b.png -o x.png --max-error 0.1", "--max-error has no effect with x.png"},
      {"convert a.pcx -o x.stl --view top", "--view has no effect with x.stl"},
      {"convert a.pcx -o x.asc --depth 3", "--depth has no effect with x.asc"},
      {"convert a.pcx b.png -o out --format dxf --size 50", "--width has no effect with --format dxf"},
      {"convert a.pcx -o x.stl --resolution 5 --res-x 4 --res-y 3", "--resolution has no effect with --res-x and --res-y"},
      {"export -o x.png --base 3", "--base has no effect with x.png"},
      {"convert a.pcx b.png -o x.stl", "x.stl: several inputs are written into a folder"},
      {"relief a.pcx b.png -o solids.3MF", "solids.3MF: several inputs are written into a folder"},
  };
  for (const Case& c : kCases) {
    auto r = RunRelivox(dir, c.args);
    EXPECT_EQ(r.exitCode, 2) << c.args << ": " << r.output;
    EXPECT_EQ(Lines(r.output), 1u) << c.args << ": " << r.output;
    EXPECT_NE(r.output.find(c.line), std::string::npos) << c.args << ": " << r.output;
  }
  EXPECT_EQ(Snapshot(dir), before);
  // A folder that exists may have any name; a name without an extension is made.
  fs::create_directory(dir + "/made.stl");
  // The same kind of name that was refused above is accepted here because the folder already
  // exists. Creating it has to come after the snapshot comparison, which would otherwise see it as
  // a change.
  EXPECT_EQ(RunRelivox(dir, "convert a.pcx b.png -q --resolution 3 -o made.stl").exitCode, 0);
  EXPECT_TRUE(fs::exists(dir + "/made.stl/a.stl") && fs::exists(dir + "/made.stl/b.stl"));
  EXPECT_EQ(RunRelivox(dir, "convert a.pcx b.png -q --resolution 3 -o new").exitCode, 0);
  EXPECT_TRUE(fs::exists(dir + "/new/b.stl"));
}

// One bad picture among good ones: all or nothing without --keep-going, every good file and
// one line per failure with it, status 1 either way.
TEST(CommandLineRules, KeepGoingWritesEveryFileThatSucceeds) {
  const std::string dir = Inputs("rules-keep-going");
  test::WriteText(dir + "/bad.png", "not a picture");
  test::WriteText(dir + "/worse.pcx", "not a picture either");
  for (const char* command : {"convert", "relief"}) {
    SCOPED_TRACE(command);
    // Good and bad inputs alternate, so a failure comes both before and after a file that can be
    // made.
    const std::string inputs = std::string(command) + " a.pcx bad.png b.png worse.pcx";
    auto r = RunRelivox(dir, inputs + " -o all");
    EXPECT_EQ(r.exitCode, 1) << r.output;
    // Not even the output folder may remain, although a.pcx and b.png could have been converted.
    EXPECT_FALSE(fs::exists(dir + "/all"));
    EXPECT_EQ(Lines(r.output), 2u) << r.output;

    r = RunRelivox(dir, inputs + " -o some --keep-going");
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find("relivox: bad.png: "), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("relivox: worse.pcx: "), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("wrote some/a.stl"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("wrote some/b.stl"), std::string::npos) << r.output;
    // Two failures and two "wrote" lines make up the four, which leaves no room for another line,
    // such as convert's note about photographs.
    EXPECT_EQ(Lines(r.output), 4u) << r.output;
    std::set<std::string> names;
    // The folder is listed instead of testing for the two names, so a temporary file left behind
    // would fail the comparison as well.
    for (const auto& e : fs::directory_iterator(dir + "/some")) names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"a.stl", "b.stl"}));
    // Both commands write the same names into the same folder. Without this, files left by convert
    // could satisfy the listing when relief's turn comes.
    fs::remove_all(dir + "/some");

    // Nothing succeeds: the folder the run made goes again.
    r = RunRelivox(dir, std::string(command) + " bad.png worse.pcx -o none --keep-going");
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_FALSE(fs::exists(dir + "/none"));
  }
}

// convert's solid of a photograph says once where the photograph's own shape is kept.
TEST(CommandLineRules, ConvertingAPhotographIntoASolidPointsToRelief) {
  const std::string dir = Inputs("rules-note");
  struct Case {
    const char* args;
    bool note;
  };
  // The note needs three things at once: a photograph among the inputs, a solid as output and no
  // -q. The last three rows each lack one of them.
  const Case kCases[] = {
      {"convert b.png -o x.stl", true},     {"convert a.pcx b.png -o out", true},
      {"convert b.png -o x.stl -q", false}, {"convert a.pcx -o x.stl", false},
      {"convert b.png -o x.asc", false},
  };
  for (const Case& c : kCases) {
    auto r = RunRelivox(dir, c.args);
    EXPECT_EQ(r.exitCode, 0) << c.args << ": " << r.output;
    const size_t note = r.output.find("relivox: note: ");
    EXPECT_EQ(note != std::string::npos, c.note) << c.args << ": " << r.output;
    if (c.note) {
      EXPECT_NE(r.output.find("relief keeps the photograph's shape and brightness\n", note), std::string::npos) << r.output;
      // The search starts one character after the first note, so it finds a second one if there is
      // any.
      EXPECT_EQ(r.output.find("relivox: note: ", note + 1), std::string::npos) << "once: " << r.output;
    }
  }
}

TEST(CommandLineRules, TheProgressLineNamesTheFileAndTheTimeLeft) {
  struct Case {
    size_t done, total;
    double elapsed;
    const char* line;
  };
  // The time left is the elapsed time per finished file times the files still to do: 2 s for 1 of
  // 4 gives 2 x 3 = 6 s, and 100 s for 10 of 100 gives 10 x 90 = 900 s, or 15 min 0 s. A remainder
  // of about 0.03 s, as in the third row, is shown as 1 s. With nothing finished there is no rate
  // and so no estimate, and when all are done the file name goes too.
  const Case kCases[] = {
      {0, 4, 0.0, "relivox: 0 of 4 done, making out/a.stl"},
      {1, 4, 2.0, "relivox: 1 of 4 done, making out/a.stl, about 6 s left"},
      {3, 4, 0.1, "relivox: 3 of 4 done, making out/a.stl, about 1 s left"},
      {10, 100, 100.0, "relivox: 10 of 100 done, making out/a.stl, about 15 min 0 s left"},
      {4, 4, 9.0, "relivox: 4 of 4 done"},
  };
  for (const Case& c : kCases) EXPECT_EQ(ProgressLine(c.done, c.total, "out/a.stl", c.elapsed), c.line);

  // On a terminal (script gives the run one), and not into a pipe.
  if (test::RunCommand("command -v script").output.empty()) GTEST_SKIP() << "script(1) missing";
  const std::string dir = Inputs("rules-progress");
  fs::copy_file(dir + "/b.png", dir + "/c.png");
  // One job at a time makes the order certain: a.png is named first, and b.png is named when
  // exactly one file is done. The third input leaves work to estimate at that point.
  const std::string run = "'" RELIVOX_BINARY "' convert a.pcx b.png c.png -o out/c --format png -j 1";
  // script runs the command on a pseudo-terminal: -q drops its own messages, -e passes on the
  // command's exit status, which is checked next, and /dev/null takes the recording.
  auto r = test::RunCommand("cd '" + dir + "' && script -qec \"" + run + "\" /dev/null");
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("making out/c/a.png"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("1 of 3 done, making out/c/b.png, about "), std::string::npos) << r.output;
  // The same kind of run with its output captured directly must not contain the progress text,
  // which would clutter logs and scripts.
  auto piped = RunRelivox(dir, "convert a.pcx b.png -o out/d --format png -j 1");
  EXPECT_EQ(piped.output.find("making"), std::string::npos) << piped.output;
  r = test::RunCommand("cd '" + dir + "' && script -qec \"'" RELIVOX_BINARY "' relief b.png -o r.stl\" /dev/null");
  EXPECT_EQ(r.exitCode, 0) << r.output;
  // A single output has no count of files to show, so the line names the file and goes on with a
  // bracket.
  EXPECT_NE(r.output.find("making r.stl ["), std::string::npos) << r.output;
}

// The same option by either name gives the same file; relief's picture takes --image-size
// and --view.
TEST(CommandLineRules, OneVocabularyForSolidsAndPictures) {
  const std::string dir = Inputs("rules-vocabulary");
  ASSERT_EQ(RunRelivox(dir, "convert a.pcx -q -o w.stl --width 60").exitCode, 0);
  ASSERT_EQ(RunRelivox(dir, "convert a.pcx -q -o s.stl --size 60").exitCode, 0);
  EXPECT_EQ(test::ReadText(dir + "/w.stl"), test::ReadText(dir + "/s.stl"));
  ASSERT_EQ(RunRelivox(dir, "export model.dta -q -o e.stl --width 60").exitCode, 0);
  // model.dta was made by Inputs from the same a.pcx, so going through the saved model must give
  // the same bytes as converting straight to a solid of that width.
  EXPECT_EQ(test::ReadText(dir + "/e.stl"), test::ReadText(dir + "/w.stl"));
  struct Case {
    const char* args;
    const char* line;
  };
  // With --pitch 0 the relief has a vertex for each pixel, so without a size the picture is 48 x
  // 30 like the photograph. The perspective view doesn't follow the grid and falls back to 800 x
  // 600. --image-size overrides both.
  const Case kCases[] = {
      {"relief b.png -o p.png --pitch 0", "wrote p.png: 48 x 30 picture\n"},
      {"relief b.png -o p.png --pitch 0 --image-size 100x100", "wrote p.png: 100 x 100 picture\n"},
      {"relief b.png -o p.png --view top --image-size 20x7", "wrote p.png: 20 x 7 picture\n"},
      {"relief b.png -o p.png --view perspective", "wrote p.png: 800 x 600 picture\n"},
      {"relief b.png -o p.png --view perspective --image-size 64x48", "wrote p.png: 64 x 48 picture\n"},
  };
  for (const Case& c : kCases) {
    auto r = RunRelivox(dir, c.args);
    EXPECT_EQ(r.exitCode, 0) << c.args << ": " << r.output;
    // The whole output is compared, not searched, so any additional line fails the case.
    EXPECT_EQ(r.output, c.line) << c.args;
  }
}

}  // namespace
}  // namespace relivox

namespace relivox {
namespace {

// A relief's estimate counts the picture it holds and its format's cost: the same input as
// 3MF and as STL differs by the grid's vertices at the difference of their costs.
TEST(CommandLineRules, AReliefsMemoryCountsEveryCopy) {
  const std::string dir = test::MakeTempDir("rules-memory");
  const std::string photo = dir + "/p.png";
  test::WriteBytes(photo, test::MakePng(400, 300, 1, [](int x, int y) { return test::Rgba{uint8_t(x ^ y), 0, 0, 255}; }));
  ReliefSettings settings;
  settings.grid.pitch = 0;  // a vertex a pixel: 400 x 300
  // Looks the cost up in the program's own table, so the expectations follow when a cost there is
  // changed. A format that the table lacks counts as 0.
  auto cost = [](ReliefFormat format) {
    for (const ReliefFormatCost& c : kReliefFormatCosts)
      if (c.format == format) return c.bytesPerVertex;
    return uint64_t{0};
  };
  const uint64_t stl = ReliefJobMemory(photo, settings, ReliefFormat::Stl, {});
  const uint64_t threeMf = ReliefJobMemory(photo, settings, ReliefFormat::ThreeMf, {});
  // Whatever doesn't depend on the format cancels out in the subtraction, leaving 400 x 300 =
  // 120,000 vertices times the difference in cost. An exact match shows that the format's cost is
  // counted once per vertex.
  EXPECT_EQ(threeMf - stl, 400u * 300 * (cost(ReliefFormat::ThreeMf) - cost(ReliefFormat::Stl)));
  // A lower bound, since the estimate may include more than the decoded file, the pixels held and
  // the vertices.
  EXPECT_GE(stl, PictureFileMemory(photo) + 400u * 300 * (kReliefBytesPerPixel + cost(ReliefFormat::Stl)));
  // A larger .png costs its pictures too.
  EXPECT_GT(ReliefJobMemory(photo, settings, ReliefFormat::Png, {4000, 3000}),
            ReliefJobMemory(photo, settings, ReliefFormat::Png, {}) + 4000u * 3000 * 3);
}

}  // namespace
}  // namespace relivox
