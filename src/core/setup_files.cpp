/*
 * Loads and saves the setup and position files, one value per line in a fixed order, and keeps a
 * marker file that tells whether the saved position can be trusted. The loaders throw a
 * RunTimeError that names the line when a value is refused. MarkMoveBegun writes the marker before
 * the mount moves, and SavePosition removes it once the new position is on disk. A marker found by
 * LoadPosition makes the position doubtful, and the marker then outlasts ordinary saves until
 * SaveMendedPosition is called. The functions share sys.position_file, which holds the last saved
 * values and the marker's state.
 */
#include "core/setup_files.h"

#include <string>

#include "core/number_text.h"
#include "core/run_time_error.h"
#include "core/text_file.h"

namespace altaz::core {

namespace {

constexpr std::size_t kTownLength = 20;

[[noreturn]] void OutOfRange(const char* file, int line, const std::string& what, const std::string& value) {
  throw RunTimeError(error_code::kRangeCheck, file,
                     "line " + std::to_string(line) + ": " + what + ", not " + value);
}

// One value from the start of the line, the rest of the line skipped.
long IntegerLine(TextReader& in) {
  long v = in.ReadInteger();
  in.ReadLn();
  return v;
}

double RealLine(TextReader& in) {
  double v = in.ReadReal();
  in.ReadLn();
  return v;
}

int OptionLine(TextReader& in, int line, const char* what) {
  long v = IntegerLine(in);
  if (v != 0 && v != 1) OutOfRange(kSetupFile, line, std::string(what) + " must be 0 or 1", std::to_string(v));
  return static_cast<int>(v);
}

int SignLine(TextReader& in, int line, const char* what) {
  long v = IntegerLine(in);
  if (v != 1 && v != -1) OutOfRange(kSetupFile, line, std::string(what) + " must be 1 or -1", std::to_string(v));
  return static_cast<int>(v);
}

int AtLeastOneLine(TextReader& in, int line, const char* what) {
  long v = IntegerLine(in);
  if (v < 1) OutOfRange(kSetupFile, line, std::string(what) + " must be at least 1", std::to_string(v));
  return static_cast<int>(v);
}

double StepAngleLine(TextReader& in, int line, const char* what) {
  double v = RealLine(in);
  // Written as !(v > 0) so that nan is refused as well as 0 and negative angles.
  if (!(v > 0)) OutOfRange(kSetupFile, line, std::string(what) + " must be above 0", FormatScientific(v));
  return v;
}

double RangedLine(TextReader& in, const char* file, int line, const Range& range, const char* what) {
  double v = RealLine(in);
  CheckFileRange(file, line, v, range, what);
  return v;
}

int RangedIntegerLine(TextReader& in, int line, const Range& range, const char* what) {
  long v = IntegerLine(in);
  // Checked as read, before the narrowing to int: a delay of 70000 is held against 1..32767 at its
  // full value.
  CheckFileRange(kSetupFile, line, static_cast<double>(v), range, what);
  return static_cast<int>(v);
}

// The position as counted: the arrow keys may take the altitude past the zenith or the
// horizon and the azimuth round more than one turn, but no mount gets further than this.
constexpr Range kCountedAltitude{-180, 180};
// About 2777 turns either way. An azimuth of 725 or -10 loads as it stands, since the count is not
// folded into 0..360.
constexpr Range kCountedAzimuth{-1.0e6, 1.0e6};

// Phases index the port pattern table, whose entry 0 is no phase.
int PhaseLine(TextReader& in, int line, const char* what) {
  long v = IntegerLine(in);
  if (v < 1 || v > 8) OutOfRange(kPositionFile, line, std::string(what) + " must be 1 to 8", std::to_string(v));
  return static_cast<int>(v);
}

void RemoveMoveMarker(System& sys) {
  platform::FileError error;
  // A failed removal throws before move_marked is cleared, so a later save still knows that the
  // marker is there.
  if (!sys.platform.files.Remove(kMoveMarkerFile, error)) throw RunTimeError(error.code, kMoveMarkerFile, error.reason);
  sys.position_file.move_marked = false;
}

void RememberSaved(System& sys) {
  sys.position_file.saved_alt = sys.mount.alt.position;
  sys.position_file.saved_az = sys.mount.az.position;
  sys.position_file.saved_alt_phase = sys.mount.alt.phase;
  sys.position_file.saved_az_phase = sys.mount.az.phase;
}

}  // namespace

void LoadSetup(System& sys) {
  TextReader in(sys.platform.files, kSetupFile);
  auto& site = sys.site;
  auto& d = sys.drive;
  site.town = in.ReadString(kTownLength);
  in.ReadLn();
  site.zone = RangedIntegerLine(in, 2, kZoneRange, "the zone");
  site.longitude = RangedLine(in, kSetupFile, 3, kLongitudeRange, "the longitude");
  site.latitude = RangedLine(in, kSetupFile, 4, kLatitudeRange, "the latitude");
  d.invert_outputs = OptionLine(in, 5, "the output inversion option");
  d.cable_snag = OptionLine(in, 6, "the cable snag option");
  // Any number but 0 means swapped; SaveSetup writes it back as 1.
  d.swap_motors = IntegerLine(in) != 0;
  d.alt_low_limit = RangedLine(in, kSetupFile, 8, kAltitudeRange, "the altitude low limit");
  d.alt.step_angle = StepAngleLine(in, 9, "the altitude step angle");
  d.az.step_angle = StepAngleLine(in, 10, "the azimuth step angle");
  d.alt.slew_delay = RangedIntegerLine(in, 11, kDelayRange, "the altitude slew delay");
  d.az.slew_delay = RangedIntegerLine(in, 12, kDelayRange, "the azimuth slew delay");
  d.alt.track_delay = RangedIntegerLine(in, 13, kDelayRange, "the altitude track delay");
  d.az.track_delay = RangedIntegerLine(in, 14, kDelayRange, "the azimuth track delay");
  d.alt.sign = SignLine(in, 15, "the altitude up sign");
  d.az.sign = SignLine(in, 16, "the azimuth clockwise sign");
  d.alt.ramp_steps = AtLeastOneLine(in, 17, "the altitude ramp length");
  d.az.ramp_steps = AtLeastOneLine(in, 18, "the azimuth ramp length");
  d.alt.ramp_factor = AtLeastOneLine(in, 19, "the altitude ramp factor");
  d.az.ramp_factor = AtLeastOneLine(in, 20, "the azimuth ramp factor");
  d.alt.rate = RealLine(in);
  d.az.rate = RealLine(in);
  d.fudge_factor = RealLine(in);
  d.steps_per_key = static_cast<int>(IntegerLine(in));
}

void SaveSetup(System& sys) {
  const auto& site = sys.site;
  const auto& d = sys.drive;
  TextWriter out;
  out.WriteLine(site.town);
  out.WriteInteger(site.zone), out.WriteLn();
  out.WriteReal(site.longitude, 5, 6), out.WriteLn();
  out.WriteReal(site.latitude, 5, 6), out.WriteLn();
  out.WriteInteger(d.invert_outputs), out.WriteLn();
  out.WriteInteger(d.cable_snag), out.WriteLn();
  out.WriteInteger(d.swap_motors ? 1 : 0), out.WriteLn();
  out.WriteReal(d.alt_low_limit, 5, 4), out.WriteLn();
  out.WriteScientific(d.alt.step_angle), out.WriteLn();
  out.WriteScientific(d.az.step_angle), out.WriteLn();
  for (int v : {d.alt.slew_delay, d.az.slew_delay, d.alt.track_delay, d.az.track_delay, d.alt.sign,
                d.az.sign, d.alt.ramp_steps, d.az.ramp_steps, d.alt.ramp_factor, d.az.ramp_factor}) {
    out.WriteInteger(v), out.WriteLn();
  }
  out.WriteScientific(d.alt.rate), out.WriteLn();
  out.WriteScientific(d.az.rate), out.WriteLn();
  out.WriteScientific(d.fudge_factor), out.WriteLn();
  out.WriteInteger(d.steps_per_key), out.WriteLn();
  out.Save(sys.platform.files, kSetupFile);
}

void LoadPosition(System& sys) {
  TextReader in(sys.platform.files, kPositionFile);
  sys.mount.alt.position = RangedLine(in, kPositionFile, 1, kCountedAltitude, "the altitude");
  sys.mount.az.position = RangedLine(in, kPositionFile, 2, kCountedAzimuth, "the azimuth");
  sys.mount.alt.phase = PhaseLine(in, 3, "the altitude winding phase");
  sys.mount.az.phase = PhaseLine(in, 4, "the azimuth winding phase");
  RememberSaved(sys);
  // A marker still on disk means a move began and no save completed after it, so the mount may
  // stand elsewhere than the file says.
  sys.position_file.doubtful = sys.platform.files.Resolve(kMoveMarkerFile).has_value();
  sys.position_file.move_marked = sys.position_file.doubtful;
}

void SavePosition(System& sys) {
  TextWriter out;
  out.WriteScientific(sys.mount.alt.position), out.WriteLn();
  out.WriteScientific(sys.mount.az.position), out.WriteLn();
  out.WriteInteger(sys.mount.alt.phase), out.WriteLn();
  out.WriteInteger(sys.mount.az.phase), out.WriteLn();
  try {
    out.Save(sys.platform.files, kPositionFile);
  } catch (const RunTimeError& e) {
    // PositionNotSaved promises lines ended by "\n" alone, so carriage returns are left out.
    std::string lines;
    for (char c : out.contents())
      if (c != '\r') lines += c;
    throw PositionNotSaved(e, lines);
  }
  // Reached only after a successful write; after a failed one PositionSaved still compares with
  // the older values.
  RememberSaved(sys);
  ++sys.position_file.saves;
  // The marker goes last. Were it removed before the write, an interruption between the two would
  // leave an old position with nothing to show that it is out of date.
  if (!sys.position_file.doubtful) RemoveMoveMarker(sys);
}

void SaveMendedPosition(System& sys) {
  // Cleared first, because SavePosition keeps the marker while the position is doubtful.
  sys.position_file.doubtful = false;
  SavePosition(sys);
}

void MarkMoveBegun(System& sys) {
  // One marker serves until it is removed, so later moves write nothing. Without a port no motor
  // turns, and none is needed.
  if (sys.position_file.move_marked || sys.drive.port_address == 0) return;
  TextWriter out;
  out.WriteLine("The mount began to move from the position in POSITION.DAT.");
  out.Save(sys.platform.files, kMoveMarkerFile);
  sys.position_file.move_marked = true;
}

bool PositionSaved(const System& sys) {
  // Exact comparison of doubles works here because the saved values are plain copies of the
  // mount's.
  return sys.mount.alt.position == sys.position_file.saved_alt && sys.mount.az.position == sys.position_file.saved_az && sys.mount.alt.phase == sys.position_file.saved_alt_phase &&
         sys.mount.az.phase == sys.position_file.saved_az_phase;
}

void SavePositionIfMoved(System& sys) {
  if (sys.drive.port_address == 0) return;
  if (!PositionSaved(sys)) {
    SavePosition(sys);
  } else if (sys.position_file.move_marked && !sys.position_file.doubtful) {
    RemoveMoveMarker(sys);
  }
}

}  // namespace altaz::core
