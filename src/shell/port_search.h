// The start-up search for the drive's printer port: drive's probe of LPT1..LPT3, the
// result on the screen, and the question when more than one answered.
#pragma once
#include "core/system.h"

namespace altaz::shell {

// Sets drive.port_address to the port that answered (0 when none did, with the warning
// and two beeps); with several, asks for the number until it names one that answers.
// The chosen port gets the idle byte.
void SearchPrinterPort(System& sys);

}  // namespace altaz::shell
