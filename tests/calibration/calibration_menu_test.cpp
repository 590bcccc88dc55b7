// The Mount Calibration menu's items open their screens, in either case for A to C, and
// what they set stays in force for the save question.
#include <gtest/gtest.h>

#include "shell/main_menu.h"
#include "support/harness.h"

namespace altaz {
namespace {

using testing::KeysExhausted;
using testing::Rig;

TEST(CalibrationMenu, EveryItemOpensItsScreen) {
  struct Case {
    const char* key;
    const char* title;
  } cases[] = {
      {"1", "Define some basic setup options"},
      {"4", "Running the Altitude motor"},
      {"5", "Running the Azimuth motor"},
      {"6", "Define Altitude axis direction"},
      {"7", "Define Azimuth axis direction"},
      {"8", "Optimise the Altitude motor ramp Parameters"},
      {"9", "Optimise the Azimuth motor ramp Parameters"},
      {"A", "Determine the Altitude motor step angle"},
      {"a", "Determine the Altitude motor step angle"},
      {"B", "Determine the Azimuth motor step angle"},
      {"b", "Determine the Azimuth motor step angle"},
      {"C", "Measure the Track speed parameters"},
      {"c", "Measure the Track speed parameters"},
  };
  for (const auto& c : cases) {
    Rig rig;
    rig.StartUp();
    rig.fake.terminal.Type(std::string("M") + c.key);
    EXPECT_THROW(shell::MainMenuLoop(rig.sys, rig.session), KeysExhausted) << c.key;
    EXPECT_EQ(rig.Text(1, 1, 80), c.title) << c.key;
  }
}

TEST(CalibrationMenu, ValuesSetByAnItemAreSavedOnY) {
  Rig rig;
  rig.StartUp();
  // Item 1 with the low limit 12.5 and 9 steps per key, then the direction of the
  // altitude motor reversed once; Esc and Y save.
  rig.fake.terminal.Type("M1N12.5\rNN9\r6 ");
  rig.fake.terminal.Pause(3);
  rig.fake.terminal.Type(" ");
  rig.fake.terminal.Pause(3);
  rig.fake.terminal.Type("\r\x1bY");
  EXPECT_THROW(shell::MainMenuLoop(rig.sys, rig.session), KeysExhausted);
  EXPECT_EQ(rig.Text(2, 3, 53), "    Main Menu");
  const std::string want =
      "Greenwich\r\n0\r\n0.000000\r\n51.477800\r\n0\r\n0\r\n0\r\n12.5000\r\n"
      " 1.0000000000E-02\r\n 1.0000000000E-02\r\n10\r\n12\r\n30\r\n40\r\n-1\r\n1\r\n20\r\n20\r\n4\r\n4\r\n"
      " 5.0000000000E-01\r\n 4.0000000000E-01\r\n 8.0000000000E-01\r\n9\r\n";
  EXPECT_EQ(rig.fake.dir.Read("SETUP.DAT"), want);
}

}  // namespace
}  // namespace altaz
