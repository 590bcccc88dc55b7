// Start-up, the main menu, the shared arrow and winding keys, and the quit.
#include <gtest/gtest.h>

#include "platform/terminal.h"
#include "shell/main_menu.h"
#include "shell/run_time_error.h"
#include "support/harness.h"

namespace altaz {
namespace {

using testing::KeysExhausted;
using testing::Rig;
namespace key = platform::key;

TEST(StartUp, ShowsTitlePortReportAndLastPosition) {
  Rig rig;
  rig.WriteDataFiles();
  EXPECT_THROW(shell::StartUp(rig.sys), KeysExhausted);
  std::vector<std::string> want = {
      "AltAz Telescope Drive  -  Version 2.00",
      "Stepper mount control through the printer port",
      "~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~",
      // the search report starts on the empty line below the tildes
      "Printer port search result :",
      "",
      " LPT1 -  Port found",
      " LPT2 -  No port found",
      " LPT3 -  No port found",
      "",
      "",
      "Last known position of the mount was :",
      "",
      "Altitude =    30.00°",
      "Azimuth  =   180.00°",
      "",
      "This position now taken as the starting value",
      "and should be re-initialised if different.",
      "",
      "",
      "Press any key for Main Menu.",
      "",
      "",
  };
  EXPECT_EQ(rig.Rows(2, 23, 3, 52), want) << rig.Screen();
  EXPECT_EQ(rig.Text(1, 1, 54), "┌" + [] { std::string s; for (int i = 0; i < 52; ++i) s += "─"; return s; }() + "┐");
  EXPECT_EQ(rig.Colour(3, 2), shell::kLightRed);
  EXPECT_EQ(rig.Colour(3, 22), shell::kCyan);
  EXPECT_EQ(rig.sys.drive.port_address, platform::kLpt1Address);
  EXPECT_EQ(rig.fake.mount.data(), 0x00) << "the chosen port gets the idle byte";
  EXPECT_TRUE(rig.sys.mount.motors_off);
}

}  // namespace
}  // namespace altaz
