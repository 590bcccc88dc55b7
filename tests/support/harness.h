// A fresh System on the fake platform, with helpers to lay down data files and to read
// the screen as a user sees it.
#pragma once
#include <string>
#include <vector>

#include "core/system.h"
#include "shell/session.h"
#include "support/fake_platform.h"

namespace altaz::testing {

// A SETUP.DAT for tests: plain outputs, no swap, 0.01 degree steps, slew delays 10/12,
// track delays 30/40, ramps of 20 steps with factor 4.
extern const char* const kTestSetup;
// A POSITION.DAT: altitude 30, azimuth 180, phases 1 and 1.
extern const char* const kTestPosition;
extern const char* const kTestPlaces;

// SETUP.DAT, POSITION.DAT, PLACES.DAT and seven empty catalogues in the directory.
void WriteDataFiles(const TempDir& dir, const std::string& setup = kTestSetup,
                    const std::string& position = kTestPosition);
// Loads the setup and position, builds the patterns and points the drive at LPT1 with
// the windings off, as start-up does, without the start-up screen.
void PrepareDrive(System& sys);

struct Rig {
  Rig();
  FakePlatform fake;
  System sys{fake.platform};
  shell::Session session;  // the shell's own state over the run a test makes

  void WriteDataFiles(const std::string& setup = kTestSetup, const std::string& position = kTestPosition) {
    testing::WriteDataFiles(fake.dir, setup, position);
  }
  void PrepareDrive() { testing::PrepareDrive(sys); }
  // The data files, the whole start-up and the key that leaves its screen: the main
  // menu comes next.
  void StartUp();

  std::string Row(int row) const { return sys.console.RowText(row); }
  // Screen rows as text, columns `left`..`right`, trailing blanks removed.
  std::vector<std::string> Rows(int first, int last, int left = 1, int right = 80) const;
  // The text of one row between two columns, trailing blanks removed.
  std::string Text(int row, int left, int right) const;
  // Every row with trailing blanks removed, joined by newlines, for failure messages.
  std::string Screen() const;
  // Foreground colour at a screen cell.
  int Colour(int column, int row) const { return sys.console.AttrAt(column, row) & 0x0F; }
  int Background(int column, int row) const { return sys.console.AttrAt(column, row) >> 4; }
};

}  // namespace altaz::testing
