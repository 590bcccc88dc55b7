#include "settings/refraction_setting.h"

#include <string>
#include <string_view>

#include "core/key_input.h"
#include "core/number_text.h"
#include "core/site_files.h"
#include "platform/terminal.h"
#include "screen/screen.h"

namespace altaz::settings {

namespace {

// The prompt with the present value in angle brackets; an empty line keeps it, a number
// outside the range asks again with the range, text that is no number asks again.
double AskKeeping(System& sys, std::string_view prompt, double present, const core::Range& range) {
  auto& con = sys.console;
  for (;;) {
    con.Write(std::string(prompt) + " <" + core::ShortNumber(present) + "> : ");
    const std::string line = con.ReadLine(core::kTypedLineLength);
    if (line.find_first_not_of(' ') == std::string::npos) return present;
    const auto v = core::FirstReal(line);
    if (v && range.Holds(*v)) return *v;
    if (v) {
      con.SetTextColour(core::kLightRed);
      con.WriteLine("Please enter a number from " + range.Text() + ".");
      con.ErrorBeep();
      con.SetTextColour(core::kGreen);
    }
  }
}

}  // namespace

void SetRefraction(System& sys) {
  auto& con = sys.console;
  auto& r = sys.refraction;
  screen::OpenOperationScreen(sys, "Refraction");
  con.WriteLine("The air lifts what the tube sees: 5.3' at 10");
  con.WriteLine("degrees up, 1.7' at 30. With the correction on,");
  con.WriteLine("every sky target is pointed at its refracted");
  con.WriteLine("altitude, and the RA & DEC shown are without it.");
  con.WriteLn();
  con.Write(std::string("Correct for refraction (Y/N) <") + (r.on ? "Y" : "N") + "> ");
  const std::uint8_t answer = core::ReadKeyIntoKey(sys).code;
  if (answer == platform::key::kEsc) return;  // nothing changed, and the menu ends too
  if (answer == 'Y' || answer == 'y') r.on = true;
  if (answer == 'N' || answer == 'n') r.on = false;
  con.WriteLine(r.on ? "Y" : "N");
  if (r.on) {
    r.pressure_hpa = AskKeeping(sys, "Pressure in hPa", r.pressure_hpa, core::kPressureRange);
    r.temperature_c =
        AskKeeping(sys, "Temperature in " + std::string(core::kDegreeSign) + "C", r.temperature_c, core::kTemperatureRange);
  }
  core::SaveRefraction(sys);
}

}  // namespace altaz::settings
