/*
 * Holds the console and ramp steps that the calibration procedures have in common. The two
 * range-checked questions share one pattern: write the prompt, read a line, keep the current value
 * on an empty line, and go round again through Refuse until the answer fits. StartRamp changes the
 * axis's slew delay in place, so its caller has to put the run value back when the ramp is over.
 */
#include "calibration/dialogue.h"

#include <string>

#include "core/console.h"
#include "core/number_text.h"
#include "drive/port_output.h"
#include "drive/slew.h"

namespace altaz::calibration {

void StartRamp(System& sys, Axis axis) {
  const AxisSetup& setup = sys.drive.at(axis);
  AxisMotion& motion = sys.mount.at(axis);
  int& slew_delay = sys.drive.at(axis).slew_delay;
  motion.run_delay = slew_delay;
  // The run value must be saved before this line overwrites the slew delay; a second StartRamp
  // without a restore in between would take the start delay for the run value.
  slew_delay = drive::RampStartDelay(motion.run_delay, setup.ramp_factor);
  motion.ramp_increment = drive::RampIncrement(slew_delay, motion.run_delay, setup.ramp_steps);
}

void OpenFullScreen(System& sys) {
  sys.console.SetTextWindow(1, 1, 80, 25);
  sys.console.ClearWindow();
}

void WriteTitle(System& sys, std::string_view title, std::string_view underline) {
  sys.console.SetTextColour(core::kRed);
  sys.console.WriteLine(title);
  sys.console.WriteLine(underline);
}

void WriteLines(System& sys, std::initializer_list<std::string_view> lines) {
  for (auto line : lines) sys.console.WriteLine(line);
}

void Refuse(System& sys, std::string_view message, int colour) {
  auto& con = sys.console;
  con.SetTextColour(core::kLightRed);
  con.WriteLine(message);
  con.ErrorBeep();
  con.SetTextColour(colour);
}

int AskWholeNumber(System& sys, std::string_view prompt, int colour, int current, int low, int high) {
  auto& con = sys.console;
  for (;;) {
    con.SetTextColour(colour);
    con.Write(prompt);
    std::string line = con.ReadLine(core::kTypedLineLength);
    if (line.empty()) return current;
    // Text such as "abc" becomes 0, so a range of 1 to 32767 refuses it, while a range that
    // includes 0 would accept it.
    const long v = core::FirstInteger(line).value_or(0);
    if (v >= low && v <= high) return static_cast<int>(v);
    Refuse(sys, "Please enter a whole number from " + std::to_string(low) + " to " + std::to_string(high) + ".",
           colour);
  }
}

double ReadRealNumber(System& sys, double current) {
  std::string line = sys.console.ReadLine(core::kTypedLineLength);
  return line.empty() ? current : core::TextToNumber(line);
}

double AskRealNumber(System& sys, std::string_view prompt, int colour, double current, const core::Range& range) {
  auto& con = sys.console;
  for (;;) {
    con.SetTextColour(colour);
    con.Write(prompt);
    std::string line = con.ReadLine(core::kTypedLineLength);
    if (line.empty()) return current;
    int bad = 0;
    const double v = core::TextToNumber(line, &bad);
    // The bad flag is tested too, because unreadable text gives 0, which may lie inside the range.
    if (bad == 0 && range.Holds(v)) return v;
    Refuse(sys, "Please enter a number from " + range.Text() + ".", colour);
  }
}

void RewritePort(System& sys) {
  if (sys.mount.motors_off) {
    drive::Deenergise(sys);
  } else {
    drive::Energise(sys);
  }
}

}  // namespace altaz::calibration
