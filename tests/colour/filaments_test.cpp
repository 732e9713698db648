// The filament list as a user writes it: good lists read, and every malformed one refused with
// a line that names what is wrong.
#include <gtest/gtest.h>

#include "colour/filaments.h"
#include "support/test_support.h"

namespace relivox {
namespace {

// Both sources use the entry form NAME=#RRGGBB/TD; commas separate entries in a list, line ends in
// a file named after an @.
TEST(Filaments, AListAndAFileRead) {
  // Spaces around the name and the = are dropped while the one inside "warm white" stays, and hex
  // digits may be of either case.
  const FilamentList list = ParseFilaments("black=#000000/0.6, warm white = #F4e8D0/4.5");
  ASSERT_EQ(list.error, "");
  ASSERT_EQ(list.filaments.size(), 2u);
  EXPECT_EQ(list.filaments[1].name, "warm white");
  EXPECT_EQ(list.filaments[1].srgb, (std::array<int, 3>{0xF4, 0xE8, 0xD0}));
  EXPECT_DOUBLE_EQ(list.filaments[1].td, 4.5);

  const std::string dir = test::MakeTempDir("filaments-file");
  // The blank line, the indent, the trailing spaces and the CRLF end must still leave exactly
  // three entries with clean names.
  test::WriteText(dir + "/set.txt", "black=#000000/0.6\n\n  red=#C8302A/1.2  \r\nwhite=#FFFFFF/5\n");
  const FilamentList file = ParseFilaments("@" + dir + "/set.txt");
  ASSERT_EQ(file.error, "");
  ASSERT_EQ(file.filaments.size(), 3u);
  EXPECT_EQ(file.filaments[1].name, "red");
  EXPECT_DOUBLE_EQ(file.filaments[2].td, 5);
}

TEST(Filaments, MalformedListsAreRefused) {
  struct Case {
    std::string list;
    const char* says;
  };
  // A well-formed second filament, so that a case is refused for its own entry and not for the
  // count of one.
  const std::string two = ",w=#FFFFFF/5";
  // The distance is tried just outside both limits, at 0.04 and 51. nan has its own case because
  // it compares false with either bound, and 1mm because number parsing can stop before the
  // letters.
  const Case kCases[] = {
      {"k=#FFF/1" + two, "the colour must be #RRGGBB"},
      {"k=#GG0000/1" + two, "the colour must be #RRGGBB"},
      {"k=000000/1" + two, "the colour must be #RRGGBB"},
      {"k=#000000" + two, "has no /TD"},
      {"k=#000000/0.04" + two, "from 0.05 to 50 mm"},
      {"k=#000000/51" + two, "from 0.05 to 50 mm"},
      {"k=#000000/nan" + two, "from 0.05 to 50 mm"},
      {"k=#000000/1mm" + two, "from 0.05 to 50 mm"},
      {"k=#000000/" + two, "from 0.05 to 50 mm"},
      {"=#000000/1" + two, "has no name"},
      {"black" + two, "is not NAME=#RRGGBB/TD"},
      {"k=#000000/1,", "is not NAME=#RRGGBB/TD"},
      {"k=#000000/1", "1 filaments given; a print takes 2 to 8"},
      {"a=#000000/1,b=#000000/1,c=#000000/1,d=#000000/1,e=#000000/1,f=#000000/1,g=#000000/1,h=#000000/1" + two,
       "9 filaments given"},
      {"@/nonexistent/set.txt", "cannot read /nonexistent/set.txt"},
  };
  for (const Case& c : kCases) {
    const FilamentList list = ParseFilaments(c.list);
    EXPECT_TRUE(list.filaments.empty()) << c.list;
    // A search from position 0 backwards can match only at the start, so this tests the prefix.
    EXPECT_EQ(list.error.rfind("--filaments: ", 0), 0u) << list.error;
    EXPECT_NE(list.error.find(c.says), std::string::npos) << c.list << ": " << list.error;
    EXPECT_EQ(list.error.find('\n'), std::string::npos) << list.error;
  }
}

}  // namespace
}  // namespace relivox
