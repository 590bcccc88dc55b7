// Setting the program's date and time. Only the program's own clock offset changes; the
// system clock is never touched.
#pragma once
#include "core/system.h"

namespace altaz::settings {

// Asks for "dd mm yyyy" and "hh mm ss" on two typed lines and sets the clock the moment
// the time line is entered (time first, then date, 0 hundredths). A date or time the
// clock refuses leaves that part of the clock as it was.
void SetPcClock(System& sys);

}  // namespace altaz::settings
