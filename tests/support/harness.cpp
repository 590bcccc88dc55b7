/*
 * Lays down the data files a test starts from, brings a System to a ready state on the fake
 * platform and reads its screen back as text. A test has two ways in: WriteDataFiles followed by
 * PrepareDrive, which bypasses the shell, or Rig::StartUp, which writes the files itself and runs
 * the shell's start-up. Rows and Screen both build on Text.
 */
#include "support/harness.h"

#include "platform/cp437.h"

#include "core/alignment_file.h"
#include "core/setup_files.h"
#include "drive/port_output.h"
#include "screen/slew_screen.h"
#include "shell/main_menu.h"

namespace altaz::testing {

const char* const kTestSetup =
    "Greenwich\r\n0\r\n0.000000\r\n51.477800\r\n0\r\n0\r\n0\r\n10.0000\r\n"
    " 1.0000000000E-02\r\n 1.0000000000E-02\r\n10\r\n12\r\n30\r\n40\r\n1\r\n1\r\n20\r\n20\r\n4\r\n4\r\n"
    " 5.0000000000E-01\r\n 4.0000000000E-01\r\n 8.0000000000E-01\r\n5\r\n";

const char* const kTestPosition = " 3.0000000000E+01\r\n 1.8000000000E+02\r\n1\r\n1\r\n";

const char* const kTestPlaces =
    "Greenwich\r\n0\r\n0.000000\r\n51.477800\r\n"
    "Sydney\r\n10\r\n151.209300\r\n-33.868800\r\n";

Rig::Rig() { sys.motion_display = &screen::MotionScreen(); }

void WriteDataFiles(const TempDir& dir, const std::string& setup, const std::string& position) {
  dir.Write("SETUP.DAT", setup);
  dir.Write("POSITION.DAT", position);
  dir.Write("PLACES.DAT", kTestPlaces);
  for (const char* name : {"MULTIPLE.OBJ", "OCLUSTER.OBJ", "GCLUSTER.OBJ", "BRIGHT.OBJ", "NEBULAE.OBJ",
                           "GALAXIES.OBJ", "MISC.OBJ"})
    dir.Write(name, "");
}

void PrepareDrive(System& sys) {
  core::LoadSetup(sys);
  core::LoadPosition(sys);
  core::LoadAlignment(sys);
  drive::BuildPhasePatterns(sys);
  sys.mount.alt.dir = sys.drive.alt.sign;
  sys.mount.az.dir = sys.drive.az.sign;
  sys.drive.port_address = platform::kLpt1Address;
  drive::Deenergise(sys);
}

void Rig::StartUp() {
  WriteDataFiles();
  // The key is queued before the call because the start-up runs to its end on this thread; without
  // it, the wait for a key would end in KeysExhausted.
  fake.terminal.Type(" ");
  shell::StartUp(sys, session);
}

std::string Rig::Text(int row, int left, int right) const {
  std::string s;
  // Both ends are inclusive and columns count from 1. A CP437 character outside ASCII becomes
  // several UTF-8 bytes, so the string can be longer than the columns it covers.
  for (int c = left; c <= right; ++c) s += platform::Cp437ToUtf8(sys.console.grid().at(c, row).ch);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::vector<std::string> Rig::Rows(int first, int last, int left, int right) const {
  std::vector<std::string> rows;
  for (int r = first; r <= last; ++r) rows.push_back(Text(r, left, right));
  return rows;
}

std::string Rig::Screen() const {
  std::string s;
  for (int r = 1; r <= platform::kScreenRows; ++r) s += Text(r, 1, 80) + "\n";
  return s;
}

}  // namespace altaz::testing
