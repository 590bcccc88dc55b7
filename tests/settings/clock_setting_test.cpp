// Setting the program's date and time: two typed lines, the clock set when the time line
// is entered, refused values leaving the clock as it was, and a clock that runs on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/screen.h"
#include "settings/clock_setting.h"
#include "support/harness.h"

namespace altaz {
namespace {

using testing::KeysExhausted;
using testing::Rig;

constexpr std::int64_t kSecond = 1'000'000'000;

// A clock reading as the cases show it; the fake clock starts at 22-12-2026 21:30:00.00.
std::string Stamp(const platform::DateTime& t) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%02d-%02d-%04d %02d:%02d:%02d.%02d", t.day, t.month, t.year, t.hour, t.minute,
                t.second, t.hundredths);
  return buf;
}

TEST(SetPcClock, AsksForTheDateThenTheTime) {
  Rig rig;
  rig.fake.terminal.Type("31 12 1999\r" "23 59 50");
  EXPECT_THROW(settings::SetPcClock(rig.sys), KeysExhausted);
  std::vector<std::string> want = {
      "Set the PC Date and Time",
      "~~~~~~~~~~~~~~~~~~~~~~~~",
      "Enter dd mm yyyy",
      "31 12 1999",
      "Enter \"hh mm ss\" and press Return at that Time",
      "23 59 50",
  };
  EXPECT_EQ(rig.Rows(2, 7, 3, 53), want) << rig.Screen();
  EXPECT_EQ(rig.Colour(3, 2), core::kRed);
  EXPECT_EQ(rig.Colour(3, 4), core::kGreen);
  EXPECT_EQ(rig.sys.console.Cursor().shape, platform::CursorShape::Underline);
  EXPECT_EQ(Stamp(rig.fake.clock.Now()), "22-12-2026 21:30:00.00") << "nothing is set before Return";
}

TEST(SetPcClock, SetsWhatTheClockAcceptsAndLeavesTheRest) {
  struct Case {
    const char* date;
    const char* time;
    const char* now;  // the clock right after the time line is entered
  };
  const Case cases[] = {
      {"31 12 1999", "23 59 50", "31-12-1999 23:59:50.00"},
      {"29 2 2024 and the rest", "7 5 3 skipped", "29-02-2024 07:05:03.00"},
      {"  1   1   1980", "0 0 0", "01-01-1980 00:00:00.00"},
      {"31 12 2099", "23 59 59", "31-12-2099 23:59:59.00"},
      // A time the clock refuses keeps its own time of day; the date is still set.
      {"1 1 2000", "25 0 0", "01-01-2000 21:30:00.00"},
      {"1 1 2000", "12 60 0", "01-01-2000 21:30:00.00"},
      {"1 1 2000", "-1 0 0", "01-01-2000 21:30:00.00"},
      // A date the clock refuses keeps its own date; the time is still set.
      {"31 2 2027", "12 0 0", "22-12-2026 12:00:00.00"},
      {"29 2 2027", "12 0 0", "22-12-2026 12:00:00.00"},
      {"1 13 2000", "12 0 0", "22-12-2026 12:00:00.00"},
      {"1 1 1979", "12 0 0", "22-12-2026 12:00:00.00"},
      {"1 1 2100", "12 0 0", "22-12-2026 12:00:00.00"},
      {"31 2 2027", "25 0 0", "22-12-2026 21:30:00.00"},
  };
  for (const auto& c : cases) {
    Rig rig;
    rig.fake.terminal.Type(std::string(c.date) + "\r" + c.time + "\r");
    settings::SetPcClock(rig.sys);
    EXPECT_EQ(Stamp(rig.fake.clock.Now()), c.now) << c.date << " / " << c.time;
    EXPECT_TRUE(rig.fake.terminal.Exhausted());
  }
}

// The Date & Times panel's date and MT lines after its next refresh.
std::vector<std::string> TimesPanel(Rig& rig) {
  screen::ShowTimes(rig.sys);
  return rig.Rows(4, 5, 58, 78);
}

TEST(SetPcClock, ThePanelShowsTheNewTimeAtItsNextRefreshAndRunsOn) {
  Rig rig;
  rig.sys.site = {"Greenwich", 0, 0.0, 51.4778};
  rig.fake.clock.Advance(kSecond / 4);  // a quarter second into the clock's own second
  rig.fake.terminal.Type("31 12 1999\r" "23 59 50\r");
  settings::SetPcClock(rig.sys);
  EXPECT_EQ(Stamp(rig.fake.clock.Now()), "31-12-1999 23:59:50.00") << "set with 0 hundredths";
  EXPECT_EQ(TimesPanel(rig), (std::vector<std::string>{"31-12-1999  Day# 365", "  MT =  23h 59m 50s"}));
  rig.fake.clock.Advance(9 * kSecond + kSecond / 2);
  EXPECT_EQ(TimesPanel(rig), (std::vector<std::string>{"31-12-1999  Day# 365", "  MT =  23h 59m 59s"}));
  rig.fake.clock.Advance(kSecond);
  EXPECT_EQ(TimesPanel(rig), (std::vector<std::string>{" 1- 1-2000  Day# 1", "  MT =   0h  0m  0s"}));
  EXPECT_EQ(Stamp(rig.fake.clock.Now()), "01-01-2000 00:00:00.50");
}

TEST(SetPcClock, ARefusedTimeLeavesThePanelOnTheClocksOwnTime) {
  Rig rig;
  rig.sys.site = {"Greenwich", 0, 0.0, 51.4778};
  rig.fake.terminal.Type("31 2 2027\r" "25 0 0\r");
  settings::SetPcClock(rig.sys);
  EXPECT_EQ(rig.sys.clock.hour, 25) << "the typed values stand until the next clock pass";
  EXPECT_EQ(TimesPanel(rig), (std::vector<std::string>{"22-12-2026  Day# 356", "  MT =  21h 30m  0s"}));
  EXPECT_EQ(rig.sys.clock.hour, 21);
  EXPECT_EQ(rig.sys.clock.month, 12);
}

TEST(SetPcClock, ALineWithoutThreeNumbersAsksAgain) {
  Rig rig;
  rig.fake.terminal.Type("31 12\r" "31.12.1999\r" "31 12 1999\r" "\r" "23 59 x\r" "23 59 50\r");
  settings::SetPcClock(rig.sys);
  std::vector<std::string> want = {
      "Enter dd mm yyyy",
      "31 12",
      "Enter dd mm yyyy",
      "31.12.1999",
      "Enter dd mm yyyy",
      "31 12 1999",
      "Enter \"hh mm ss\" and press Return at that Time",
      "",
      "Enter \"hh mm ss\" and press Return at that Time",
      "23 59 x",
      "Enter \"hh mm ss\" and press Return at that Time",
      "23 59 50",
  };
  EXPECT_EQ(rig.Rows(4, 15, 3, 53), want) << rig.Screen();
  EXPECT_EQ(Stamp(rig.fake.clock.Now()), "31-12-1999 23:59:50.00");
}

}  // namespace
}  // namespace altaz
