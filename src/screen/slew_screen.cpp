/*
 * Draws what the operator sees while the mount slews, and the refusal when the drive setup is
 * unusable. The motion code reaches these functions through the MotionDisplay object that
 * MotionScreen returns. The drawing call lays out the menu area once; after that, target changes
 * and counted positions each rewrite only their own rows. Each function sets its own text window
 * first, because the panel refreshes move it.
 */
#include "screen/slew_screen.h"

#include "core/console.h"
#include "core/key_input.h"
#include "screen/screen.h"

namespace altaz::screen {

void DrawSlewScreen(System& sys, double alt, double az, int top) {
  auto& con = sys.console;
  // The Mount Position values: the counted steps rewrite Alt/Az, RA/DEC stay empty.
  con.SetTextWindow(58, 19, 78, 23);
  // Blanks all five value rows, so no RA and Dec from before the move stay beside a changing
  // Alt/Az.
  con.ClearWindow();
  con.SetTextWindow(3, top, 52, 23);
  con.ClearWindow();
  con.SetTextColour(core::kGreen);
  con.WriteLn();
  con.WriteLine("Mount busy slewing to :");
  con.WriteLn();
  WriteAltAzLines(sys, alt, az);
  con.WriteLn();
  con.SetTextColour(core::kYellow);
  con.Write("Press Q to Abort");
}

// The target lines of the slew screen, rewritten for a new target.
void ShowSlewTarget(System& sys, double alt, double az, int top) {
  auto& con = sys.console;
  // The two target lines are the fourth and fifth rows drawn, so with top 4 they stand on rows 7
  // and 8. The window takes in the blank row 9 as well, since the line end after the azimuth would
  // scroll a two-row window; the Q prompt on row 10 is untouched.
  con.SetTextWindow(3, top + 3, 52, top + 5);
  con.ClearWindow();
  con.SetTextColour(core::kGreen);
  WriteAltAzLines(sys, alt, az);
}

void ClearSlewWindow(System& sys, int top) {
  sys.console.SetTextWindow(3, top, 52, 23);
  sys.console.ClearWindow();
}

// The slew screen's refusal of a setup it cannot work with: nothing moves.
namespace {

}  // namespace

std::string ProblemLine(const DriveSetupProblem& p) {
  const std::string axis = p.axis == Axis::Altitude ? "  Altitude " : "  Azimuth ";
  switch (p.value) {
    case DriveSetupProblem::Value::kStepAngle: return axis + "step angle must be above 0.";
    case DriveSetupProblem::Value::kRampLength: return axis + "ramp length must be at least 1.";
    case DriveSetupProblem::Value::kRampFactor: return axis + "ramp factor must be at least 1.";
  }
  // Reached only by a value outside the enumerators; the line then names just the axis.
  return axis;
}

void RefuseSlew(System& sys, const std::vector<DriveSetupProblem>& problems) {
  auto& con = sys.console;
  con.HideCursor();
  ClearSlewWindow(sys);
  con.SetTextColour(core::kLightRed);
  con.WriteLn();
  con.WriteLine("Cannot slew with this drive setup:");
  for (const auto& p : problems) con.WriteLine(ProblemLine(p));
  con.WriteLine("Correct it in the Mount Calibration menu.");
  con.ErrorBeep();
  con.WriteLn();
  con.SetTextColour(core::kCyan);
  con.Write("Press any key to continue.");
  core::ReadKeyIntoKey(sys);
  ClearSlewWindow(sys);
}

void ShowCountedPosition(System& sys) {
  ShowAltAz(sys);
  sys.console.TickWhileMoving();  // the panel clock goes on through the move
  sys.console.Flush(false);
}

namespace {
class SlewScreen : public core::MotionDisplay {
 public:
  // The screen:: qualifier matters in these overrides: without it the name would find the member
  // itself and recurse without end.
  void DrawSlewScreen(System& sys, double alt, double az, int top) const override {
    screen::DrawSlewScreen(sys, alt, az, top);
  }
  void ShowSlewTarget(System& sys, double alt, double az, int top) const override {
    screen::ShowSlewTarget(sys, alt, az, top);
  }
  void ClearSlewWindow(System& sys, int top) const override { screen::ClearSlewWindow(sys, top); }
  void RefuseSlew(System& sys, const std::vector<DriveSetupProblem>& problems) const override {
    screen::RefuseSlew(sys, problems);
  }
  void ShowCountedPosition(System& sys) const override { screen::ShowCountedPosition(sys); }
};
}  // namespace

const core::MotionDisplay& MotionScreen() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const SlewScreen kScreen;
  return kScreen;
}

}  // namespace altaz::screen
