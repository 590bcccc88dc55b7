// Tracking from element sets on the simulated mount with the fake clock, over the sample
// site (Canberra): the dialogue from the file to the pass, the motors against the orbit
// model at every pass of the run, the pass list's refusals, the SAT file of a pass.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "astro/refraction.h"
#include "astro/sky_clock.h"
#include "drive/port_output.h"
#include "orbit/element_set.h"
#include "orbit/pass_search.h"
#include "satellite/element_tracking.h"
#include "satellite/sat_file.h"
#include "support/harness.h"
#include "support/peak_memory.h"

namespace altaz {
namespace {

using testing::KeysExhausted;
using testing::Rig;

constexpr double kStep = 0.01;  // degrees per half-step in the test setup
// The test setup at the sample site, zone 10; track delays 20 (5 deg/s) and track speeds
// of 5 deg/s, so the mount keeps up without slewing ahead.
const char* const kCanberraSetup =
    "Canberra\r\n10\r\n149.130000\r\n-35.280900\r\n0\r\n0\r\n0\r\n10.0000\r\n"
    " 1.0000000000E-02\r\n 1.0000000000E-02\r\n10\r\n12\r\n20\r\n20\r\n1\r\n1\r\n20\r\n20\r\n4\r\n4\r\n"
    " 5.0000000000E+00\r\n 5.0000000000E+00\r\n 1.0000000000E+00\r\n5\r\n";
const orbit::SiteLocation kCanberra{-35.2809, 149.13, 0};

// A low orbit whose pass at 14:05 local time climbs to 79 deg and crosses North (its look
// angles from an independent implementation are checked in tests/orbit/site_view_test.cpp).
const char* const kNorthPass[] = {"1 90002U 26001A   26358.25000000  .00000150  00000-0  10000-4 0  9992",
                                  "2 90002  97.6000 300.2500 0012000  45.0000 327.0000 14.80000000 56788"};

struct ElementRig {
  ElementRig(int hour, int minute) {
    rig.WriteDataFiles(kCanberraSetup);
    rig.PrepareDrive();
    drive::Energise(rig.sys);
    rig.sys.mount.motors_off = false;
    auto& clock = rig.sys.platform.clock;
    clock.SetDate(2026, 12, 24);
    clock.SetTime(hour, minute, 0, 0);
    mono0 = clock.MonotonicNanos();
    local0 = hour + minute / 60.0;
    rig.fake.dir.Write("ORBITS.tle", std::string("NORTH PASS\r\n") + kNorthPass[0] + "\r\n" + kNorthPass[1] + "\r\n");
    rig.fake.terminal.idle_poll_limit = 1'000'000;
  }
  // Julian date (UTC) of this moment on the fake clock, to the nanosecond.
  double JdNow() {
    const double hours = local0 + (rig.sys.platform.clock.MonotonicNanos() - mono0) * 1e-9 / 3600;
    return 2461398.5 + (hours - 10) / 24;  // 24 December 2026, zone 10
  }
  bool Run() {
    try {
      satellite::TrackFromElements(rig.sys);
      return true;
    } catch (const KeysExhausted&) {
      return false;
    }
  }
  std::string Row(int row) const { return rig.Text(row, 3, 53); }
  bool Tracking() const { return Row(4) == "Busy tracking NORTH PASS"; }  // the satellite, not a file
  bool Waiting() const { return Row(5).rfind("Satellite predicted to appear here @", 0) == 0; }
  double MotorAlt() const { return 30 + rig.fake.mount.high().position * kStep; }
  double MotorAz() const { return 180 + rig.fake.mount.low().position * kStep; }

