// The sub-menus of the main menu (Mount Calibration, Settings, Pointing & Tracking,
// Network & Orbits) and the save question that closes the first.
#pragma once
#include "core/system.h"
#include "shell/session.h"

namespace altaz::shell {

// Each loops until key holds a plain Esc after a pass: one typed at the menu, or the
// last key an operation read.
void CalibrationMenu(System& sys, Session& session);
void SettingsMenu(System& sys, Session& session);
void PointingTrackingMenu(System& sys, Session& session);
void NetworkOrbitsMenu(System& sys, Session& session);
// "Do you want to save these settings as future defaults? <N>": Y or y writes SETUP.DAT.
// The answer stays in key (0 for an extended key), so Q or q also ends the program.
void AskToSaveSetup(System& sys);

}  // namespace altaz::shell
