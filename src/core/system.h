// The one context every operation works on: the platform, the console and the records
// that two or more folders share. What one mode alone needs lives in that mode; the
// shell's own state is its Session. Still held here though one mode alone uses them: the
// satellite run's tables, window, time offset and pip sounder, which live from start-up
// (or a file load) to the end.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/records.h"
#include "platform/platform.h"

namespace altaz {

// What the program knows of POSITION.DAT and the move marker beside it.
struct PositionFileState {
  // The position last written to POSITION.DAT, so a mount at rest is saved only once.
  double saved_alt = 0, saved_az = 0;
  int saved_alt_phase = 0, saved_az_phase = 0;
  // The move marker beside POSITION.DAT: written (or found) since the last save.
  bool move_marked = false;
  // The marker was found at start-up: the last run stopped in the middle of a move, so the
  // counted position is doubtful. It stays so (the marker kept, every start warning) until
  // the mount is initialised again.
  bool doubtful = false;
};

struct System {
  explicit System(platform::Platform& p) : platform(p), console(p.terminal, p.clock, p.tone) {}
  System(const System&) = delete;
  System& operator=(const System&) = delete;

  platform::Platform& platform;
  core::Console console;

  MountState mount;
  DriveSetup drive;
  ObservingSite site;
  SkyClock clock;
  SkyPosition sky;
  ObjectPosition object;

  int prediction_count = 0;       // entries of the prediction table in use
  std::string prediction_file_name;  // the prediction or slew-and-wait file loaded last
  std::array<PredictionEntry, kPredictionTableSize + 1> prediction_table{};  // index 1..100
  std::string prediction_title;   // names the pass on the tracking screens, up to 40 characters
  int interp_first = 1;           // the interpolation window: first and last entry
  int interp_last = 5;
  double time_offset = 0;         // hours the satellite runs late (negative: early)
  PredictionContinuity prediction_continuity;

  SawTable saw_table;             // its count is prediction_count

  std::uint8_t key = 0;           // the last key read by any menu or run
  bool pip_sounder = false;
  int pip_last_second = 0;
  int pip_last_minute = 0;

  std::vector<std::string> startup_notes;  // what start-up had to leave out, shown on its screen

  // The POSITION.DAT keeper (core/setup_files.h keeps it up to date).
  PositionFileState position_file;
};

}  // namespace altaz
