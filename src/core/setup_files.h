// SETUP.DAT (the site and the drive setup, 24 lines) and POSITION.DAT (the mount's last
// position and winding phases, 4 lines).
#pragma once
#include "core/system.h"

namespace altaz::core {

inline constexpr const char* kSetupFile = "SETUP.DAT";
inline constexpr const char* kPositionFile = "POSITION.DAT";
// Beside POSITION.DAT while the mount moves away from the position saved there: found at
// start-up, it says the program stopped in the middle of a move.
inline constexpr const char* kMoveMarkerFile = "POSITION.MOV";

// Reads SETUP.DAT. A value the drive cannot work with (a sign other than +1/-1, an option
// other than 0/1, a step angle, ramp length or ramp factor below its least) stops the
// program with a report naming the line.
void LoadSetup(System& sys);
void SaveSetup(System& sys);
// Reads POSITION.DAT; a phase outside 1..8 stops the program with a report. A move
// marker found beside it makes the position doubtful.
void LoadPosition(System& sys);
// Writes POSITION.DAT, then removes the move marker: the file holds the exact position.
// While the position is doubtful the marker stays: what is saved is only the count.
void SavePosition(System& sys);
// The observer has told where the mount points (an initialisation, a sync from a
// planetarium program): the position is saved and is no longer doubtful.
void SaveMendedPosition(System& sys);
// Called by every step before its port write: the first step after POSITION.DAT was
// saved writes the move marker (atomically), later steps do nothing. Only while a drive
// port is in use.
void MarkMoveBegun(System& sys);
// The position as the program leaves it, written to POSITION.DAT when the position or a
// phase differs from what was last written (so a folder at rest is never written); when
// it does not (the mount came back to where it was saved), only the move marker is
// removed. Only while a drive port is in use: without one the mount cannot have moved,
// whatever the arrow keys counted, so the file keeps where the mount really is. A failed
// write throws PositionNotSaved.
void SavePositionIfMoved(System& sys);
// The position and phases are those last written to (or read from) POSITION.DAT.
bool PositionSaved(const System& sys);

}  // namespace altaz::core
