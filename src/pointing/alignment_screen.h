// The pointing model's screen (Network & Orbits item 5): the alignment points with each
// one's residual, the fitted terms in arcminutes and the RMS; a point can be deleted and
// all cleared.
#pragma once
#include "core/system.h"

namespace altaz::pointing {

void ShowPointingModel(System& sys);

}  // namespace altaz::pointing