  Rig rig;
  std::int64_t mono0 = 0;
  double local0 = 0;
};

// A pass tracked from the pass list in auto-tracking mode, the motors compared at every
// pass of the run (its one key test) with the model at that moment on the fake clock.
struct Followed {
  int passes = 0;
  int fast_passes = 0;     // passes on a stretch faster than 2 deg/s in azimuth
  int north_crossings = 0;
  double worst_alt = 0, worst_az = 0;  // degrees
  double widest_from_geometric = 0;    // degrees between the altitude motor and the model's
  bool waited_ahead = false;
};

// stop_when, once true, ends the run with Q (the rest of the pass is not needed).
Followed FollowPass(ElementRig& r, const char* const set[2],
                    const std::function<bool(const Followed&)>& stop_when = nullptr) {
  const auto read = orbit::ParseElementSet(set[0], set[1]);
  EXPECT_TRUE(read.set);
  orbit::Orbit model(read.set->mean);
  r.rig.fake.dir.Write("ORBITS.tle", std::string("NORTH PASS\r\n") + set[0] + "\r\n" + set[1] + "\r\n");
  r.rig.fake.terminal.Type("1\r1\r1\rT");  // the file, the satellite, the pass, track it
  Followed f;
  bool typed = false, stopped = false;
  double last_az = -1, previous_jd = 0, previous_az = 0;
  r.rig.fake.terminal.on_key_test = [&] {
    if (!typed && r.Waiting()) {
      r.rig.fake.terminal.Type("A");  // auto-tracking: starts at the predicted time
      typed = true;
    }
    if (r.Row(4) == "Satellite exceeded your mount speed capabilities.") f.waited_ahead = true;
    if (!r.Tracking()) return;
    const double jd = r.JdNow();
    const auto seen = orbit::SatelliteSeen(model, kCanberra, jd);
    ASSERT_EQ(seen.error, orbit::OrbitError::kNone);
    if (seen.look.altitude_deg < 10.05) return;  // the run ends at the low limit
    ++f.passes;
    const auto& air = r.rig.sys.refraction;
    const double want_alt =
        air.on ? astro::RefractedAltitude(seen.look.altitude_deg, air.pressure_hpa, air.temperature_c)
               : seen.look.altitude_deg;
    f.worst_alt = std::max(f.worst_alt, std::fabs(r.MotorAlt() - want_alt));
    f.widest_from_geometric = std::max(f.widest_from_geometric, std::fabs(r.MotorAlt() - seen.look.altitude_deg));
    f.worst_az = std::max(f.worst_az, std::fabs(std::remainder(r.MotorAz() - seen.look.azimuth_deg, 360.0)));
    if (previous_jd > 0 && jd - previous_jd > 0.5 / 86400) {
      const double rate =
          std::fabs(std::remainder(seen.look.azimuth_deg - previous_az, 360.0)) / ((jd - previous_jd) * 86400);
      if (rate > 2.0) ++f.fast_passes;
      previous_jd = 0;
    }
    if (previous_jd == 0) previous_jd = jd, previous_az = seen.look.azimuth_deg;
    if (last_az >= 0 && std::fabs(seen.look.azimuth_deg - last_az) > 180) ++f.north_crossings;
    last_az = seen.look.azimuth_deg;
    if (!stopped && stop_when && stop_when(f)) {
      r.rig.fake.terminal.Type("Q");
      stopped = true;
    }
  };
  EXPECT_FALSE(r.Run()) << "back at the satellite list, waiting for a key";
  EXPECT_EQ(r.Row(4), "Satellites of ORBITS.tle");
  EXPECT_EQ(r.Row(6), "The tracking run on NORTH PASS has ended.") << "the list says what happened";
  EXPECT_EQ(r.Row(2), "Satellites from Orbital Elements.") << "the run's own title is gone";
  EXPECT_EQ(r.rig.fake.mount.high().lost_steps + r.rig.fake.mount.low().lost_steps, 0);
  return f;
}

TEST(ElementTracking, PassThroughNorthFollowedWithinAStepOfTheModel) {
  ElementRig r(14, 0);
  const Followed f = FollowPass(r, kNorthPass);
  EXPECT_GT(f.passes, 5000);
  EXPECT_GT(f.fast_passes, 10) << "a stretch above 2 deg/s in azimuth";
  EXPECT_EQ(f.north_crossings, 1);
  EXPECT_FALSE(f.waited_ahead);
  EXPECT_LE(f.worst_alt, kStep) << "altitude, deg";
  EXPECT_LE(f.worst_az, kStep) << "azimuth, deg";
  std::printf("orbit run: %d passes, worst altitude %.4f deg, worst azimuth %.4f deg\n", f.passes, f.worst_alt,
              f.worst_az);
}

TEST(ElementTracking, WithRefractionOnThePassIsFollowedAtItsRefractedAltitude) {
  ElementRig r(14, 0);
  r.rig.sys.refraction = {true, 1010, 10};
  const Followed f = FollowPass(r, kNorthPass, [](const Followed& f) { return f.passes >= 300; });
  EXPECT_GE(f.passes, 300);
  EXPECT_LE(f.worst_alt, kStep) << "altitude, deg";
  EXPECT_LE(f.worst_az, kStep) << "azimuth, deg";
  EXPECT_GT(f.widest_from_geometric, 0.05) << "5' and more low down";
}

// Rises at 23:59:42 on the site's clock and sets at 00:06:13.
TEST(ElementTracking, PassThroughMidnightFollowed) {
  const char* const midnight[] = {"1 90001U 26001A   26358.50000000  .00012000  00000-0  21000-3 0  9997",
                                  "2 90001  51.6400 120.5000 0006000  90.0000 110.0000 15.50000000 12344"};
  ElementRig r(23, 50);
  int after_midnight = 0;
  const Followed f = FollowPass(r, midnight, [&](const Followed&) {
    if (r.rig.sys.clock.day == 25) ++after_midnight;
    return after_midnight > 30000;  // some 20 s past midnight
  });
  EXPECT_GT(after_midnight, 30000);
  EXPECT_LE(f.worst_alt, kStep) << "altitude, deg";
  EXPECT_LE(f.worst_az, kStep) << "azimuth, deg";
  EXPECT_EQ(r.rig.sys.clock.day, 25) << "tracked past midnight";
}

// A mount slower than the satellite near the zenith: the run slews ahead and waits, as
// for a prediction file, and takes up the pass again.
TEST(ElementTracking, TooFastForTheMountSlewsAhead) {
  ElementRig r(14, 0);
  r.rig.sys.drive.az.rate = 1.0;  // deg/s the mount can track in azimuth
  int resumed = 0;
  const Followed f = FollowPass(r, kNorthPass, [&](const Followed& so_far) {
    if (so_far.waited_ahead) ++resumed;
    return resumed > 1000;
  });
  EXPECT_TRUE(f.waited_ahead);
  EXPECT_GT(resumed, 1000) << "tracking taken up again after the wait";
}

// The pass list: rise, highest point, set and azimuths as an independent event search
// (python3-skyfield) gives them: rise 04:05:28 UTC (14:05:28 at the site),
// highest 79.09 deg, azimuths 165.7 and 351.2.
TEST(ElementTracking, PassListShowsTheComingPasses) {
  ElementRig r(14, 0);
  r.rig.fake.terminal.Type("1\r1\r");
  EXPECT_FALSE(r.Run());
  EXPECT_EQ(r.Row(4), "Passes of NORTH PASS in the next 24 hours") << r.rig.Screen();
  EXPECT_EQ(r.Row(6), " No Rise      Highest   Alt Set      Az up Az dn");
  const std::string row = r.Row(7);
  EXPECT_EQ(row.substr(0, 11), "  1 14:05:2") << row;  // 14:05:28 less than a second either way
  EXPECT_EQ(row.substr(22, 5), " 79.1") << row;
  EXPECT_EQ(row.substr(37), "  166   351") << row;
}

TEST(ElementTracking, WrittenSatFileReadsBackAsThePass) {
  ElementRig r(14, 0);
  r.rig.fake.terminal.Type("1\r1\r1\rW ");
  EXPECT_FALSE(r.Run());
  const std::string text = r.rig.fake.dir.Read("SAT90002.TXT");
  ASSERT_FALSE(text.empty()) << r.rig.Screen();
  EXPECT_EQ(text.substr(0, 25), "24-12-2026   NORTH PASS\r\n");
  std::vector<std::string> lines;
  for (std::size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
    lines.push_back(text.substr(at, end - at));
  // As the SAT listing shows it: the name from column 14, the date from columns 1 to 12.
  EXPECT_EQ(satellite::SatListingText(lines), "NORTH PASS  24-12-2026   14h05");
  ASSERT_GE(lines.size(), 6u);
  EXPECT_LE(lines.size(), 101u);
  const auto read = orbit::ParseElementSet(kNorthPass[0], kNorthPass[1]);
  orbit::Orbit model(read.set->mean);
  int previous = -1;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const auto p = satellite::ParseSatLine(lines[i]);
    ASSERT_TRUE(p) << lines[i];
    const int seconds = static_cast<int>(p->hours * 3600 + p->minutes * 60 + p->seconds);
    if (previous >= 0) {
      EXPECT_GE(seconds - previous, 5);
      EXPECT_LE(seconds - previous, 10);
    }
    previous = seconds;
    const auto seen = orbit::SatelliteSeen(model, kCanberra, 2461398.5 + (seconds / 3600.0 - 10) / 24);
    EXPECT_NEAR(p->alt, seen.look.altitude_deg, 0.001) << lines[i];
    EXPECT_NEAR(std::remainder(p->az - seen.look.azimuth_deg, 360.0), 0, 0.001) << lines[i];
    EXPECT_GE(p->alt, 10.0);
  }
}

// W asks before it replaces a SAT file of the same number (in any case of its name), and
// says where the file went; the satellite list then says what became of it.
TEST(ElementTracking, WritingASatFileAsksBeforeReplacingOne) {
  struct Case {
    const char* there;  // a file already in the folder, nullptr for none
    const char* answer;
    bool written;
  } const cases[] = {{nullptr, "", true}, {"SAT90002.TXT", "n", false}, {"sat90002.txt", "Y", true},
                     {"SAT90002.TXT", "\r", false}};
  for (const auto& c : cases) {
    ElementRig r(14, 0);
    const std::string name = c.there ? c.there : "SAT90002.TXT";
    if (c.there) r.rig.fake.dir.Write(name, "another predictor's pass\r\n");
    r.rig.fake.terminal.Type(std::string("1\r1\r1\rW") + c.answer);
    EXPECT_FALSE(r.Run());
    const std::string screen = r.rig.Screen();
    if (c.there) {
      EXPECT_NE(screen.find(name + " is already here: replace it <N> ?"), std::string::npos) << screen;
    }
    const std::string text = r.rig.fake.dir.Read(name);
    EXPECT_EQ(text.rfind("24-12-2026   NORTH PASS", 0) == 0, c.written) << name << ": " << text;
    EXPECT_FALSE(std::filesystem::exists(r.rig.fake.dir.path() / "SAT90002.TXT") && name != "SAT90002.TXT")
        << "replaced under its own name";
    if (c.written) {
      EXPECT_NE(screen.find("Written " + name), std::string::npos) << screen;
      EXPECT_NE(screen.find(std::filesystem::absolute(r.rig.fake.dir.path()).filename().string()), std::string::npos)
          << "the folder is named\n" << screen;
    } else {
      EXPECT_NE(screen.find("Not written: " + name + " is kept as it was."), std::string::npos) << screen;
    }
  }
}

// The element-set screens: the file table under its headings, a folder without element
// sets told where they come from, passes of the next day under their date, and long
// messages broken between words.
TEST(ElementTracking, ScreensFitTheirWordsAndColumns) {
  {
    ElementRig r(14, 0);
    EXPECT_FALSE(r.Run());
    EXPECT_EQ(r.Row(6), " No   Filename    Sets");
    EXPECT_EQ(r.Row(8), "  1  ORBITS.tle     1");
  }
  {
    ElementRig r(14, 0);
    std::filesystem::remove(r.rig.fake.dir.path() / "ORBITS.tle");
    r.rig.fake.terminal.Type(" ");
    EXPECT_TRUE(r.Run()) << "any key returns";
    std::string flowing;  // the work area's rows as one text
    for (int row = 4; row <= 23; ++row) flowing += r.Row(row) + " ";
    EXPECT_NE(flowing.find("No *.TLE file in "), std::string::npos) << r.rig.Screen();
    EXPECT_NE(flowing.find("a text file of two- or three-line sets"), std::string::npos) << r.rig.Screen();
  }
  {
    ElementRig r(23, 0);  // the 14:05 pass is tomorrow's
    r.rig.fake.terminal.Type("1\r1\r");
    EXPECT_FALSE(r.Run());
    EXPECT_EQ(r.Row(7), "    On 25-12-2026:") << r.rig.Screen();
    EXPECT_EQ(r.Row(8).substr(0, 4), "  1 ") << r.rig.Screen();
  }
  {
    ElementRig r(14, 0);
    r.rig.fake.dir.Write("ORBITS.tle", std::string("X\r\n1 90002U 26001A   26338.25000000  .00000150  00000-0  10000-4 0  9990\r\n"
                                       "2 90002  97.6000 300.2500 0012000  45.0000 327.0000 14.80000000 56788\r\n"
                                       "1 90003U 26001A   26338.25000000  .0000015\r\n"));
    r.rig.fake.terminal.Type("1\r");
    EXPECT_FALSE(r.Run());
    // Every row of the work area ends in a whole word: none breaks inside one.
    for (int row = 4; row <= 23; ++row) {
      const std::string text = r.Row(row), next = r.Row(row + 1);
      if (text.size() == 51 && !next.empty()) {
        EXPECT_TRUE(text.back() == ' ' || next.front() == ' ') << "row " << row << " is cut:\n" << r.rig.Screen();
      }
    }
    EXPECT_EQ(r.Row(6), "Line 4 skipped: line 1 of a set without its line 2.") << r.rig.Screen();
    r.rig.fake.terminal.Type("1\r1\r");
    EXPECT_FALSE(r.Run());
    EXPECT_NE(r.rig.Screen().find("positions may be off."), std::string::npos) << r.rig.Screen();
  }
}

// What the pass list tells instead of passes: elements far from the clock, a satellite
// that never rises above the limit, a set whose orbit the model gives up on.
TEST(ElementTracking, PassListRefusalsAreClearLines) {
  struct Case {
    const char* what;
    const char* line1;
    const char* line2;
    const char* screen_has;
  } const cases[] = {
      {"epoch two years away", "1 90002U 26001A   24358.25000000  .00000150  00000-0  10000-4 0  9990",
       "2 90002  97.6000 300.2500 0012000  45.0000 327.0000 14.80000000 56788", "no passes worked out"},
      {"geostationary over the other side", "1 90004U 26001A   26356.00000000 -.00000100  00000-0  00000+0 0  9995",
       "2 90004   0.0500  80.0000 0002000 200.0000 100.0000  1.00270000  3332", "No pass above 10.00"},
      {"elements 20 days old", "1 90002U 26001A   26338.25000000  .00000150  00000-0  10000-4 0  9990",
       "2 90002  97.6000 300.2500 0012000  45.0000 327.0000 14.80000000 56788", "Warning: elements 20 days"},
      {"decays within the day", "1 90009U 26001A   26358.00000000  .05000000  00000-0  10000-1 0  9998",
       "2 90009  51.6400 120.5000 0010000  90.0000 270.0000 16.20000000 12342", "Orbit model stops at"},
  };
  for (const auto& c : cases) {
    ElementRig r(14, 0);
    r.rig.fake.dir.Write("ORBITS.tle", std::string("X\r\n") + c.line1 + "\r\n" + c.line2 + "\r\n");
    r.rig.fake.terminal.Type("1\r1\r");
    EXPECT_FALSE(r.Run());
    EXPECT_NE(r.rig.Screen().find(c.screen_has), std::string::npos) << c.what << "\n" << r.rig.Screen();
  }
}

// The site's height: HEIGHT.DAT in metres, 0 without it, a line that is no height told.
TEST(ElementTracking, SiteHeightFromItsOwnFile) {
  struct Case {
    const char* file;  // nullptr: no HEIGHT.DAT
    double want_m;
    bool problem;
  } const cases[] = {
      {nullptr, 0, false}, {"600\r\n", 600, false}, {"  -12.5  \r\n", -12.5, false},
      {"tall\r\n", 0, true}, {"99999\r\n", 0, true}, {"", 0, true},
  };
  for (const auto& c : cases) {
    ElementRig r(14, 0);
    if (c.file != nullptr) r.rig.fake.dir.Write("height.dat", c.file);
    std::string problem;
    const auto site = satellite::ObserverSite(r.rig.sys, problem);
    EXPECT_EQ(site.height_m, c.want_m) << (c.file ? c.file : "none");
    EXPECT_EQ(!problem.empty(), c.problem) << problem;
    EXPECT_EQ(site.latitude_deg, -35.2809);
    EXPECT_EQ(site.longitude_deg, 149.13);
  }
  // A FIFO at the name is told and not waited on.
  ElementRig r(14, 0);
  ASSERT_EQ(::mkfifo((r.rig.fake.dir.path() / "HEIGHT.DAT").c_str(), 0644), 0);
  std::string problem;
  EXPECT_EQ(satellite::ObserverSite(r.rig.sys, problem).height_m, 0);
  EXPECT_EQ(problem, "HEIGHT.DAT cannot be read: not a regular file; height 0 m used.");
}

// Files of junk as large as a file may be: reading one takes less than three times its
// size at its peak, whatever the junk, and what is kept of its skips stays small.
TEST(ElementTracking, AFileOfJunkAsLargeAsAcceptedTakesUnderThreeTimesItsSize) {
  const std::size_t size = platform::kMaxTextFileBytes;
  for (const char* junk : {"1 \r\n", "x\r\n", "2 \n"}) {
    ElementRig r(14, 0);
    {
      std::string text;
      text.reserve(size);
      while (text.size() + std::strlen(junk) <= size) text += junk;
      text.resize(size, ' ');
      r.rig.fake.dir.Write("JUNK.TLE", text);
    }
    // The peak from here on.
    const long before = testing::ResetPeak();
    ASSERT_GT(before, 0);
    ASSERT_LE(testing::PeakBytes(), before + (1 << 20)) << "the peak could not be reset";
    std::string reason;
    const auto file = satellite::ReadTleFile(r.rig.sys, "JUNK.TLE", reason);
    const long peak = testing::PeakBytes() - before;
    ASSERT_TRUE(file) << reason;
    EXPECT_TRUE(file->sets.empty());
    EXPECT_EQ(file->skipped.size(), static_cast<std::size_t>(satellite::kTleSkipsKept));
    EXPECT_GT(file->more_skipped, 1'000'000) << junk;
    EXPECT_LT(peak, 3 * static_cast<long>(size)) << junk << ": " << peak / (1 << 20) << " MB at the peak";
  }
}

TEST(ElementTracking, SkippedSetsListedWithTheSatellites) {
  ElementRig r(14, 0);
  std::string bad = kNorthPass[1];
  bad[68] = '0';
  r.rig.fake.dir.Write("ORBITS.tle", std::string("GOOD\r\n") + kNorthPass[0] + "\r\n" + kNorthPass[1] + "\r\nBAD\r\n" +
                                         kNorthPass[0] + "\r\n" + bad + "\r\n");
  r.rig.fake.terminal.Type("1\r");
  EXPECT_FALSE(r.Run());
  EXPECT_EQ(r.Row(6), "Line 6 skipped: checksum 0, expected 8.") << r.rig.Screen();
  EXPECT_NE(r.rig.Screen().find("GOOD"), std::string::npos);
}

}  // namespace
}  // namespace altaz
