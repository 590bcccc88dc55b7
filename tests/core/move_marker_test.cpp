// The move marker beside POSITION.DAT: written before the first step after a save, once
// per move, removed whenever the position is saved, and told at start-up.
#include <gtest/gtest.h>

#include "core/setup_files.h"
#include "drive/port_output.h"
#include "drive/slew.h"
#include "platform/terminal.h"
#include "shell/main_menu.h"
#include "support/harness.h"

namespace altaz {
namespace {

using testing::KeysExhausted;
using testing::Rig;
namespace key = platform::key;

// Passes writes on to the simulated mount, noting at each one whether the marker is on
// disk, so a test sees the order of the marker write and the port write.
class MarkerWatchingPort : public platform::PortBus {
 public:
  MarkerWatchingPort(platform::PortBus& inner, const testing::TempDir& dir) : inner_(inner), dir_(dir) {}
  void WriteData(int address, std::uint8_t value) override {
    marker_at_write.push_back(dir_.Exists(core::kMoveMarkerFile));
    inner_.WriteData(address, value);
  }
  std::uint8_t ReadData(int address) override { return inner_.ReadData(address); }
  std::uint8_t ReadControl(int address) override { return inner_.ReadControl(address); }
  void WriteControl(int address, std::uint8_t value) override { inner_.WriteControl(address, value); }
  std::vector<bool> marker_at_write;

 private:
  platform::PortBus& inner_;
  const testing::TempDir& dir_;
};

struct MarkerRig {
  MarkerRig() {
    testing::WriteDataFiles(fake.dir);
    testing::PrepareDrive(sys);
    drive::Energise(sys);
    sys.mount.motors_off = false;
    port.marker_at_write.clear();
  }
  bool Marked() const { return fake.dir.Exists(core::kMoveMarkerFile); }
  testing::FakePlatform fake;
  MarkerWatchingPort port{fake.mount, fake.dir};
  platform::Platform platform{fake.terminal, fake.clock, fake.tone, port, fake.files};
  System sys{platform};
};

TEST(MoveMarker, WrittenBeforeTheFirstStepsPortWriteAndOnlyOncePerMove) {
  MarkerRig r;
  EXPECT_FALSE(r.Marked()) << "energising the windings is no move";
  drive::StepAltitude(r.sys);
  ASSERT_EQ(r.port.marker_at_write.size(), 1u);
  EXPECT_TRUE(r.port.marker_at_write[0]) << "the step reached the port before the marker was on disk";
  // Taken away behind the program's back: a long run does not write it again per step.
  std::filesystem::remove(r.fake.dir.path() / core::kMoveMarkerFile);
  for (int i = 0; i < 1000; ++i) drive::StepAzimuth(r.sys), drive::StepBoth(r.sys);
  EXPECT_FALSE(r.Marked());
  EXPECT_EQ(r.fake.dir.Read("POSITION.DAT"), testing::kTestPosition) << "the saved position stays as it was";
}

TEST(MoveMarker, RemovedWheneverThePositionIsSavedAndWrittenAgainByTheNextMove) {
  MarkerRig r;
  drive::StepAltitude(r.sys);
  core::SavePosition(r.sys);
  EXPECT_FALSE(r.Marked());
  drive::StepAzimuth(r.sys);
  EXPECT_TRUE(r.Marked());
  // Back where it was saved: nothing to write, but the file is exact again.
  r.sys.mount.az_dir = -r.sys.mount.az_dir;
  drive::StepAzimuth(r.sys);
  r.sys.mount.az = r.sys.saved_az;
  core::SavePositionIfMoved(r.sys);
  EXPECT_FALSE(r.Marked());
}

TEST(MoveMarker, ASlewIsMarkedFromItsFirstStepAndClearedAtItsEnd) {
  MarkerRig r;
  r.sys.mount.target_alt = r.sys.mount.alt + 0.5;
  r.sys.mount.target_az = r.sys.mount.az - 0.3;
  drive::SlewMount(r.sys);
  ASSERT_GT(r.port.marker_at_write.size(), 50u);
  for (std::size_t i = 0; i < r.port.marker_at_write.size(); ++i)
    ASSERT_TRUE(r.port.marker_at_write[i]) << "step " << i << " was made without the marker";
  EXPECT_FALSE(r.Marked()) << "the slew ended at rest and saved the position";
}

TEST(MoveMarker, NoneWithoutADrivePort) {
  MarkerRig r;
  r.sys.drive.port_address = 0;
  drive::StepAltitude(r.sys);
  EXPECT_FALSE(r.Marked());
}

TEST(MoveMarker, StartUpAfterACrashMidMoveSaysSoInRedAndKeepsTheSavedPosition) {
  Rig rig;
  rig.WriteDataFiles();
  rig.fake.dir.Write(core::kMoveMarkerFile, "x\r\n");
  EXPECT_THROW(shell::StartUp(rig.sys), KeysExhausted);
  EXPECT_EQ(rig.Rows(15, 23, 3, 52), (std::vector<std::string>{
                                           "Azimuth  =   180.00°",
                                           "",
                                           "This position now taken as the starting value",
                                           "and should be re-initialised if different.",
                                           "",
                                           "The program stopped while the mount was moving:",
                                           "re-initialise it (Pointing & Tracking 1 or 2).",
                                           "",
                                           "Press any key for Main Menu.",
                                       }))
      << rig.Screen();
  EXPECT_EQ(rig.Colour(3, 20), core::kRed);
  EXPECT_EQ(rig.Colour(3, 21), core::kRed);
  EXPECT_DOUBLE_EQ(rig.sys.mount.alt, 30.0);
  EXPECT_DOUBLE_EQ(rig.sys.mount.az, 180.0);
  // Leaving at once writes back the saved position, which is then all there is to know.
  Rig after;
  after.WriteDataFiles();
  after.fake.dir.Write(core::kMoveMarkerFile, "x\r\n");
  after.fake.terminal.Type(" q");
  shell::RunProgram(after.sys);
  EXPECT_FALSE(after.fake.dir.Exists(core::kMoveMarkerFile));
}

}  // namespace
}  // namespace altaz
