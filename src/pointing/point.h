// Pointing the mount at a required position and returning to the menu.
#pragma once
#include <optional>

#include "core/system.h"
#include "pointing/catalogues.h"

namespace altaz::pointing {

// Asks for an altitude (refused below alt_low_limit) and an azimuth (taken as typed, no
// range test), each in degrees with Enter keeping the present one, then slews there.
void PointAtAltAz(System& sys);

// Asks for the epoch (an empty line abandons the position: nothing is returned), RA h m s
// and Dec d m s, and returns sys.object with them and epoch_now from the last clock pass. The Dec line's sign is the first
// character that is not a blank: a minus makes it South, whether or not a blank follows.
std::optional<ObjectPosition> InputRADec(System& sys);
// InputRADec, then a slew to the object's altitude and azimuth now if it stands above
// alt_low_limit; otherwise the refusal screen and no move.
void PointAtRADec(System& sys);
// The object lists, then the same for the chosen object; the panels are refreshed after
// the slew.
void PointAtListedObject(System& sys, const Catalogues& catalogues);

// A slew to the altitude and azimuth worked out last in sys.sky.
void SlewToObject(System& sys);
// Clears the left-hand window, writes the red heading and its underline, then the object
// lists; true for a chosen object, which is then worked out for now in sys.sky.
bool ChooseListedObject(System& sys, const Catalogues& catalogues, const char* heading, const char* underline);

// The screen that refuses an object too low to move to: the required position, the beep,
// the error lines and a wait for one key (into key). `empty_lines` after the position,
// `last_line` the key prompt; in the window columns 3..53 from `top` to row 23.
void RefuseLowObject(System& sys, int top, int empty_lines, const char* last_line);

}  // namespace altaz::pointing
