// The fixed screen: the framed work area on the left and the three status panels on the
// right (Date & Times, Observing Site, Mount Position), and their refreshes.
#pragma once
#include <string_view>

#include "core/system.h"

namespace altaz::screen {

// The azimuth as every display shows it: brought into 0..360, with 360 shown as 0.
double DisplayAzimuth(double az);

void RedrawScreen(System& sys);
// From now on, while a question, a list or a prompt waits for a key, the Date & Times
// panel's clock and the Mount Position panel's RA and Dec are rewritten at every new
// second, wherever those panels are on the screen; while the mount moves, the clock.
void KeepPanelClockTicking(System& sys);
// An operation's screen in the menu area (columns 3..53, rows 2..23): cleared, the
// cursor shown, the title written, and green for what follows.
void OpenOperationScreen(System& sys, std::string_view title);
// A screen's title: red, on its own line, underlined with tildes of its length.
void WriteScreenTitle(System& sys, std::string_view title);
// "Altitude = " and "Azimuth  = " lines in the decimal-degree form, as given.
void WriteAltAzLines(System& sys, double alt, double az);
// A single-line box in the current window's coordinates, in red.
void DrawFrame(System& sys, int left, int top, int right, int bottom);
void DrawTimesPanelTitle(System& sys);
void ShowTimes(System& sys);
void ShowObservingSitePanel(System& sys);
void DrawMountPanelTitle(System& sys);
void ShowAltAz(System& sys);
void ShowRaDec(System& sys);
// The centring offsets of a tracking run under its own lines (columns 3..53 from row 19):
// the headings, then the azimuth and altitude offsets in degrees, minutes and seconds, in
// the colour set before.
void ShowCentringOffsets(System& sys, double az_offset, double alt_offset);

}  // namespace altaz::screen
