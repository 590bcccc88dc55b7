#include "calibration/motor_speeds.h"

#include <algorithm>

#include "calibration/dialogue.h"
#include "core/console.h"
#include "core/key_input.h"
#include "drive/late_step.h"
#include "drive/motion_core.h"
#include "drive/port_output.h"
#include "drive/slew.h"

namespace altaz::calibration {

namespace {

struct RunTexts {
  const char* title;
  const char* underline;
  const char* fifth_line;
};

constexpr RunTexts kAltitudeTexts{"Running the Altitude motor", "~~~~~~~~~~~~~~~~~~~~~~~~~~",
                                  "Two speed values need to be determined; one for Slew and one for Track speed."};
constexpr RunTexts kAzimuthTexts{"Running the Azimuth motor", "~~~~~~~~~~~~~~~~~~~~~~~~~",
                                 "Two speed values are to be determined; one for Slew and one for Track speed."};

// Both prompts are 40 characters long, the slew one through its double space, so the value starts
// at column 41.
constexpr int kValueColumn = 41;

bool IsExit(std::uint8_t k) { return k == 'E' || k == 'e'; }
bool IsSpeedKey(std::uint8_t k) { return k == '+' || k == '-'; }

// The slew value's ramp-up, as a slew starts: from run x factor down to the run value in
// ramp_steps steps, never below the run value; the run value is back in place after it.
// A step so late that the motor may have stalled (`late`) starts it again from the top.
void RampUp(System& sys, Axis axis, drive::LateStepWatch& late) {
  AxisSetup& setup = sys.drive.at(axis);
  AxisMotion& motion = sys.mount.at(axis);
  StartRamp(sys, axis);
  const int start = setup.slew_delay;
  for (int i = 0; i < setup.ramp_steps; ++i) {
    setup.slew_delay = std::max(setup.slew_delay - motion.ramp_increment, motion.run_delay);
    drive::Step(sys, axis);
    if (late.Stalled(sys, setup.slew_delay, start)) {
      setup.slew_delay = start;
      i = -1;
    }
  }
  setup.slew_delay = motion.run_delay;
}

void DrawDefinitionScreen(System& sys, bool slew) {
  auto& con = sys.console;
  // Starting at row 3 keeps the title and underline in rows 1 and 2 when the window is cleared,
  // here and in RunMotor.
  con.SetTextWindow(1, 3, 80, 25);
  con.ClearWindow();
  con.SetTextColour(core::kGreen);
  if (slew) {
    WriteLines(sys, {"Define Slew Speed.", "~~~~~~~~~~~~~~~~~~",
                     "Adjust for the maximum speed possible without the motor loosing steps.",
                     "The current ramp parameters will be used to stop and start the slew.",
                     "These parameters might require adjustment first if the ramping is not smooth.", ""});
  } else {
    WriteLines(sys, {"Define Track Speed", "~~~~~~~~~~~~~~~~~~",
                     "Adjust for a speed where the motor can stop & start instantly",
                     "without it loosing steps.  No ramping is applied here.", ""});
  }
  WriteLines(sys, {"Controls", "~~~~~~~~"});
  con.Write("SpaceBar = ");
  con.WriteLine(slew ? "direction" : "stop - direction");
  WriteLines(sys, {" +   -   = speed", " Enter   = done", ""});
}

void ShowValue(System& sys, int value) {
  auto& con = sys.console;
  con.MoveCursor(kValueColumn, con.CursorRow());
  // Blanks first, or 99 written over 100 would read 990.
  con.Write("        ");
  con.MoveCursor(kValueColumn, con.CursorRow());
  con.WriteInteger(value);
}

// One definition: the motor runs until a key other than +, - or the SpaceBar; that key
// is returned.
std::uint8_t DefineSpeed(System& sys, Axis axis, std::uint8_t last) {
  AxisSetup& setup = sys.drive.at(axis);
  AxisMotion& motion = sys.mount.at(axis);
  auto& con = sys.console;
  const bool slew = sys.mount.slew_mode;
  int& value = slew ? setup.slew_delay : setup.track_delay;
  DrawDefinitionScreen(sys, slew);
  con.Write(slew ? "Current Slew  Speed value (time/step) = " : "Current Track Speed value (time/step) = ");
  con.WriteInteger(value);

  // The slew speed's steps, from one run to the next that + or - goes on with.
  drive::LateStepWatch late;
  for (;;) {
    // The motion core's steps until a key, after the ramp-up where the motor starts, and
    // again where a step came so late that the motor may have stalled.
    drive::UntilKeyRun run;
    if (slew) {
      const auto ramp_up = [&sys, axis, &late] { RampUp(sys, axis, late); };
      if (!IsSpeedKey(last)) run.first = ramp_up;
      run.start_delay = drive::RampStartDelay(setup.slew_delay, setup.ramp_factor);
      run.late = &late;
      run.stalled = ramp_up;
    }
    drive::StepUntilKey(sys, axis, run);
    last = core::ReadKeyIntoKey(sys).code;
    if (last == '-') {
      value = std::min(value + 1, kLargestWhole);
    } else if (last == '+') {
      value = std::max(value - 1, kLeastDelay);
    } else if (last == ' ') {
      if (slew) {
        motion.steps_to_go = setup.ramp_steps;
        drive::RampedRun(sys, axis);
      } else {
        last = core::ReadKeyIntoKey(sys).code;
      }
      motion.dir = -motion.dir;
    }
    // No delay below one unit, in either mode: SETUP.DAT holds none below it.
    setup.slew_delay = std::max(setup.slew_delay, kLeastDelay);
    setup.track_delay = std::max(setup.track_delay, kLeastDelay);
    ShowValue(sys, value);
    if (!IsSpeedKey(last) && last != ' ') return last;
  }
}

void RunMotor(System& sys, Axis axis, const RunTexts& t) {
  auto& con = sys.console;
  OpenFullScreen(sys);
  WriteTitle(sys, t.title, t.underline);
  con.SetTextColour(core::kGreen);
  WriteLines(sys, {"Apart from faultfinding, this routine is used to determine the",
                   "maximum and comfortable speeds for your motor/computer setup.",
                   "These values can then be stored as future defaults.", "", t.fifth_line});
  for (;;) {
    con.SetTextColour(core::kGreen);
    WriteLines(sys, {"", "Press  S  to determine Slew  speed", "       T  to determine Track speed",
                     "       E  to Exit (keeping last used speed values)", ""});
    std::uint8_t k = core::ReadKeyIntoKey(sys).code;
    if (IsExit(k)) break;
    if (k == 'S' || k == 's') sys.mount.slew_mode = true;
    if (k == 'T' || k == 't') sys.mount.slew_mode = false;
    k = DefineSpeed(sys, axis, k);
    con.ClearWindow();
    if (IsExit(k)) break;
  }
  sys.mount.motors_off = false;
}

}  // namespace

void RunAltitudeMotor(System& sys) { RunMotor(sys, Axis::Altitude, kAltitudeTexts); }
void RunAzimuthMotor(System& sys) { RunMotor(sys, Axis::Azimuth, kAzimuthTexts); }

}  // namespace altaz::calibration
