/*
 * Runs a key loop over the alignment points and the model fitted to them, both held in
 * sys.pointing_model. Each pass draws the screen afresh, waits for one key and hands D or C to a
 * helper that asks its own question before changing anything through the astro calls. The
 * altitude/azimuth and RA/Dec panels are then redrawn, whether or not a point went. Esc at the
 * main prompt ends the loop.
 */
#include "pointing/alignment_screen.h"

#include <algorithm>
#include <string>

#include "astro/pointing_model.h"
#include "core/key_input.h"
#include "core/number_text.h"
#include "platform/terminal.h"
#include "pointing/typed_input.h"
#include "screen/screen.h"

namespace altaz::pointing {

namespace {

namespace key = platform::key;

// The screen lists this many points, the most recent.
constexpr std::size_t kListedPoints = 9;
constexpr double kArcminutes = 60.0;

// Two digits with a leading zero for 0 to 99: 7 gives 0 and 7, so "07".
std::string Two(int v) { return core::FormatInteger(v / 10) + core::FormatInteger(v % 10); }

// A term in arcminutes with its sign, in 7 columns: "  +36.0'".
std::string Arcminutes(double degrees) {
  const double minutes = degrees * kArcminutes;
  std::string text = core::FormatFixed(minutes, 6, 1);
  // Below 0.05 the one decimal shown would round to 0.0, so such a value gets no plus. 0.6 degrees
  // is 36.0 arcminutes and gets one.
  if (minutes >= 0.05) {
    const auto first = text.find_first_not_of(' ');
    // The plus overwrites a padding blank, which keeps the columns aligned; a number that fills
    // the width has no blank to give and stays without it.
    if (first != std::string::npos && first > 0) text[first - 1] = '+';
  }
  return text + "'";
}

void Draw(System& sys) {
  auto& con = sys.console;
  const auto& model = sys.pointing_model;
  screen::OpenOperationScreen(sys, "Pointing model (alignment stars)");
  con.HideCursor();
  if (model.points.empty()) {
    con.WriteLine("No alignment points: the mount's angles are taken");
    con.WriteLine("as they are counted. Every sync adds one (Pointing");
    con.WriteLine("& Tracking 2, a planetarium's sync); Pointing &");
    con.WriteLine("Tracking 1 starts afresh.");
  } else {
    con.SetTextColour(core::kYellow);
    con.WriteLine(" #  Date  Time      Alt.     Az.    Residual");
    con.SetTextColour(core::kGreen);
    // Index of the oldest point listed: with 12 points it is 3, so numbers 4 to 12 appear. The
    // size is compared first because an unsigned subtraction would wrap for a short list.
    const std::size_t first = model.points.size() > kListedPoints ? model.points.size() - kListedPoints : 0;
    for (std::size_t i = first; i < model.points.size(); ++i) {
      const auto& p = model.points[i];
      // Numbered by place in the whole list, not by row, because DeletePoint takes this number.
      con.Write(core::FormatInteger(static_cast<long>(i + 1), 2));
      con.Write("  " + Two(p.day) + "-" + Two(p.month) + " " + Two(p.hour) + ":" + Two(p.minute) + ":" +
                Two(p.second));
      con.Write(core::FormatFixed(p.true_alt, 7, 2));
      con.Write(core::FormatFixed(p.true_az, 8, 2));
      con.Write(core::FormatFixed(astro::PointResidual(model.terms, p) * kArcminutes, 9, 2));
      con.WriteLine("'");
    }
    if (first > 0) con.WriteLine("    (" + std::to_string(first) + " older points not listed)");
  }
  con.WriteLn();
  const auto& t = model.terms;
  con.SetTextColour(core::kYellow);
  con.WriteLine("Terms fitted: " + std::to_string(astro::FittedTermCount(model.points)) + " of 6");
  con.SetTextColour(core::kGreen);
  con.WriteLine("Alt index " + Arcminutes(t.alt_index) + "     Az index  " + Arcminutes(t.az_index));
  con.WriteLine("Tilt N    " + Arcminutes(t.tilt_north) + "     Tilt E    " + Arcminutes(t.tilt_east));
  con.WriteLine("Cone      " + Arcminutes(t.cone) + "     Axis skew " + Arcminutes(t.axis_skew));
  con.WriteLine("RMS       " + core::FormatFixed(astro::ResidualRms(model) * kArcminutes, 6, 2) + "'");
  con.WriteLn();
  con.SetTextColour(core::kYellow);
  con.Write("D = Delete a point, C = Clear all, Esc = Back");
}

void DeletePoint(System& sys) {
  auto& con = sys.console;
  // The full count is the upper limit, so an older point that is not listed can still be deleted
  // by its number.
  const std::size_t count = sys.pointing_model.points.size();
  if (count == 0) {
    con.ErrorBeep();
    return;
  }
  con.WriteLn();
  con.SetTextColour(core::kGreen);
  con.ShowCursor();
  con.Write("Delete point number (Enter to keep all) : ");
  const std::string line = ReadTypedLine(sys);
  con.HideCursor();
  const auto number = WholeNumber(line);
  // A blank line means keep all, so it leaves before the check that beeps.
  if (line.find_first_not_of(' ') == std::string::npos) return;
  if (!number || *number != static_cast<double>(static_cast<long>(*number)) || *number < 1 ||
      *number > static_cast<double>(count)) {
    con.ErrorBeep();
    return;
  }
  // Typed numbers start at 1, indexes at 0.
  astro::DeleteAlignmentPoint(sys, static_cast<std::size_t>(*number) - 1);
}

void ClearPoints(System& sys) {
  auto& con = sys.console;
  con.WriteLn();
  con.SetTextColour(core::kLightRed);
  con.Write("Clear all alignment points? (Y/N) <N> ");
  const std::uint8_t answer = core::ReadKeyIntoKey(sys).code;
  // Any key but Y or y, Enter included, keeps the points.
  if (answer == 'Y' || answer == 'y') astro::ClearAlignment(sys);
}

}  // namespace

void ShowPointingModel(System& sys) {
  for (;;) {
    Draw(sys);
    const core::KeyPress press = core::ReadKeyIntoKey(sys);
    // Tests the local copy of the key, so an Esc given to the clear question only declines it and
    // the screen stays.
    if (press.code == key::kEsc) break;
    if (press.code == 'D' || press.code == 'd') DeletePoint(sys);
    if (press.code == 'C' || press.code == 'c') ClearPoints(sys);
    // The panel shows the counted angles through the model: after a refit, at once.
    screen::ShowAltAz(sys);
    screen::ShowRaDec(sys);
  }
  // Back in the menu, not out of it.
  sys.key = 0;
}

}  // namespace altaz::pointing
