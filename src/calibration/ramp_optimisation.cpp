#include "calibration/ramp_optimisation.h"

#include <string>

#include "calibration/dialogue.h"
#include "core/console.h"
#include "core/key_input.h"
#include "core/number_text.h"
#include "drive/slew.h"
#include "platform/terminal.h"

namespace altaz::calibration {

namespace {

struct RampTexts {
  const char* title;
  void (*test_slew)(System&);
};

// A test slew stopped by Q slows down over its ramp first: the screen says so meanwhile.
void ShowStopping(System& sys) {
  auto& con = sys.console;
  con.WriteLn();
  con.SetTextColour(core::kYellow);
  con.Write("Stopping ...");
  con.Flush(true);
}

void AltitudeTestSlew(System& sys) {
  drive::RampedRun(sys, Axis::Altitude, drive::RampedRunStop::OnQ, [&sys] { ShowStopping(sys); });
}
void AzimuthTestSlew(System& sys) {
  drive::RampedRun(sys, Axis::Azimuth, drive::RampedRunStop::OnQ, [&sys] { ShowStopping(sys); });
}

constexpr RampTexts kAltitudeTexts{"Optimise the Altitude motor ramp Parameters", AltitudeTestSlew};
constexpr RampTexts kAzimuthTexts{"Optimise the Azimuth motor ramp Parameters", AzimuthTestSlew};

constexpr const char* kUnderline = "~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~";  // 44

// A test slew: speed up over one ramp length, run six, slow down over the last.
constexpr int kTestSlewRampLengths = 8;

void Optimise(System& sys, Axis axis, const RampTexts& t) {
  auto& con = sys.console;
  AxisSetup& setup = sys.drive.at(axis);
  AxisMotion& motion = sys.mount.at(axis);
  OpenFullScreen(sys);
  con.ShowCursor();
  sys.mount.slew_mode = true;
  WriteTitle(sys, t.title, kUnderline);
  con.SetTextColour(core::kGreen);
  WriteLines(sys, {"To stop and start the motor smoothly, two ramp parameters need to",
                   "be optimised - the ramp length (in steps) and the speed at which to",
                   "start & stop the motors (compared to the normal running speed).", "",
                   "After entering the new values, the mount will slew for a short",
                   "distance, reversing direction after every try.  Adjust the values",
                   "until the motor stops & starts smoothly without losing steps."});
  bool ask = true;
  for (;;) {
    if (ask) {
      con.SetTextColour(core::kGreen);
      con.WriteLn();
      // A ramp needs at least one step and a factor of at least 1: the ramp arithmetic
      // divides by the length, and a factor below 1 would start faster than it runs.
      setup.ramp_steps = AskWholeNumber(
          sys, "Enter ramp length value (in steps) <" + core::FormatInteger(setup.ramp_steps) + "> : ", core::kGreen,
          setup.ramp_steps, 1, kLargestWhole);
      setup.ramp_factor = AskWholeNumber(sys,
                                      "Enter ramp start/stop speed-factor - currently <" +
                                          core::FormatInteger(setup.ramp_factor) + "> X slower than run speed: ",
                                      core::kGreen, setup.ramp_factor, 1, kLargestWhole);
    }
    motion.steps_to_go = kTestSlewRampLengths * setup.ramp_steps;
    motion.dir = -motion.dir;
    t.test_slew(sys);

    con.SetTextColour(core::kGreen);
    WriteLines(sys, {"", "Press Enter when done,", "      R to repeat with the same values,",
                     "      any other key to enter new values."});
    const std::uint8_t k = core::ReadKeyIntoKey(sys).code;
    if (k == platform::key::kEnter) break;
    ask = !(k == 'R' || k == 'r');
  }
  sys.mount.motors_off = false;
}

}  // namespace

void OptimiseAltitudeRamp(System& sys) { Optimise(sys, Axis::Altitude, kAltitudeTexts); }
void OptimiseAzimuthRamp(System& sys) { Optimise(sys, Axis::Azimuth, kAzimuthTexts); }

}  // namespace altaz::calibration
