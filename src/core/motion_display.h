// What a move shows while it runs, drawn by the main thread from the published state: the
// slew's screen and the counted Altitude/Azimuth lines. The motion floors call it and draw
// nothing themselves; the screens' floor gives the one that draws (screen::MotionScreen),
// and a System without one (a benchmark's) shows nothing.
#pragma once
#include <vector>

#include "core/records.h"

namespace altaz {
struct System;

namespace core {

class MotionDisplay {
 public:
  virtual ~MotionDisplay() = default;
  // The slew screen for a target (degrees, where the optics will point) from row `top`,
  // its target lines rewritten for a new target, and its window cleared at the end.
  virtual void DrawSlewScreen(System& sys, double alt, double az, int top) const = 0;
  virtual void ShowSlewTarget(System& sys, double alt, double az, int top) const = 0;
  virtual void ClearSlewWindow(System& sys, int top) const = 0;
  // A setup the slew cannot work with: the problems told, a key waited for.
  virtual void RefuseSlew(System& sys, const std::vector<DriveSetupProblem>& problems) const = 0;
  // The Mount Position panel's lines from the counted (published) position, the panel
  // clock ticking, handed to the terminal at most about 30 times a second.
  virtual void ShowCountedPosition(System& sys) const = 0;
};

}  // namespace core
}  // namespace altaz
