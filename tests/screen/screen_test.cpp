// The fixed screen: frames, the three status panels with their exact rows, and the live
// refresh of the times and RA/DEC while a menu waits.
#include <gtest/gtest.h>

#include <cstdio>

#include <string>
#include <vector>

#include "platform/cp437.h"
#include "screen/screen.h"
#include "shell/main_menu.h"
#include "support/harness.h"

namespace altaz {
namespace {

using testing::KeysExhausted;
using testing::Rig;

constexpr std::int64_t kSecond = 1'000'000'000;

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// A Greenwich site at the fake clock's start, 22 December 2026 21:30:00.00, with the
// mount on the meridian at altitude 30.
void GreenwichAt30South(Rig& rig) {
  rig.sys.site = {"Greenwich", 0, 0.0, 51.4778};
  rig.sys.mount.alt.position = 30;
  rig.sys.mount.az.position = 180;
}

// The status column after a redraw, frames included. The sidereal time is the program's
// formula for that moment (eraGmst06 gives 3h 35m 47.7s, 0.13 s later); the RA is the
// same since the mount points at the meridian, and the declination is 30 - (90 - 51.4778).
TEST(StatusScreen, RedrawShowsTheThreePanels) {
  Rig rig;
  GreenwichAt30South(rig);
  screen::RedrawScreen(rig.sys);
  const std::string bar = Repeat("─", 23);
  const std::string top = "┌" + bar + "┐", bottom = "└" + bar + "┘";
  auto row = [](const std::string& text) { return "│ " + text + std::string(21 - text.size(), ' ') + " │"; };
  auto deg_row = [&](const std::string& text) {
    // the degree sign is two bytes of UTF-8 but one column
    return "│ " + text + std::string(21 - (text.size() - 1), ' ') + " │";
  };
  const std::vector<std::string> want = {
      top,
      row("    Date & Times"),
      row("    ~~~~~~~~~~~~"),
      row("22-12-2026  Day# 356"),
      row("  MT =  21h 30m  0s"),
      row("  ST =   3h 35m 47s"),
      bottom,
      top,
      row("   Observing Site"),
      row("   ~~~~~~~~~~~~~~"),
      row("      Greenwich"),
      deg_row("Long =    0°  0'  0\""),
      deg_row("Lat  =   51° 28' 40\""),
      row("Zone =   GMT - 0h"),
      bottom,
      top,
      row("   Mount Position"),
      row("   ~~~~~~~~~~~~~~"),
      deg_row("Altitude =    30.00°"),
      deg_row("Azimuth  =   180.00°"),
      row(""),
      row(" RA  =    3h 35m 47s"),
      deg_row(" DEC = -  8° 31' 19\""),
      bottom,
  };
  EXPECT_EQ(rig.Rows(1, 24, 56, 80), want) << rig.Screen();
  EXPECT_EQ(rig.Text(1, 1, 54), "┌" + Repeat("─", 52) + "┐");
  EXPECT_EQ(rig.Text(24, 1, 54), "└" + Repeat("─", 52) + "┘");
  EXPECT_EQ(rig.Text(12, 1, 1), "│");
  EXPECT_EQ(rig.Text(12, 54, 54), "│");
  EXPECT_EQ(rig.Text(25, 1, 80), "") << "row 25 stays empty";
  EXPECT_EQ(rig.Colour(56, 1), core::kRed);
  EXPECT_EQ(rig.Colour(62, 2), core::kRed) << "panel title";
  EXPECT_EQ(rig.Colour(61, 9), core::kRed) << "panel title";
  EXPECT_EQ(rig.Colour(58, 4), core::kCyan) << "date";
  EXPECT_EQ(rig.Colour(64, 11), core::kCyan) << "town";
  EXPECT_EQ(rig.Colour(58, 19), core::kCyan) << "altitude";
  EXPECT_EQ(rig.Colour(59, 23), core::kCyan) << "declination";
  EXPECT_EQ(rig.sys.console.Cursor().shape, platform::CursorShape::Hidden);
}

TEST(StatusScreen, TimesRunLiveAndLeaveNoStaleCharacters) {
  Rig rig;
  GreenwichAt30South(rig);
  ASSERT_TRUE(rig.fake.clock.SetDate(2026, 12, 31));
  ASSERT_TRUE(rig.fake.clock.SetTime(23, 59, 58, 99));
  screen::RedrawScreen(rig.sys);
  EXPECT_EQ(rig.Rows(4, 6, 58, 78), (std::vector<std::string>{"31-12-2026  Day# 365", "  MT =  23h 59m 58s",
                                                               "  ST =   6h 41m 40s"}));
  rig.fake.clock.Advance(kSecond + kSecond / 50);  // 00:00:00.01 of the new year
  screen::ShowTimes(rig.sys);
  EXPECT_EQ(rig.Rows(4, 6, 58, 78), (std::vector<std::string>{" 1- 1-2027  Day# 1", "  MT =   0h  0m  0s",
                                                               "  ST =   6h 41m 41s"}));
  EXPECT_EQ(rig.sys.clock.year, 2027);
  // Nothing outside the three value lines was touched, and the window did not scroll.
  EXPECT_EQ(rig.Text(3, 58, 78), "    ~~~~~~~~~~~~");
  EXPECT_EQ(rig.Text(7, 56, 56), "└");
}

TEST(StatusScreen, PanelClockTicksWhileAQuestionWaits) {
  // A typed answer and a single-key question, each with the user thinking for 2.5 s.
  for (const bool line : {true, false}) {
    Rig rig;
    screen::RedrawScreen(rig.sys);
    screen::KeepPanelClockTicking(rig.sys);
    screen::OpenOperationScreen(rig.sys, "A question");
    rig.sys.console.Write("Number : ");
    const SkyClock before = rig.sys.clock;
    const double ra_before = rig.sys.sky.ra;
    if (line) rig.fake.terminal.Type("1");
    rig.fake.terminal.Pause(2500);
    rig.fake.terminal.Type(line ? "2\r" : "y");
    if (line) {
      EXPECT_EQ(rig.sys.console.ReadLine(20), "12");
    } else {
      EXPECT_EQ(rig.sys.console.ReadKeyCode(), 'y');
    }
    EXPECT_EQ(rig.Text(5, 58, 78), "  MT =  21h 30m  2s") << rig.Screen();
    EXPECT_NE(rig.Text(22, 58, 78), "") << "the RA line is written";
    EXPECT_EQ(rig.Text(4, 3, 53), line ? "Number : 12" : "Number :") << "the echo stays at the prompt";
    EXPECT_EQ(rig.sys.console.TextColour(), core::kGreen);
    EXPECT_EQ(rig.sys.clock.second, before.second) << "the waiting operation's clock record is its own";
    EXPECT_EQ(rig.sys.sky.ra, ra_before);
  }
  // A screen without the panel is left alone.
  Rig rig;
  screen::KeepPanelClockTicking(rig.sys);
  rig.fake.terminal.Pause(2500);
  rig.fake.terminal.Type("y");
  EXPECT_EQ(rig.sys.console.ReadKeyCode(), 'y');
  EXPECT_EQ(rig.Text(5, 58, 78), "");
}

TEST(StatusScreen, MountTimeShowsWholeSecondsOfThePcClock) {
  Rig rig;
  ASSERT_TRUE(rig.fake.clock.SetTime(9, 5, 7, 99));
  screen::RedrawScreen(rig.sys);
  EXPECT_EQ(rig.Text(5, 58, 78), "  MT =   9h  5m  7s") << "hundredths are dropped, not rounded";
}

TEST(StatusScreen, TownIsCentredWithHalvesRoundedAway) {
  struct Case {
    std::string town;
    int want_column;  // of the site window, which starts at screen column 58
  } const cases[] = {
      {"ABCDEFGHIJKLMNOPQRST", 1},  // 20 characters
      {"S", 11},                    // round(10.5)
      {"Oslo", 9},
      {"Rio", 10},                  // round(9.5)
      {"Ascension Islands", 3},
      {"Stratford-upon-Avon", 2},   // 19 characters: round(1.5)
  };
  for (const auto& c : cases) {
    Rig rig;
    rig.sys.site.town = c.town;
    screen::RedrawScreen(rig.sys);
    EXPECT_EQ(rig.Text(11, 58, 78), std::string(c.want_column - 1, ' ') + c.town) << "town \"" << c.town << "\"";
  }
  Rig rig;
  rig.sys.site.town = "";
  screen::RedrawScreen(rig.sys);
  EXPECT_EQ(rig.Text(11, 58, 78), "") << "an empty town leaves an empty line";
  EXPECT_EQ(rig.Text(12, 58, 64), "Long =");
}

TEST(StatusScreen, ZoneLine) {
  struct Case {
    int zone;
    const char* want;
  } const cases[] = {{-5, "Zone =   GMT - 5h"}, {0, "Zone =   GMT - 0h"}, {2, "Zone =   GMT + 2h"},
                     {-12, "Zone =   GMT - 12h"}, {13, "Zone =   GMT + 13h"}};
  for (const auto& c : cases) {
    Rig rig;
    rig.sys.site.zone = c.zone;
    screen::ShowObservingSitePanel(rig.sys);
    EXPECT_EQ(rig.Text(14, 58, 78), c.want) << "zone " << c.zone;
  }
}

TEST(StatusScreen, AzimuthIsShownWithinTheCircle) {
  struct Case {
    double az;
    const char* want;
  } const cases[] = {
      {360, "Azimuth  =     0.00°"}, {-0.5, "Azimuth  =   359.50°"}, {720, "Azimuth  =     0.00°"},
      {365, "Azimuth  =     5.00°"}, {180, "Azimuth  =   180.00°"}, {-360, "Azimuth  =     0.00°"},
      {1090.25, "Azimuth  =    10.25°"}, {3600000090.0, "Azimuth  =    90.00°"},
  };
  Rig rig;
  for (const auto& c : cases) {
    rig.sys.mount.az.position = c.az;
    screen::ShowAltAz(rig.sys);
    EXPECT_EQ(rig.Text(20, 58, 78), c.want) << "az " << c.az;
    EXPECT_EQ(rig.sys.mount.az.position, c.az) << "the held azimuth is not changed";
  }
  // Values no subtraction of whole turns can bring down still come back, within the circle.
  for (double az : {1e300, -1e300}) {
    const double shown = screen::DisplayAzimuth(az);
    EXPECT_GE(shown, 0) << az;
    EXPECT_LT(shown, 360) << az;
  }
}

TEST(StatusScreen, MountLinesRewriteInPlace) {
  Rig rig;
  rig.sys.site.latitude = -33.8688;
  rig.sys.mount.alt.position = -100.25;
  rig.sys.mount.az.position = 359.99;
  screen::RedrawScreen(rig.sys);
  EXPECT_EQ(rig.Text(19, 58, 78), "Altitude =  -100.25°");
  rig.sys.mount.alt.position = 5;
  rig.sys.mount.az.position = 7.5;
  screen::ShowAltAz(rig.sys);
  screen::ShowRaDec(rig.sys);
  EXPECT_EQ(rig.Rows(19, 21, 58, 78),
            (std::vector<std::string>{"Altitude =     5.00°", "Azimuth  =     7.50°", ""}));
  // RA and DEC are 20 columns whatever the values.
  EXPECT_EQ(rig.Text(22, 58, 78).size(), 20u);
  EXPECT_EQ(rig.Text(23, 58, 78).size(), 21u) << "20 columns, the degree sign two bytes";
  EXPECT_EQ(rig.Text(23, 58, 63), " DEC =");
  EXPECT_EQ(rig.Text(24, 56, 56), "└") << "the RA/DEC window did not scroll";
}

TEST(StatusScreen, RaDecFollowsTheMount) {
  Rig rig;
  GreenwichAt30South(rig);
  rig.sys.site.latitude = -30;
  rig.sys.mount.alt.position = 30;  // the South celestial pole
  screen::RedrawScreen(rig.sys);
  EXPECT_EQ(rig.Text(23, 58, 78), " DEC = - 90°  0'  0\"");
  rig.sys.site.latitude = 0;
  rig.sys.mount.alt.position = 0;
  rig.sys.mount.az.position = 90;  // due East on the equator: hour angle -6
  screen::ShowRaDec(rig.sys);
  EXPECT_EQ(rig.Text(22, 58, 78), " RA  =    9h 35m 47s") << "lst + 6 h";
}

TEST(MainMenu, StatusPanelsRunLiveWhileTheMenuWaits) {
  Rig rig;
  rig.WriteDataFiles();
  rig.PrepareDrive();
  GreenwichAt30South(rig);
  rig.fake.terminal.Pause(2500);  // two and a half seconds of waiting
  rig.fake.terminal.Type("q");
  shell::MainMenuLoop(rig.sys, rig.session);
  // As drawn at the last whole second of the clock, 2 s in; the sidereal lines run a
  // little faster and are taken along at the same moment.
  EXPECT_EQ(rig.Rows(4, 6, 58, 78), (std::vector<std::string>{"22-12-2026  Day# 356", "  MT =  21h 30m  2s",
                                                               "  ST =   3h 35m 49s"}));
  EXPECT_EQ(rig.Rows(22, 23, 58, 78), (std::vector<std::string>{" RA  =    3h 35m 49s", " DEC = -  8° 31' 19\""}));
  // Woken once a second: at 1 s, at 2 s, and by the key at 2.5 s.
  EXPECT_EQ(rig.fake.terminal.blocked_waits, 3);
  EXPECT_EQ(rig.Text(2, 3, 53), "    Main Menu");
  // The user saw it: the terminal was handed the same screen.
  std::string presented;
  for (int c = 58; c <= 78; ++c) presented += platform::Cp437ToUtf8(rig.fake.terminal.presented.at(c, 5).ch);
  EXPECT_EQ(presented, "  MT =  21h 30m  2s  ");
}

// Seven minutes at the menu: the sidereal lines run 0.27 % faster than the clock, so at
// least once two of their seconds come within one of the clock's; every line still moves
// on by exactly one second at each change.
TEST(MainMenu, EveryPanelLineShowsEverySecond) {
  Rig rig;
  rig.WriteDataFiles();
  rig.PrepareDrive();
  GreenwichAt30South(rig);
  auto& term = rig.fake.terminal;
  term.idle_poll_limit = 1'000'000;
  term.Pause(420'000);
  term.Type("q");
  auto seconds = [&](int row) {
    const std::string t = rig.Text(row, 66, 78);  // "3h 35m 47s" and the like
    int h = 0, m = 0, sec = 0;
    std::sscanf(t.c_str(), "%dh %dm %ds", &h, &m, &sec);
    return h * 3600 + m * 60 + sec;
  };
  std::vector<int> shown[3];
  const int rows[3] = {5, 6, 22};  // MT, ST, RA
  term.on_key_test = [&] {
    for (int k = 0; k < 3; ++k)
      if (shown[k].empty() || shown[k].back() != seconds(rows[k])) shown[k].push_back(seconds(rows[k]));
  };
  shell::MainMenuLoop(rig.sys, rig.session);
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(rows[k]);
    ASSERT_GT(shown[k].size(), 400u);
    for (std::size_t i = 1; i < shown[k].size(); ++i) ASSERT_EQ(shown[k][i] - shown[k][i - 1], 1) << i;
  }
  EXPECT_GT(shown[1].size(), shown[0].size()) << "the sidereal time gained a second on the clock";
  EXPECT_LT(term.blocked_waits, 430) << "about one wake a second";
}

TEST(StatusScreen, AltAzLinesNeverRunPastThePanel) {
  struct Case {
    double alt, az;
    const char* alt_line;
    const char* az_line;
  } cases[] = {
      {-90, 359.994, "Altitude =   -90.00°", "Azimuth  =   359.99°"},
      {99999.99, -99999.99, "Altitude = 99999.99°", "Azimuth  =    80.01°"},  // shown within one turn
      {-1e30, 720, "Altitude = ********°", "Azimuth  =     0.00°"},
  };
  for (const auto& c : cases) {
    Rig rig;
    rig.sys.mount.alt.position = c.alt;
    rig.sys.mount.az.position = c.az;
    screen::RedrawScreen(rig.sys);
    // Two blanks, then the panel's frame, untouched.
    EXPECT_EQ(rig.Text(19, 58, 80), std::string(c.alt_line) + "  │") << c.alt;
    EXPECT_EQ(rig.Text(20, 58, 80), std::string(c.az_line) + "  │") << c.az;
    EXPECT_EQ(rig.Text(21, 58, 78), "") << "nothing wrapped onto the next line";
  }
}

}  // namespace
}  // namespace altaz
