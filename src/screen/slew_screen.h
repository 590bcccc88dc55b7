// The slew's screen, drawn for drive::SlewMount: the target it is going to and the Q
// prompt in the menu area while the counted steps rewrite the Mount Position panel, and
// the refusal of a drive setup the slew cannot work with.
#pragma once
#include <string>
#include <vector>

#include "core/system.h"

namespace altaz::screen {

// "Mount busy slewing to :" with the target's Altitude/Azimuth lines (degrees, as given)
// and "Press Q to Abort" in columns 3..52 from row 4; the Mount Position values cleared.
void DrawSlewScreen(System& sys, double alt, double az);
// The target lines of the slew screen, rewritten for a new target.
void ShowSlewTarget(System& sys, double alt, double az);
// The slew's window, columns 3..52, rows 4..23, cleared.
void ClearSlewWindow(System& sys);
// The refusal of a setup the slew cannot work with: the problems, one per line, the beep
// and a wait for any key (into key); the window cleared afterwards.
void RefuseSlew(System& sys, const std::vector<DriveSetupProblem>& problems);
// What to fix, as the refusal says it ("  Altitude step angle must be above 0.").
std::string ProblemLine(const DriveSetupProblem& p);

}  // namespace altaz::screen
