/*
 * Asks the basic setup questions in a fixed order and puts each answer straight into the drive
 * settings in memory. Yes/no questions take a single key, numbers a typed line through the shared
 * dialogue functions. The inversion and swap answers also affect the port, so after each of them
 * the phase patterns are rebuilt and then the port is rewritten from them.
 */
#include "calibration/setup_options.h"

#include <string>
#include <utility>

#include "calibration/dialogue.h"
#include "core/console.h"
#include "core/key_input.h"
#include "core/number_text.h"
#include "drive/port_output.h"

namespace altaz::calibration {

namespace {

std::uint8_t AnswerKey(System& sys) { return core::ReadKeyIntoKey(sys).code; }

// Any other key, Enter included, counts as no, which suits the questions whose default is <N>.
bool IsYes(std::uint8_t k) { return k == 'Y' || k == 'y'; }

}  // namespace

void DefineBasicSetupOptions(System& sys) {
  auto& con = sys.console;
  auto& d = sys.drive;
  OpenFullScreen(sys);
  con.ShowCursor();
  WriteTitle(sys, "Define some basic setup options", "~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~");

  con.SetTextColour(core::kCyan);
  WriteLines(sys, {"For mounts with a cable loom that can get tangled up in the azimuth",
                   "movement, an option exists to prevent this from happening by always",
                   "returning \"the long way\".  Otherwise, on mounts with no moving cables",
                   "the shortest route to the next object is always taken.", ""});
  con.Write("Does your mount have a cable that can snag? <Y> ");
  const std::uint8_t snag = AnswerKey(sys);
  con.WriteLn();
  // The default is yes here, so only N turns the option off; Enter or a stray key turns it on,
  // whatever the setting was before.
  d.cable_snag = snag == 'N' || snag == 'n' ? 0 : 1;

  con.SetTextColour(core::kGreen);
  WriteLines(sys, {"", "", "Some mounts cannot move down to the horizon (Altitude 0) and can",
                   "damage their drive mechanisms if attempted to.  This bottom limit",
                   "will also be taken as your horizon for subsequent calculations.", ""});
  // The prompt shows the limit to 2 decimals, but an empty line keeps the full value: 5.126 is
  // shown as 5.13 and stays 5.126.
  d.alt_low_limit = AskRealNumber(
      sys, "Enter this low limit value of your mount. <" + core::FormatFixed(d.alt_low_limit, 5, 2) + "> ", core::kGreen,
      d.alt_low_limit, core::kAltitudeRange);

  con.SetTextColour(core::kCyan);
  WriteLines(sys, {"", "", "Two options for the printer port driving the motor driver transistors",
                   "are found - those inverting the printer port outputs and those that",
                   "do not.  The program supports both types.", "",
                   "NOTE: Answer YES if you are running a standard Tolvane system."});
  con.Write("Does your drive electronics have this inversion circuit? <N> : ");
  const std::uint8_t invert = AnswerKey(sys);
  con.WriteLn();
  d.invert_outputs = IsYes(invert) ? 1 : 0;
  // The patterns come first, because RewritePort has to send its byte in the new form; the other
  // order would leave the port in the old one.
  drive::BuildPhasePatterns(sys);
  RewritePort(sys);

  con.SetTextColour(core::kGreen);
  WriteLines(sys, {"", "", "If you find that your Altitude and Azimuth motors are switched",
                   "around, you could rectify this by switching cables, plugs, etc.",
                   "However, you can simply swap them over in software right here.", "",
                   "NOTE:  The other motor parameters might need to re-determined again!", "",
                   "NOTE: Answer YES if you are running a standard Tolvane system."});
  con.Write("Do you want to switch the Altitude & Azimuth motors around? <N> ");
  if (IsYes(AnswerKey(sys))) {
    // A toggle, not a setting: answering Y in two separate runs brings back the first arrangement.
    // Only the held phases move with it; step angles, signs and delays stay with their axis name.
    d.swap_motors = !d.swap_motors;
    // The windings stay as they are: each motor keeps the phase it holds under its new
    // name, so the byte on the port does not change and neither motor jumps.
    std::swap(sys.mount.alt.phase, sys.mount.az.phase);
  }
  // Reached after either answer. The phases must already be swapped at this point, since
  // RewritePort may write them out under the new mapping.
  drive::BuildPhasePatterns(sys);
  RewritePort(sys);

  con.SetTextColour(core::kCyan);
  con.WriteLn();
  WriteLines(sys, {"", "Depending on the gearing of your mount the Arrow-key movement during",
                   "satellite tracking could be found to be too slow.  This can be speeded",
                   "up by increasing the number of steps moved per keystroke.", ""});
  // At least one step: fewer would stop or reverse the centring keys.
  const std::string prompt =
      "Enter the number of steps required per keystroke. <" + core::FormatInteger(d.steps_per_key) + "> ";
  // The lower bound of 1 also refuses text that is not a number, as that counts as 0.
  d.steps_per_key = AskWholeNumber(sys, prompt, core::kCyan, d.steps_per_key, 1, kLargestWhole);
}

}  // namespace altaz::calibration
