/*
 * Draws the 80 by 25 text screen: a large frame on the left and three framed panels stacked down
 * the right. RedrawScreen clears the whole screen and then calls the panel functions in turn,
 * frame and title before values. The panel functions select their own text window and colour and
 * leave them selected, so whatever writes next must select its own.
 */
#include "shell/screen.h"

#include <cmath>
#include <cstdlib>

#include "astro/text_formats.h"

namespace altaz::shell {

namespace {
constexpr char kTopLeft = '\xDA', kTopRight = '\xBF', kBottomLeft = '\xC0', kBottomRight = '\xD9';
constexpr char kHorizontal = '\xC4', kVertical = '\xB3';
}  // namespace

// Brings an azimuth into 0 up to but not including 360 for display, by whole turns: 725 becomes 5
// and -90 becomes 270. The argument is a copy, so the held azimuth keeps its turns.
double DisplayAzimuth(double az) {
  while (az > 360) az -= 360;
  while (az < 0) az += 360;
  // The first loop stops at exactly 360, and a tiny negative value such as -1e-20 rounds to 360
  // when a turn is added; both must read 0.
  if (az == 360) az = 0;
  return az;
}

// Cursor positions count from the corner of the current window, so callers select the full 80 by
// 25 window first. The corners given are part of the frame, and the inside is left as it was.
void DrawFrame(System& sys, int left, int top, int right, int bottom) {
  auto& con = sys.console;
  con.SetTextColour(kRed);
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

void DrawTimesPanelTitle(System& sys) {
  auto& con = sys.console;
  con.SetTextWindow(1, 1, 80, 25);
  DrawFrame(sys, 56, 1, 80, 7);
  con.SetTextWindow(58, 2, 78, 6);
  con.SetTextColour(kRed);
  con.WriteLine("    Date & Times");
  con.WriteLine("    ~~~~~~~~~~~~");
}

void ShowTimes(System& sys) {
  // The clock pass and its three value lines come with the sky clock.
  (void)sys;
}

void ShowObservingSitePanel(System& sys) {
  auto& con = sys.console;
  con.SetTextWindow(1, 1, 80, 25);
  DrawFrame(sys, 56, 8, 80, 15);
  con.SetTextWindow(58, 9, 78, 14);
  con.SetTextColour(kRed);
  con.ClearWindow();
  con.WriteLine("   Observing Site");
  con.WriteLine("   ~~~~~~~~~~~~~~");
  con.SetTextColour(kCyan);
  // Centred in the 21 columns, halves rounded away from zero.
  int column = static_cast<int>(std::lround((22.0 - static_cast<double>(sys.site.town.size())) / 2.0));
  // A town of 6 letters gives (22 - 6) / 2 = 8 and fills columns 8 to 13; one of 21 letters gives
  // 0.5, rounded to column 1.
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
  con.SetTextColour(kRed);
  con.WriteLine("   Mount Position");
  con.WriteLine("   ~~~~~~~~~~~~~~");
}

void ShowAltAz(System& sys) {
  auto& con = sys.console;
  // The window starts below the two title rows and has one row more than the two values need, so
  // the last line end does not scroll them. Nothing is cleared: new values are written over the
  // old ones.
  con.SetTextWindow(58, 19, 78, 21);
  con.SetTextColour(kCyan);
  con.Write("Altitude = ");
  astro::WriteDecimalDegrees(sys, sys.mount.alt);
  con.WriteLn();
  con.Write("Azimuth  = ");
  astro::WriteDecimalDegrees(sys, DisplayAzimuth(sys.mount.az));
  con.WriteLn();
}

void ShowRaDec(System& sys) {
  // The conversion to right ascension and declination comes with the coordinates.
  (void)sys;
}

void RedrawScreen(System& sys) {
  auto& con = sys.console;
  con.HideCursor();
  con.SetTextWindow(1, 1, 80, 25);
  con.SetTextBackground(kBlack);
  con.ClearWindow();
  DrawFrame(sys, 1, 1, 54, 24);
  DrawTimesPanelTitle(sys);
  ShowTimes(sys);
  ShowObservingSitePanel(sys);
  DrawMountPanelTitle(sys);
  ShowAltAz(sys);
  ShowRaDec(sys);
}

}  // namespace altaz::shell
