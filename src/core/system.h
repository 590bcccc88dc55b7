// The one context every operation works on: the platform, the console and the records
// that two or more folders share. What one mode alone needs lives in that mode; the
// shell's own state is its Session.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/motion_display.h"
#include "core/motion_link.h"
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
  // POSITION.DAT has been written this many times by this run.
  long saves = 0;
};

struct System {
  explicit System(platform::Platform& p) : platform(p), console(p.terminal, p.clock, p.tone) {}
  System(const System&) = delete;
  System& operator=(const System&) = delete;

  platform::Platform& platform;
  core::Console console;

  MountState mount;
  // The motion core's published state and the commands it is given while a move runs.
  core::MotionLink motion;
  // What a move shows while it runs (screen::MotionScreen); nothing when null.
  const core::MotionDisplay* motion_display = nullptr;
  DriveSetup drive;
  ObservingSite site;
  RefractionSetting refraction;   // REFRACT.DAT, core/site_files.h
  SkyClock clock;
  SkyPosition sky;
  ObjectPosition object;
  // The alignment points and their fitted terms: every target passes through it on its way
  // to the mount's angles, every position shown or reported back (astro/pointing_model.h).
  PointingModel pointing_model;

  std::uint8_t key = 0;           // the last key read by any menu or run

  std::vector<std::string> startup_notes;  // what start-up had to leave out, shown on its screen

  // The POSITION.DAT keeper (core/setup_files.h keeps it up to date).
  PositionFileState position_file;
};

}  // namespace altaz
