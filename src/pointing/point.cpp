#include "pointing/point.h"

#include <cmath>
#include <string>

#include "astro/coordinates.h"
#include "astro/pointing_model.h"
#include "core/key_input.h"
#include "core/number_text.h"
#include "drive/slew.h"
#include "pointing/catalogue.h"
#include "pointing/typed_input.h"
#include "screen/screen.h"

namespace altaz::pointing {

namespace {

constexpr const char* kStayPrompt = "(Enter to stay at present position) : ";
// A slew target's azimuth: one turn either way of 0..360.
constexpr core::Range kTypedAzimuthRange{-360, 720};

// A typed position: the present one for an empty line, else the number typed (0 for a
// text that is not wholly a number).
double TypedPosition(System& sys, double present) {
  std::string line = sys.console.ReadLine(core::kTypedLineLength);
  return line.empty() ? present : core::TextToNumber(line);
}

// The Dec line's sign and the rest of the line: the first character that is not a blank
// is the sign when it is a plus or a minus, so " -33 52 12", "- 33 52 12" and "-33 52 12"
// are all South, and "33 52 12", "+ 33 52 12" and "  33 52 12" North.
std::string DecSign(std::string& line) {
  std::size_t at = line.find_first_not_of(' ');
  if (at != std::string::npos && (line[at] == '-' || line[at] == '+')) {
    const bool south = line[at] == '-';
    line.erase(0, at + 1);
    return south ? " -" : " +";
  }
  return "  ";
}

// RA 0 to 24 h: hours 0..23, minutes 0..59, seconds 0 up to 60.
bool RaInRange(double h, double m, double s) { return h >= 0 && h <= 23 && m >= 0 && m <= 59 && s >= 0 && s < 60; }

// Dec -90 to 90: the degrees may carry a sign of their own; 90 at most in all.
bool DecInRange(double d, double m, double s) {
  return m >= 0 && m <= 59 && s >= 0 && s < 60 && std::fabs(d) * 3600 + m * 60 + s <= 90 * 3600;
}

}  // namespace

void RefuseLowObject(System& sys, int top, int empty_lines, const char* last_line) {
  auto& con = sys.console;
  con.SetTextWindow(3, top, 53, 23);
  con.ClearWindow();
  con.SetTextColour(core::kGreen);
  con.WriteLine("Required horizontal position:");
  con.WriteLn();
  screen::WriteAltAzLines(sys, sys.sky.altitude, sys.sky.azimuth);
  for (int i = 0; i < empty_lines; ++i) con.WriteLn();
  con.ErrorBeep();
  con.WriteLine("ERROR: Object not above horizon or Alt low limit");
  con.WriteLine("       Cannot move mount.");
  con.WriteLn();
  con.Write(last_line);
  core::ReadKeyIntoKey(sys);
}

std::optional<ObjectPosition> InputRADec(System& sys) {
  auto& con = sys.console;
  ObjectPosition o = sys.object;  // the name and anything not asked for stay as they are
  screen::OpenOperationScreen(sys, "Input RA & DEC position to point/track mount to");
  // Anything that is not a number is asked for again, with the beep.
  for (;;) {
    con.Write("Enter Epoch of this position (Enter to abort) ");
    std::string line = ReadTypedLine(sys);
    if (line.empty()) return std::nullopt;
    if (auto epoch = WholeNumber(line)) {
      o.epoch = *epoch;
      break;
    }
    con.ErrorBeep();
  }
  o.epoch_now = sys.clock.year + sys.clock.day_of_year / 365.25;
  for (;;) {
    con.Write("Enter RA ( h m s ) ");
    TypedField ra[] = {{true}, {true}, {false}};
    if (ReadTypedNumbers(sys, ra, 3, ReadTypedLine(sys))) {
      if (!RaInRange(ra[0].value, ra[1].value, ra[2].value)) {
        RefuseRange(sys, "an RA", core::Range{0, 24}, " h");
        continue;
      }
      o.ra_h = static_cast<int>(ra[0].value);
      o.ra_m = static_cast<int>(ra[1].value);
      o.ra_s = ra[2].value;
      break;
    }
    con.ErrorBeep();
  }
  con.WriteLine("Enter DEC (+/- d m s )");
  con.WriteLine("NB: The sign MUST be seperated by a space!");
  for (;;) {
    std::string line = ReadTypedLine(sys);
    // A first line with nothing on it leaves the sign to the line the degrees are on.
    while (line.find_first_not_of(' ') == std::string::npos) line = ReadTypedLine(sys);
    std::string sign = DecSign(line);
    TypedField dec[] = {{true}, {true}, {false}};
    if (ReadTypedNumbers(sys, dec, 3, line)) {
      if (!DecInRange(dec[0].value, dec[1].value, dec[2].value)) {
        RefuseRange(sys, "a DEC", core::Range{-90, 90}, " degrees");
        continue;
      }
      o.dec_sign = sign;
      o.dec_d = static_cast<int>(dec[0].value);
      o.dec_m = static_cast<int>(dec[1].value);
      o.dec_s = dec[2].value;
      break;
    }
    con.ErrorBeep();
  }
  // What was typed goes with the prompts, below the title: the slew screen that follows
  // is narrower, and an answer that wrapped would leave its end beside it.
  con.SetTextWindow(3, 4, 53, 23);
  con.ClearWindow();
  con.HideCursor();
  return o;
}

void PointAtRADec(System& sys) {
  auto typed = InputRADec(sys);
  if (!typed) return;
  sys.object = *typed;
  astro::TargetFromObject(sys);  // reads the clock itself
  // An object exactly at the limit is not pointed at.
  if (sys.sky.altitude > sys.drive.alt_low_limit) {
    SlewToObject(sys);
    return;
  }
  RefuseLowObject(sys, 2, 2, "Press any key for menu");
}

void SlewToObject(System& sys) {
  astro::SetMountTarget(sys, sys.sky.altitude, sys.sky.azimuth);
  drive::SlewMount(sys);
}

bool ChooseListedObject(System& sys, const Catalogues& catalogues, const char* heading, const char* underline) {
  auto& con = sys.console;
  con.SetTextWindow(1, 1, 54, 25);
  con.ClearWindow();
  con.SetTextColour(core::kRed);
  con.WriteLine(heading);
  con.WriteLine(underline);
  if (ObjectListsMenu(sys, catalogues) == 0) return false;
  astro::TargetFromObject(sys);  // reads the clock itself
  return true;
}

void PointAtListedObject(System& sys, const Catalogues& catalogues) {
  if (!ChooseListedObject(sys, catalogues, " Pointing mount at Object selected from list",
                          " ~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~"))
    return;
  if (sys.sky.altitude > sys.drive.alt_low_limit) {
    SlewToObject(sys);
    screen::ShowTimes(sys);
    screen::ShowAltAz(sys);
    screen::ShowRaDec(sys);
    return;
  }
  RefuseLowObject(sys, 4, 2, "Press any key to return to menu");
}

void PointAtAltAz(System& sys) {
  auto& con = sys.console;
  screen::OpenOperationScreen(sys, "Point mount at a specified Alt/Az position");
  con.WriteLine("If your mount has a cable that keeps wrapping");
  con.WriteLine("itself round the Azimuth axis, remember there");
  con.WriteLine("is a setting to prevent this.");
  con.WriteLn();
  con.WriteLine("Input required Altitude position, decimals OK");
  // Typed and kept positions are where the optics point; the mount goes to the angles
  // that point them there.
  const astro::AltAz present = astro::TruePosition(sys);
  double alt = present.alt, az = present.az;
  for (;;) {
    con.Write(kStayPrompt);
    alt = TypedPosition(sys, present.alt);
    if (!core::kAltitudeRange.Holds(alt)) {
      RefuseRange(sys, "an altitude", core::kAltitudeRange);
      continue;
    }
    // The limit itself is a position the mount may go to.
    if (alt >= sys.drive.alt_low_limit) break;
    con.ErrorBeep();
    con.WriteLine("Value less than Alt low limit - Try again! : ");
  }
  con.WriteLine("Input required Azimuth  position, decimals OK ");
  // The azimuth is taken as typed, so that with a cable that could snag a value past one
  // turn chooses the way round; the present one is kept as it is held.
  for (;;) {
    con.Write(kStayPrompt);
    az = TypedPosition(sys, present.az);
    if (az == present.az || kTypedAzimuthRange.Holds(az)) break;
    RefuseRange(sys, "an azimuth", kTypedAzimuthRange);
  }
  astro::SetMountTarget(sys, alt, az);
  drive::SlewMount(sys);
}

}  // namespace altaz::pointing
