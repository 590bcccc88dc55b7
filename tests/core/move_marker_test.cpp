// The move marker beside POSITION.DAT: written before the first step after a save, once
// per move, removed whenever the position is saved, and told at start-up.
#include <gtest/gtest.h>

#include "core/setup_files.h"
#include "drive/port_output.h"
#include "drive/slew.h"
#include "platform/terminal.h"
#include "pointing/initialise.h"
#include "screen/screen.h"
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
  drive::Step(r.sys, Axis::Altitude);
  ASSERT_EQ(r.port.marker_at_write.size(), 1u);
  EXPECT_TRUE(r.port.marker_at_write[0]) << "the step reached the port before the marker was on disk";
  // Taken away behind the program's back: a long run does not write it again per step.
  std::filesystem::remove(r.fake.dir.path() / core::kMoveMarkerFile);
  for (int i = 0; i < 1000; ++i) drive::Step(r.sys, Axis::Azimuth), drive::StepBoth(r.sys);
  EXPECT_FALSE(r.Marked());
  EXPECT_EQ(r.fake.dir.Read("POSITION.DAT"), testing::kTestPosition) << "the saved position stays as it was";
}

TEST(MoveMarker, RemovedWheneverThePositionIsSavedAndWrittenAgainByTheNextMove) {
  MarkerRig r;
  drive::Step(r.sys, Axis::Altitude);
  core::SavePosition(r.sys);
  EXPECT_FALSE(r.Marked());
  drive::Step(r.sys, Axis::Azimuth);
  EXPECT_TRUE(r.Marked());
  // Back where it was saved: nothing to write, but the file is exact again.
  r.sys.mount.az.dir = -r.sys.mount.az.dir;
  drive::Step(r.sys, Axis::Azimuth);
  r.sys.mount.az.position = r.sys.position_file.saved_az;
  core::SavePositionIfMoved(r.sys);
  EXPECT_FALSE(r.Marked());
}

TEST(MoveMarker, ASlewIsMarkedFromItsFirstStepAndClearedAtItsEnd) {
  MarkerRig r;
  r.sys.mount.alt.target = r.sys.mount.alt.position + 0.5;
  r.sys.mount.az.target = r.sys.mount.az.position - 0.3;
  drive::SlewMount(r.sys);
  ASSERT_GT(r.port.marker_at_write.size(), 50u);
  for (std::size_t i = 0; i < r.port.marker_at_write.size(); ++i)
    ASSERT_TRUE(r.port.marker_at_write[i]) << "step " << i << " was made without the marker";
  EXPECT_FALSE(r.Marked()) << "the slew ended at rest and saved the position";
}

TEST(MoveMarker, NoneWithoutADrivePort) {
  MarkerRig r;
  r.sys.drive.port_address = 0;
  drive::Step(r.sys, Axis::Altitude);
  EXPECT_FALSE(r.Marked());
}

TEST(MoveMarker, StartUpAfterACrashMidMoveSaysSoInRedAndKeepsTheSavedPosition) {
  Rig rig;
  rig.WriteDataFiles();
  rig.fake.dir.Write(core::kMoveMarkerFile, "x\r\n");
  EXPECT_THROW(shell::StartUp(rig.sys, rig.session), KeysExhausted);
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
  EXPECT_DOUBLE_EQ(rig.sys.mount.alt.position, 30.0);
  EXPECT_DOUBLE_EQ(rig.sys.mount.az.position, 180.0);
}

// What one run leaves in the folder for the next.
struct Folder {
  std::string position = testing::kTestPosition;
  bool marker = true;  // the run before these stopped in the middle of a move
};

struct Start {
  bool warned = false;
  int panel_colour = 0;  // of the Altitude and Azimuth lines at the main menu
};

// One run of the program on what the folder holds: start-up, the main menu with one key
// (an arrow moves the mount), `then` (if any), the quit.
Start RunOnce(Folder& folder, bool arrow, void (*then)(Rig&) = nullptr) {
  Rig rig;
  rig.WriteDataFiles(testing::kTestSetup, folder.position);
  if (folder.marker) rig.fake.dir.Write(core::kMoveMarkerFile, "x\r\n");
  rig.fake.terminal.Type(" ");
  shell::StartUp(rig.sys, rig.session);
  Start seen;
  seen.warned = rig.Screen().find(shell::kStoppedWhileMovingLine1) != std::string::npos;
  if (arrow) rig.fake.terminal.PressExtended(key::kUp);
  EXPECT_THROW(shell::MainMenuLoop(rig.sys, rig.session), KeysExhausted);
  if (then) then(rig);
  seen.panel_colour = rig.Colour(58, 19);
  EXPECT_EQ(rig.Colour(58, 20), seen.panel_colour);
  shell::QuitSequence(rig.sys, rig.session);
  folder.position = rig.fake.dir.Read("POSITION.DAT");
  folder.marker = rig.fake.dir.Exists(core::kMoveMarkerFile);
  return seen;
}

TEST(MoveMarker, EveryStartWarnsAndThePanelIsRedUntilTheMountIsInitialised) {
  Folder folder;
  Start first = RunOnce(folder, true);
  EXPECT_TRUE(first.warned);
  EXPECT_EQ(first.panel_colour, core::kRed);
  EXPECT_NE(folder.position, testing::kTestPosition) << "the step was counted and saved";
  EXPECT_TRUE(folder.marker) << "a save of the counted position does not end the doubt";

  Start second = RunOnce(folder, false);
  EXPECT_TRUE(second.warned);
  EXPECT_EQ(second.panel_colour, core::kRed);

  // Initialising on the circles ends it, at once on the panel.
  Start third = RunOnce(folder, false, [](Rig& rig) {
    rig.fake.terminal.Type(" 45\r90\r");
    pointing::InitialiseFromCircles(rig.sys);
    screen::ShowAltAz(rig.sys);
  });
  EXPECT_TRUE(third.warned);
  EXPECT_EQ(third.panel_colour, core::kCyan);
  EXPECT_FALSE(folder.marker);
  EXPECT_EQ(folder.position.substr(0, 19), " 4.5000000000E+01\r\n");

  Start fourth = RunOnce(folder, true);
  EXPECT_FALSE(fourth.warned);
  EXPECT_EQ(fourth.panel_colour, core::kCyan);
  EXPECT_FALSE(folder.marker) << "a move that ended at rest leaves no marker";
}

}  // namespace
}  // namespace altaz
