#include "screen/screen.h"

#include <cmath>
#include <cstdlib>

#include "astro/coordinates.h"
#include "astro/pointing_model.h"
#include "astro/sky_clock.h"
#include "astro/sky_to_mount.h"
#include "astro/text_formats.h"

namespace altaz::screen {

namespace {
constexpr char kTopLeft = '\xDA', kTopRight = '\xBF', kBottomLeft = '\xC0', kBottomRight = '\xD9';
constexpr char kHorizontal = '\xC4', kVertical = '\xB3';

// The date line is at most this long ("31-12-2027  Day# 365"); it never reaches the
// window's last column, where a write would move the cursor to the next line.
constexpr int kDateLineWidth = 20;

// Blanks from the cursor up to and including the given column of the window.
void BlankToColumn(System& sys, int column) {
  while (sys.console.CursorColumn() <= column && sys.console.CursorColumn() < sys.console.WindowWidth())
    sys.console.WriteChar(' ');
}
}  // namespace

double DisplayAzimuth(double az) {
  // A value far outside one turn is first reduced exactly, or the subtractions below
  // would take too long (or never end); a value that is not finite has no turn to show.
  if (!std::isfinite(az)) return az;
  if (std::fabs(az) > 360.0 * 1e6) az = std::fmod(az, 360.0);
  while (az > 360) az -= 360;
  while (az < 0) az += 360;
  if (az == 360) az = 0;
  return az;
}

void DrawFrame(System& sys, int left, int top, int right, int bottom) {
  auto& con = sys.console;
  con.SetTextColour(core::kRed);
  con.MoveCursor(left, top);
  con.WriteChar(kTopLeft);
  for (int c = left + 1; c < right; ++c) con.WriteChar(kHorizontal);
  con.WriteChar(kTopRight);
  for (int r = top + 1; r < bottom; ++r) {
    con.MoveCursor(left, r);
    con.WriteChar(kVertical);
    con.MoveCursor(right, r);
    con.WriteChar(kVertical);
  }
  con.MoveCursor(left, bottom);
  con.WriteChar(kBottomLeft);
  for (int c = left + 1; c < right; ++c) con.WriteChar(kHorizontal);
  // The bottom-right corner of a frame can be the window's last cell; it must not
  // scroll the screen.
  con.MoveCursor(right, bottom);
  con.WriteChar(kBottomRight);
}

namespace {
constexpr std::string_view kTimesPanelTitle = "    Date & Times";
constexpr std::string_view kMountPanelTitle = "   Mount Position";

// The panel title stands on the screen at column 58 of its row.
bool PanelTitleShown(const System& sys, int row, std::string_view title) {
  for (std::size_t i = 0; i < title.size(); ++i)
    if (sys.console.grid().at(58 + static_cast<int>(i), row).ch != static_cast<std::uint8_t>(title[i])) return false;
  return true;
}
}  // namespace

void KeepPanelClockTicking(System& sys) {
  sys.console.SetWaitRefresh([&sys](bool moving) {
    // Only the screen changes: the operation that waits keeps the clock and sky records
    // it worked out. While the mount moves the RA and Dec lines are the move's (a slew
    // leaves them blank).
    const SkyClock clock = sys.clock;
    const SkyPosition sky = sys.sky;
    if (PanelTitleShown(sys, 2, kTimesPanelTitle)) ShowTimes(sys);
    if (!moving && PanelTitleShown(sys, 17, kMountPanelTitle)) {
      if (!PanelTitleShown(sys, 2, kTimesPanelTitle)) astro::UpdateClock(sys);
      ShowRaDec(sys);
    }
    sys.clock = clock;
    sys.sky = sky;
  });
}

void DrawTimesPanelTitle(System& sys) {
  auto& con = sys.console;
  con.SetTextWindow(1, 1, 80, 25);
  DrawFrame(sys, 56, 1, 80, 7);
  con.SetTextWindow(58, 2, 78, 6);
  con.SetTextColour(core::kRed);
  con.WriteLine(kTimesPanelTitle);
  con.WriteLine("    ~~~~~~~~~~~~");
}

namespace {
// A label and hours, minutes and seconds, each in width 2: "  MT =  21h  5m  9s".
void WriteClockLine(System& sys, const char* label, int h, int m, int s) {
  auto& con = sys.console;
  con.Write(label);
  con.WriteInteger(h, 2);
  con.Write("h ");
  con.WriteInteger(m, 2);
  con.Write("m ");
  con.WriteInteger(s, 2);
  con.Write("s");
}
}  // namespace

void ShowTimes(System& sys) {
  astro::UpdateClock(sys);
  auto& con = sys.console;
  const auto& k = sys.clock;
  con.SetTextWindow(58, 4, 78, 6);
  con.SetTextColour(core::kCyan);
  con.MoveCursor(1, 1);
  con.WriteInteger(k.day, 2);
  con.Write("-");
  con.WriteInteger(k.month, 2);
  con.Write("-");
  con.WriteInteger(k.year, 4);
  con.Write("  Day# ");
  con.WriteInteger(k.day_of_year);
  // The day number has no padding: blank what a longer one left (Day# 365 before 1).
  BlankToColumn(sys, kDateLineWidth);
  con.WriteLn();
  WriteClockLine(sys, "  MT =  ", k.hour, k.minute, k.second);
  con.WriteLn();
  WriteClockLine(sys, "  ST =  ", static_cast<int>(std::trunc(k.lst)), astro::MinutesPart(k.lst),
                 astro::SecondsPart(k.lst));  // no line end: the window must not scroll
}

void ShowObservingSitePanel(System& sys) {
  auto& con = sys.console;
  con.SetTextWindow(1, 1, 80, 25);
  DrawFrame(sys, 56, 8, 80, 15);
  con.SetTextWindow(58, 9, 78, 14);
  con.SetTextColour(core::kRed);
  con.ClearWindow();
  con.WriteLine("   Observing Site");
  con.WriteLine("   ~~~~~~~~~~~~~~");
  con.SetTextColour(core::kCyan);
  // Centred in the 21 columns, halves rounded away from zero.
  int column = static_cast<int>(std::lround((22.0 - static_cast<double>(sys.site.town.size())) / 2.0));
  con.MoveCursor(column, con.CursorRow());
  con.WriteLine(sys.site.town);
  con.Write("Long = ");
  astro::WriteDegrees(sys, sys.site.longitude);
  con.WriteLn();
  con.Write("Lat  = ");
  astro::WriteDegrees(sys, sys.site.latitude);
  con.WriteLn();
  con.Write("Zone =   GMT ");
  if (sys.site.zone > 0) {
    con.Write("+ ");
    con.WriteInteger(sys.site.zone);
  } else {
    con.Write("- ");
    con.WriteInteger(std::abs(sys.site.zone));
  }
  con.Write("h");
}

void DrawMountPanelTitle(System& sys) {
  auto& con = sys.console;
  con.SetTextWindow(1, 1, 80, 25);
  DrawFrame(sys, 56, 16, 80, 24);
  con.SetTextWindow(58, 17, 78, 23);
  con.SetTextColour(core::kRed);
  con.WriteLine(kMountPanelTitle);
  con.WriteLine("   ~~~~~~~~~~~~~~");
}

void WriteScreenTitle(System& sys, std::string_view title) {
  sys.console.SetTextColour(core::kRed);
  sys.console.WriteLine(title);
  sys.console.WriteLine(std::string(title.size(), '~'));
}

void OpenOperationScreen(System& sys, std::string_view title) {
  auto& con = sys.console;
  con.SetTextWindow(3, 2, 53, 23);
  con.ClearWindow();
  con.ShowCursor();
  WriteScreenTitle(sys, title);
  con.SetTextColour(core::kGreen);
}

namespace {

// The decimal-degree form in its 9 columns; a value too wide for them shows as stars, so
// the line never runs past its panel.
std::string FittedDegrees(double degrees) {
  std::string text = astro::DecimalDegreesText(degrees);
  const std::string sign(core::kDegreeSign);
  if (text.size() > 8 + sign.size()) text = "********" + sign;
  return text;
}

}  // namespace

void WriteAltAzLines(System& sys, double alt, double az) {
  auto& con = sys.console;
  con.Write("Altitude = ");
  con.Write(FittedDegrees(alt));
  con.WriteLn();
  con.Write("Azimuth  = ");
  con.Write(FittedDegrees(az));
  con.WriteLn();
}

void ShowAltAz(System& sys) {
  sys.console.SetTextWindow(58, 19, 78, 21);
  // Red while a stop mid-move has left the position in doubt.
  sys.console.SetTextColour(sys.position_file.doubtful ? core::kRed : core::kCyan);
  // While a move runs, the position the motion core published after its last step, where
  // the pointing model puts the optics for it.
  const core::MotionSnapshot counted = core::CountedMotion(sys.motion, sys.mount);
  const astro::AltAz place = astro::TruePosition(sys, counted.alt, counted.az);
  WriteAltAzLines(sys, place.alt, DisplayAzimuth(place.az));
  if (const auto* mechanics = sys.platform.sim_mechanics) {
    // Under the panel, in the simulator's own words: where its crooked optics truly point.
    const auto optics = platform::OpticsPointing(*mechanics, counted.alt, counted.az);
    auto& con = sys.console;
    con.SetTextWindow(57, 25, 80, 25);
    con.SetTextColour(core::kMagenta);
    con.MoveCursor(1, 1);
    con.Write("Sim optics");
    con.WriteReal(optics.alt, 6, 2);
    con.WriteReal(optics.az, 7, 2);
  }
}

void ShowRaDec(System& sys) {
  const core::MotionSnapshot counted = core::CountedMotion(sys.motion, sys.mount);
  const astro::AltAz place = astro::TruePosition(sys, counted.alt, counted.az);
  const astro::HorizontalPosition seen = astro::MountToSky(sys, {place.alt, place.az});
  sys.sky.altitude = seen.altitude;
  sys.sky.azimuth = seen.azimuth;
  astro::HorizontalToEquatorial(sys);
  auto& con = sys.console;
  con.SetTextWindow(58, 22, 78, 23);
  con.SetTextColour(core::kCyan);
  con.Write(" RA  = ");
  astro::WriteHoursFromDegrees(sys, sys.sky.ra);
  con.WriteLn();
  con.Write(" DEC = ");
  astro::WriteDegrees(sys, sys.sky.dec);  // no line end: the window must not scroll
}

void RedrawScreen(System& sys) {
  auto& con = sys.console;
  con.HideCursor();
  con.SetTextWindow(1, 1, 80, 25);
  con.SetTextBackground(core::kBlack);
  con.ClearWindow();
  DrawFrame(sys, 1, 1, 54, 24);
  DrawTimesPanelTitle(sys);
  ShowTimes(sys);
  ShowObservingSitePanel(sys);
  DrawMountPanelTitle(sys);
  ShowAltAz(sys);
  ShowRaDec(sys);
}

void ShowCentringOffsets(System& sys, double az_offset, double alt_offset) {
  auto& con = sys.console;
  con.SetTextWindow(3, 19, 53, 23);
  con.WriteLine("   Az. Offset      Al. Offset");
  con.WriteLine("   ~~~~~~~~~~      ~~~~~~~~~~");
  astro::WriteDegrees(sys, az_offset);
  con.Write("   ");
  astro::WriteDegrees(sys, alt_offset);
}

}  // namespace altaz::screen
