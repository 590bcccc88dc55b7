// The slew's screen, drawn for drive::SlewMount: the target it is going to and the Q
// prompt in the menu area while the counted steps rewrite the Mount Position panel, and
// the refusal of a drive setup the slew cannot work with.
#pragma once
#include <string>
#include <vector>

#include "core/system.h"

namespace altaz::screen {

// The slew screen's top row: the menu area's first; a run that keeps its own rows on the
// screen during a slew puts it lower.
inline constexpr int kSlewScreenTop = 4;

// "Mount busy slewing to :" with the target's Altitude/Azimuth lines (degrees, as given)
// and "Press Q to Abort" in columns 3..52 from row `top` (4..16); the Mount Position
// values cleared.
void DrawSlewScreen(System& sys, double alt, double az, int top = kSlewScreenTop);
// The target lines of the slew screen, rewritten for a new target.
void ShowSlewTarget(System& sys, double alt, double az, int top = kSlewScreenTop);
// The slew's window, columns 3..52, rows top..23, cleared.
void ClearSlewWindow(System& sys, int top = kSlewScreenTop);
// The refusal of a setup the slew cannot work with: the problems, one per line, the beep
// and a wait for any key (into key); the window cleared afterwards.
void RefuseSlew(System& sys, const std::vector<DriveSetupProblem>& problems);
// What to fix, as the refusal says it ("  Altitude step angle must be above 0.").
std::string ProblemLine(const DriveSetupProblem& p);
// The Mount Position panel's Altitude/Azimuth lines from the counted position, the panel
// clock ticking through the move, handed to the terminal at most about 30 times a second.
void ShowCountedPosition(System& sys);

// What the moves show: the functions above, for System::motion_display.
const core::MotionDisplay& MotionScreen();

}  // namespace altaz::screen
