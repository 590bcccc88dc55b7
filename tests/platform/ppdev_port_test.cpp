// The real printer ports, on a directory of stand-in device files: a missing device is
// no port (and no port at all is told with where it was looked for); one that exists but is no usable port is reported with what
// to do about it; reads of no port give the floating-bus 0xFF.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/ppdev_port.h"
#include "support/fake_platform.h"

namespace altaz::platform {
namespace {

void ExpectNoPortAnswers(PpdevPortBus& bus) {
  for (int address : {kLpt1Address, kLpt2Address, kLpt3Address, 0x3F8}) {
    bus.WriteData(address, 0xAA);
    bus.WriteControl(address, 0x0C);
    EXPECT_EQ(bus.ReadData(address), 0xFF) << std::hex << address;
    EXPECT_EQ(bus.ReadControl(address), 0xFF) << std::hex << address;
  }
}

TEST(PpdevPort, NoDeviceFilesIsNoPortAndSaysWhereItLooked) {
  testing::TempDir dir;
  PpdevPortBus bus(dir.path().string());
  ExpectNoPortAnswers(bus);
  auto problems = bus.Problems();
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].rfind("no printer port exists: looked for " + (dir.path() / "parport0").string() + ", ", 0),
            0u)
      << problems[0];
  EXPECT_NE(problems[0].find((dir.path() / "parport2").string() + " (LPT1..LPT3)"), std::string::npos) << problems[0];
  EXPECT_NE(problems[0].find("modprobe parport_pc ppdev"), std::string::npos) << problems[0];
}

TEST(PpdevPort, AFileThatIsNoParallelPortIsReportedAndNotUsed) {
  testing::TempDir dir;
  dir.Write("parport0", "");
  dir.Write("parport2", "");
  PpdevPortBus bus(dir.path().string());
  ExpectNoPortAnswers(bus);
  auto problems = bus.Problems();
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_EQ(problems[0].rfind("LPT1 (" + (dir.path() / "parport0").string() + ")", 0), 0u) << problems[0];
  EXPECT_EQ(problems[1].rfind("LPT3 (" + (dir.path() / "parport2").string() + ")", 0), 0u) << problems[1];
  EXPECT_NE(problems[0].find("could not be claimed"), std::string::npos) << problems[0];
  EXPECT_NE(problems[0].find("modprobe"), std::string::npos) << problems[0];
}

TEST(PpdevPort, ADeviceWithoutPermissionSaysToJoinTheLpGroup) {
  if (geteuid() == 0) GTEST_SKIP() << "root may open any file";
  testing::TempDir dir;
  dir.Write("parport1", "");
  ASSERT_EQ(chmod((dir.path() / "parport1").c_str(), 0), 0);
  PpdevPortBus bus(dir.path().string());
  ExpectNoPortAnswers(bus);
  auto problems = bus.Problems();
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].rfind("LPT2 ", 0), 0u) << problems[0];
  EXPECT_NE(problems[0].find("could not be opened"), std::string::npos) << problems[0];
  EXPECT_NE(problems[0].find("sudo usermod -aG lp $USER"), std::string::npos) << problems[0];
}

}  // namespace
}  // namespace altaz::platform
