// The basic setup options: cable snag, altitude low limit, output inversion, motor swap
// and the arrow-key steps of satellite tracking.
#pragma once
#include "core/system.h"

namespace altaz::calibration {

// The five questions in one scrolling dialogue. The phase tables are rebuilt after the
// inversion and after the swap answer, and the port gets the idle byte or the held phases
// in the new form at once. Nothing is written to disk.
void DefineBasicSetupOptions(System& sys);

}  // namespace altaz::calibration
