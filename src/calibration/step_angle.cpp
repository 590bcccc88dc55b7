#include "calibration/step_angle.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "calibration/dialogue.h"
#include "core/console.h"
#include "core/key_input.h"
#include "drive/motion_core.h"
#include "drive/port_output.h"
#include "drive/slew.h"
#include "platform/terminal.h"

namespace altaz::calibration {

namespace {

struct StepAngleTexts {
  const char* title;
  const char* underline;
  const char* start_mark;
  const char* end_mark;
  const char* result;  // the label of the degrees line
  const char* lead;    // of the two lines under it
};

constexpr StepAngleTexts kAltitudeTexts{
    "Determine the Altitude motor step angle",
    "~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~",
    "Position the mount at the (bottom) end of this angle.",
    "Now, use + & - keys to move it stepwise onto the end mark.",
    "Altitude step angle is : ",
    "                       = ",
};

constexpr StepAngleTexts kAzimuthTexts{
    "Determine the Azimuth motor step angle",
    "~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~",
    "Position the mount at the one end of this angle.",
    "Now, use + & - keys to move it stepwise onto the mark.",
    "Azimuth step angle is : ",
    "                      = ",
};

// "No of steps : " is 14 characters long, so the count starts right after it.
constexpr int kCountColumn = 15;

// A ramp step's delay change, kept within the int (a start delay is already up to
// run x factor).
int Shifted(int delay, int by) {
  // The sum is made in 64 bits and then clamped: 2147483647 shifted by 10 stays 2147483647 instead
  // of overflowing.
  return static_cast<int>(std::clamp<std::int64_t>(std::int64_t{delay} + by, INT_MIN, INT_MAX));
}

void ShowCount(System& sys, std::int32_t count) {
  auto& con = sys.console;
  con.MoveCursor(kCountColumn, con.CursorRow());
  // Twelve blanks cover the longest 32-bit count, which has 11 characters with its minus sign.
  con.Write("            ");
  con.MoveCursor(kCountColumn, con.CursorRow());
  con.WriteInteger(count);
}

// One counted step: + towards the positive direction, - back.
void CountedStep(System& sys, Axis axis, int sign, std::int32_t& count) {
  AxisSetup& setup = sys.drive.at(axis);
  AxisMotion& motion = sys.mount.at(axis);
  // With a setup sign of -1, a + step runs the motor in direction -1 and still adds 1 to the
  // count; a - step runs it in +1 and takes 1 off.
  motion.dir = sign * setup.sign;
  drive::Step(sys, axis);
  count += sign;
}

// The measuring run: the slew's ramp up from run x factor, on at the slew value until a
// key is waiting (the key is left for the fine positioning), then one ramp length to slow
// down; every step is counted and shown. A step so late that the motor may have stalled
// makes the ramp start again from run x factor (or, slowing down, go on slowing from
// there). The motion core makes the steps; the count is drawn from what it publishes.
std::int32_t MeasuringRun(System& sys, Axis axis) {
  AxisSetup& setup = sys.drive.at(axis);
  AxisMotion& motion = sys.mount.at(axis);
  sys.mount.slew_mode = true;
  motion.dir = setup.sign;
  StartRamp(sys, axis);
  int up_left = setup.ramp_steps;  // ramp steps still to come
  drive::UntilKeyRun run;
  run.then_steps = setup.ramp_steps;
  run.before_step = [&setup, &motion, &up_left](bool key_came) {
    if (key_came) {
      setup.slew_delay = Shifted(setup.slew_delay, motion.ramp_increment);
    } else {
      if (up_left > 0) setup.slew_delay = Shifted(setup.slew_delay, -motion.ramp_increment);
      if (setup.slew_delay < motion.run_delay) setup.slew_delay = motion.run_delay;
    }
    if (up_left > 0) --up_left;
  };
  run.start_delay = setup.slew_delay;
  run.stalled = [&setup, &up_left, start = setup.slew_delay] {
    setup.slew_delay = start;
    up_left = setup.ramp_steps;
  };
  run.show = [&sys](std::int64_t steps) { ShowCount(sys, static_cast<std::int32_t>(steps)); };
  const std::int64_t count = drive::StepUntilKey(sys, axis, run);
  ShowCount(sys, static_cast<std::int32_t>(count));
  setup.slew_delay = motion.run_delay;
  return static_cast<std::int32_t>(count);
}

void DetermineStepAngle(System& sys, Axis axis, const StepAngleTexts& t) {
  auto& con = sys.console;
  AxisSetup& setup = sys.drive.at(axis);
  OpenFullScreen(sys);
  con.ShowCursor();
  sys.mount.slew_mode = true;
  WriteTitle(sys, t.title, t.underline);
  con.SetTextColour(core::kGreen);
  WriteLines(sys, {"To determine the step angle for your motor/mount combination,",
                   "this procedure will drive the mount through a known angle while",
                   "the program counts the number of steps moved.", ""});
  con.Write("Enter the angle (in degrees) to move through ( 0 to Abort ) : ");
  const double angle = ReadRealNumber(sys, 0);
  // Text that is not a number also reads as 0 and so ends the procedure here, before any step is
  // made.
  if (angle == 0) return;

  WriteLines(sys, {"", t.start_mark, "", "The first press of the Enter key will start the mount moving at the",
                   "current speed and in the positive direction (as determined before).",
                   "When the mount gets close to the end of the specified angle,",
                   "press Enter again to stop it for now.", "", " Controls:", " ~~~~~~~~~",
                   "   0     De-energise motors (to roughly position mount by hand)",
                   "+  &  -  Energise motors and position onto the starting mark",
                   " Enter   Start measuring the step angle - Press again to stop"});
  // Steps onto the starting mark need a counter for CountedStep, but this one is dropped so that
  // they stay out of the measurement.
  std::int32_t uncounted = 0;
  for (;;) {
    const std::uint8_t k = core::ReadKeyIntoKey(sys).code;
    if (k == platform::key::kEnter) break;
    if (k == '0') drive::Deenergise(sys);  // motors_off is left as it was
    if (k == '+') CountedStep(sys, axis, +1, uncounted);
    if (k == '-') CountedStep(sys, axis, -1, uncounted);
  }

  OpenFullScreen(sys);
  con.SetTextColour(core::kGreen);
  WriteLines(sys, {"Press Enter again when nearing the required angle", ""});
  con.Write("No of steps : ");
  std::int32_t count = MeasuringRun(sys, axis);

  // Blanks out the running count line, as the count is shown again further down.
  con.MoveCursor(1, con.CursorRow());
  con.WriteLine("                        ");
  WriteLines(sys, {t.end_mark, "", "Press E when done.", ""});
  con.Write("No of steps : ");
  con.WriteInteger(count);
  for (;;) {
    // The first key read here is the one that stopped the run: Enter changes nothing, but + or -
    // would already make a counted step and E would finish at once.
    const std::uint8_t k = core::ReadKeyIntoKey(sys).code;
    if (k == '+') CountedStep(sys, axis, +1, count);
    if (k == '-') CountedStep(sys, axis, -1, count);
    ShowCount(sys, count);
    if (k == 'E' || k == 'e') break;
  }

  con.WriteLn();
  con.WriteLn();
  // For example, 10 degrees in 4000 steps gives 0.0025 degrees, 0.15 arc minutes or 9 arc seconds
  // per step. The absolute value allows for a negative angle or count, and a count of 0 is kept
  // out of the division.
  const double step_angle = count == 0 ? 0 : std::fabs(angle / count);
  if (step_angle > 0 && std::isfinite(step_angle)) {
    setup.step_angle = step_angle;
    con.Write(t.result);
    con.WriteReal(step_angle, 8, 6);
    con.WriteLine(" deg/step");
    con.Write(t.lead);
    con.WriteReal(step_angle * 60, 8, 2);
    con.WriteLine(" arcmin/step");
    con.Write(t.lead);
    con.WriteReal(step_angle * 60 * 60, 8, 2);
    con.WriteLine(" arcsec/step");
  } else {
    // No steps counted (the mount was stepped back to the start): no angle per step.
    Refuse(sys, "No steps were counted - the step angle is left as it was.", core::kGreen);
  }
  con.WriteLn();
  con.Write("Press any key for menu.");
  core::ReadKeyIntoKey(sys);
  sys.mount.motors_off = false;
}

}  // namespace

void DetermineAltitudeStepAngle(System& sys) { DetermineStepAngle(sys, Axis::Altitude, kAltitudeTexts); }
void DetermineAzimuthStepAngle(System& sys) { DetermineStepAngle(sys, Axis::Azimuth, kAzimuthTexts); }

}  // namespace altaz::calibration
