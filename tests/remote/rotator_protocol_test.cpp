// The rotator protocol's lines: both command forms and the extended ones, bad arguments,
// decimal commas, the limits, unknown and unavailable commands, the replies, and how a
// stream is cut into lines.
#include <gtest/gtest.h>

#include "remote/rotator_protocol.h"

namespace altaz::remote {
namespace {

using Kind = Command::Kind;

TEST(RotatorProtocol, CommandsInBothFormsAndTheirErrors) {
  constexpr double kLowLimit = 10;
  struct Case {
    const char* line;
    Kind kind;
    int code;        // for kRefused
    double az, el;   // for kSetPosition
    bool held = false;
  } cases[] = {
      {"P 120 30", Kind::kSetPosition, 0, 120, 30},
      {"\\set_pos 120.5 45.25", Kind::kSetPosition, 0, 120.5, 45.25},
      {"P 1.000000 2e1\r", Kind::kSetPosition, 0, 1, 20},        // CR LF line end, exponent
      {"  P\t-30   10 ", Kind::kSetPosition, 0, 330, 10},       // -180..180 clients; the low limit itself
      {"P 450 90", Kind::kSetPosition, 0, 90, 90},               // overlap rotators; the zenith
      {"P 360 45", Kind::kSetPosition, 0, 0, 45},
      // Below the low limit down to the nadir: held at the limit on the azimuth asked for.
      {"P 290.00 0.00", Kind::kSetPosition, 0, 290, 10, true},
      {"P 120 9.99", Kind::kSetPosition, 0, 120, 10, true},
      {"P 120 -90", Kind::kSetPosition, 0, 120, 10, true},
      {"P 120 -90.01", Kind::kRefused, kRprtInvalid, 0, 0},
      {"P 120 90.01", Kind::kRefused, kRprtInvalid, 0, 0},
      {"P 120 nan", Kind::kRefused, kRprtInvalid, 0, 0},
      {"P inf 30", Kind::kRefused, kRprtInvalid, 0, 0},
      {"P 120 -inf", Kind::kRefused, kRprtInvalid, 0, 0},
      {"P 1e999 30", Kind::kRefused, kRprtInvalid, 0, 0},        // overflows to infinity
      {"P 120", Kind::kRefused, kRprtInvalid, 0, 0},
      {"P 120 30 5", Kind::kRefused, kRprtInvalid, 0, 0},
      {"P 12O 30", Kind::kRefused, kRprtInvalid, 0, 0},          // letter O
      // A comma is a decimal point, as a desktop with a German locale prints it.
      {"P 290,00 10,00", Kind::kSetPosition, 0, 290, 10},
      {"\\set_pos 120,5 45.25", Kind::kSetPosition, 0, 120.5, 45.25},
      {"P 1,5e1 20", Kind::kSetPosition, 0, 15, 20},
      {"P 290,00 -0,50", Kind::kSetPosition, 0, 290, 10, true},
      {"P 1.234,5 20", Kind::kRefused, kRprtInvalid, 0, 0},      // two decimal points
      {"P 1,,5 20", Kind::kRefused, kRprtInvalid, 0, 0},
      {"P 290,00,10,00", Kind::kRefused, kRprtInvalid, 0, 0},    // one argument
      {"p", Kind::kGetPosition, 0, 0, 0},
      {"\\get_pos", Kind::kGetPosition, 0, 0, 0},
      {"p 1", Kind::kRefused, kRprtInvalid, 0, 0},
      {"S", Kind::kStop, 0, 0, 0},
      {"\\stop", Kind::kStop, 0, 0, 0},
      {"_", Kind::kGetInfo, 0, 0, 0},
      {"\\get_info", Kind::kGetInfo, 0, 0, 0},
      {"\\dump_state", Kind::kDumpState, 0, 0, 0},
      {"q", Kind::kQuit, 0, 0, 0},
      {"Q", Kind::kQuit, 0, 0, 0},
      {"", Kind::kNothing, 0, 0, 0},
      {" \r", Kind::kNothing, 0, 0, 0},
      {"M 2 50", Kind::kRefused, kRprtNotAvailable, 0, 0},       // rotator commands this mount lacks
      {"\\park", Kind::kRefused, kRprtNotAvailable, 0, 0},
      {"K", Kind::kRefused, kRprtNotAvailable, 0, 0},
      {"\\set_conf min_el=0", Kind::kRefused, kRprtNotAvailable, 0, 0},
      {"F 14250000", Kind::kRefused, kRprtNotImplemented, 0, 0}, // not a rotator command at all
      {"set_pos 1 2", Kind::kRefused, kRprtNotImplemented, 0, 0},// long form without its backslash
      {"pp", Kind::kRefused, kRprtNotImplemented, 0, 0},
      {"+P 10 20", Kind::kSetPosition, 0, 10, 20},               // the extended forms
      {"|\\set_pos 10,5 5", Kind::kSetPosition, 0, 10.5, 10, true},
      {";\\get_pos", Kind::kGetPosition, 0, 0, 0},
      {"+q", Kind::kQuit, 0, 0, 0},
      {"+ p", Kind::kRefused, kRprtNotImplemented, 0, 0},         // the prefix belongs to the command
      {"++p", Kind::kRefused, kRprtNotImplemented, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const Command got = ParseCommand(c.line, kLowLimit);
    EXPECT_EQ(got.kind, c.kind);
    if (c.kind == Kind::kRefused) {
      EXPECT_EQ(got.code, c.code);
    }
    if (c.kind == Kind::kSetPosition) {
      EXPECT_DOUBLE_EQ(got.az, c.az);
      EXPECT_DOUBLE_EQ(got.el, c.el);
      EXPECT_EQ(got.held_at_limit, c.held);
    }
  }
}

TEST(RotatorProtocol, AnswersAsTheClientLibraryReadsThem) {
  EXPECT_EQ(RprtAnswer(0), "RPRT 0\n");
  EXPECT_EQ(RprtAnswer(kRprtNotImplemented), "RPRT -4\n");
  EXPECT_EQ(PositionAnswer(120, 30.004), "120.000000\n30.004000\n");
  EXPECT_EQ(DumpStateAnswer(-2.5),
            "1\n2\nmin_az=0.000000\nmax_az=360.000000\nmin_el=-2.500000\nmax_el=90.000000\nsouth_zero=0\n"
            "rot_type=AzEl\ndone\n");
  const std::string info = InfoAnswer();
  EXPECT_EQ(info.find("altaz 2.00"), 0u);
  EXPECT_EQ(info.find('\n'), info.size() - 1);  // one line

  // Replies in each form to what a test fixture does not cover: a position rounded to
  // the extended reply's two decimals, refusals, the extended form of a command this
  // mount lacks, and the commands that get no reply.
  const MountView mount{359.996, -0.004, 10};
  struct Case {
    const char* line;
    const char* reply;
  } cases[] = {
      {"p", "359.996000\n-0.004000\n"},
      {"+p", "get_pos:\nAzimuth: 360.00\nElevation: -0.00\nRPRT 0\n"},
      {"P 1 95", "RPRT -1\n"},
      {";P  1\t 95", "set_pos: 1 95;RPRT -1\n"},
      {"+P 1", "set_pos: 1\nRPRT -1\n"},
      {"|S now", "stop: now|RPRT -1\n"},
      {"+K", "park:\nRPRT -11\n"},
      {"+F 14250000", "RPRT -4\n"},
      {"P 1 5", "RPRT 0\n"},
      {"+P 1 5", "set_pos: 1 5\nRPRT 0\n"},
      {"q", ""},
      {"+q", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Reply(ParseCommand(c.line, mount.min_el), mount), c.reply) << c.line;
  }
}

TEST(RotatorProtocol, LinesCutFromTheStreamWithTheLengthLimit) {
  LineSplitter s;
  std::string line;
  bool over_long = true;
  s.Feed("P 12");
  EXPECT_FALSE(s.Next(line, over_long));  // not ended yet
  s.Feed("0 30\r\np\n");
  ASSERT_TRUE(s.Next(line, over_long));
  EXPECT_EQ(line, "P 120 30");
  EXPECT_FALSE(over_long);
  ASSERT_TRUE(s.Next(line, over_long));
  EXPECT_EQ(line, "p");
  EXPECT_FALSE(s.Next(line, over_long));

  // 256 characters are a line, 257 are too long, however they arrive; the line after an
  // over-long one is whole again.
  const std::string longest(kMaxLineLength, 'x');
  s.Feed(longest + "\r\n" + longest + "y");
  s.Feed(std::string(100000, 'z'));
  s.Feed("\nS\n");
  ASSERT_TRUE(s.Next(line, over_long));
  EXPECT_EQ(line, longest);
  EXPECT_FALSE(over_long);
  ASSERT_TRUE(s.Next(line, over_long));
  EXPECT_TRUE(over_long);
  EXPECT_EQ(line, "");
  ASSERT_TRUE(s.Next(line, over_long));
  EXPECT_EQ(line, "S");
  EXPECT_FALSE(over_long);
}

TEST(RotatorProtocol, ShownLineKeepsOnlyPrintableText) {
  EXPECT_EQ(ShownLine("P 1 2\r", 20), "P 1 2");
  EXPECT_EQ(ShownLine("a\x07\x08\x1b[2J\xf8z", 20), "a???[2J?z");
  EXPECT_EQ(ShownLine("0123456789", 4), "0123");
}

}  // namespace
}  // namespace altaz::remote
