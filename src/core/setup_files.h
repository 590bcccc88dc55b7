// SETUP.DAT (the site and the drive setup, 24 lines) and POSITION.DAT (the mount's last
// position and winding phases, 4 lines).
#pragma once
#include "core/system.h"

namespace altaz::core {

inline constexpr const char* kSetupFile = "SETUP.DAT";
inline constexpr const char* kPositionFile = "POSITION.DAT";

// Reads SETUP.DAT. A value the drive cannot work with (a sign other than +1/-1, an option
// other than 0/1, a step angle, ramp length or ramp factor below its least) stops the
// program with a report naming the line.
void LoadSetup(System& sys);
void SaveSetup(System& sys);
// Reads POSITION.DAT; a phase outside 1..8 stops the program with a report.
void LoadPosition(System& sys);
void SavePosition(System& sys);
// The position as the program leaves it: written to POSITION.DAT only while a drive port
// is in use. Without one the mount cannot have moved, whatever the arrow keys counted, so
// the file keeps the position the mount was really left in.
void StoreMountPosition(System& sys);
// The same when the position or a phase differs from what was last written.
void SavePositionIfMoved(System& sys);

}  // namespace altaz::core
