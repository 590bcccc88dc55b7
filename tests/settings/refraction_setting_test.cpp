// The refraction setting: REFRACT.DAT read at start-up (off without it, off with a note for
// a file that says something else), the screen that sets it, and the file it writes, with
// SETUP.DAT left as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/setup_files.h"
#include "core/site_files.h"
#include "settings/refraction_setting.h"
#include "support/harness.h"

namespace altaz {
namespace {

using testing::Rig;

TEST(RefractionFile, ReadAtStartUpAndOffUnlessItSaysOn) {
  struct Case {
    const char* file;  // nullptr: no file
    bool on;
    double pressure, temperature;
    bool note;
  } const cases[] = {
      {nullptr, false, 1010, 10, false},
      {"1\r\n950\r\n-5.5\r\n", true, 950, -5.5, false},
      {"0\n1000\n20\n", false, 1000, 20, false},
      {"  1  \r 1013.2 \r 0 \r", true, 1013.2, 0, false},
      {"2\r\n1010\r\n10\r\n", false, 1010, 10, true},     // neither 0 nor 1
      {"1\r\n1200\r\n10\r\n", false, 1010, 10, true},     // no air is that dense
      {"1\r\n1010\r\n", false, 1010, 10, true},           // no temperature
      {"yes\r\n1010\r\n10\r\n", false, 1010, 10, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file ? c.file : "no file");
    Rig rig;
    if (c.file) rig.fake.dir.Write("refract.dat", c.file);
    core::LoadRefraction(rig.sys);
    EXPECT_EQ(rig.sys.refraction.on, c.on);
    EXPECT_EQ(rig.sys.refraction.pressure_hpa, c.pressure);
    EXPECT_EQ(rig.sys.refraction.temperature_c, c.temperature);
    EXPECT_EQ(rig.sys.startup_notes.size(), c.note ? 1u : 0u);
    if (c.note) {
      EXPECT_EQ(rig.sys.startup_notes[0].rfind("REFRACT.DAT: ", 0), 0u) << rig.sys.startup_notes[0];
    }
  }
}

TEST(SetRefraction, AsksOnOffPressureAndTemperatureAndWritesItsOwnFile) {
  Rig rig;
  rig.WriteDataFiles();
  const std::string setup = rig.fake.dir.Read("SETUP.DAT");
  // A pressure off the scale is asked again with the range; Enter keeps the temperature.
  rig.fake.terminal.Type("y" "2000\r" "975\r" "\r");
  settings::SetRefraction(rig.sys);
  std::vector<std::string> want = {
      "Correct for refraction (Y/N) <N> Y",
      "Pressure in hPa <1010> : 2000",
      "Please enter a number from 500 to 1100.",
      "Pressure in hPa <1010> : 975",
      "Temperature in °C <10> :",
  };
  EXPECT_EQ(rig.Rows(9, 13, 3, 53), want) << rig.Screen();
  EXPECT_EQ(rig.Text(2, 3, 53), "Refraction");
  EXPECT_TRUE(rig.sys.refraction.on);
  EXPECT_EQ(rig.sys.refraction.pressure_hpa, 975);
  EXPECT_EQ(rig.sys.refraction.temperature_c, 10);
  EXPECT_EQ(rig.fake.dir.Read("REFRACT.DAT"), "1\r\n975.0\r\n10.0\r\n");
  EXPECT_EQ(rig.fake.dir.Read("SETUP.DAT"), setup) << "SETUP.DAT keeps its 24 lines";
  // Read back as the next start-up reads it.
  rig.sys.refraction = {};
  core::LoadRefraction(rig.sys);
  EXPECT_TRUE(rig.sys.refraction.on);
  EXPECT_EQ(rig.sys.refraction.pressure_hpa, 975);

  // N switches it off and asks nothing more; Esc changes nothing and writes nothing.
  rig.fake.terminal.Type("n");
  settings::SetRefraction(rig.sys);
  EXPECT_FALSE(rig.sys.refraction.on);
  EXPECT_EQ(rig.fake.dir.Read("REFRACT.DAT"), "0\r\n975.0\r\n10.0\r\n");
  Rig fresh;
  fresh.fake.terminal.Type("\x1b");
  settings::SetRefraction(fresh.sys);
  EXPECT_FALSE(fresh.fake.dir.Exists("REFRACT.DAT"));
  EXPECT_EQ(fresh.sys.key, 27) << "the Esc ends the Settings menu too";
}

}  // namespace
}  // namespace altaz
