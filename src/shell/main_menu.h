// Start-up, the main menu, the keys every menu shares and the quit sequence.
#pragma once
#include "core/system.h"
#include "shell/session.h"

namespace altaz::shell {

inline constexpr const char* kTitleLine = "AltAz Telescope Drive  -  Version 2.00";
inline constexpr const char* kCreditLine = "Stepper mount control through the printer port";
inline constexpr const char* kMenuPrompt = "Choose menu item  or  Arrow Keys to move mount";
// Shown in red at start-up when the last run stopped while the mount was moving.
inline constexpr const char* kStoppedWhileMovingLine1 = "The program stopped while the mount was moving:";
inline constexpr const char* kStoppedWhileMovingLine2 = "re-initialise it (Pointing & Tracking 1 or 2).";

// The whole run: start-up, the main menu until Q, the quit sequence.
void RunProgram(System& sys, Session& session);
void StartUp(System& sys, Session& session);
// What every start reads before the port search, with or without a screen: SETUP.DAT,
// the refraction, the clock's zone (a TZ that differs is noted), PLACES.DAT,
// POSITION.DAT, the alignment points and the catalogues; then the drive's phase
// patterns, the windings counted off.
void LoadStartUpFiles(System& sys, Session& session);
void MainMenuLoop(System& sys, Session& session);
void QuitSequence(System& sys, const Session& session);
// The port idle, its control register restored and the position saved, for an end that
// is not the quit from the main menu (a signal, a lost terminal, a run-time error).
void EmergencyStop(System& sys, Session& session);

void DrawMainMenu(System& sys);
// Refreshes the times and RA/DEC until a key is waiting, then reads it into key. A mount
// that moved is written to POSITION.DAT once it has rested a second.
void WaitMenuKey(System& sys);
// After a zero byte: reads the second code into key, steps for an arrow, and refreshes
// the Altitude/Azimuth lines.
void HandleArrowKey(System& sys);
void ToggleWindings(System& sys);
// "0  Energize motor windings." or "0  De-energize motor windings." as motors_off says.
void WriteWindingsLine(System& sys);
// The black-on-red prompt at column 3 of the given window row.
void WriteMenuPrompt(System& sys, int row);

}  // namespace altaz::shell
