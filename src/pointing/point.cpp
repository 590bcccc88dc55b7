#include "pointing/point.h"

#include <string>

#include "core/number_text.h"
#include "drive/slew.h"
#include "screen/screen.h"

namespace altaz::pointing {

namespace {

constexpr const char* kStayPrompt = "(Enter to stay at present position) : ";

// A typed position: the present one for an empty line, else the number typed (0 for a
// text that is not wholly a number).
double TypedPosition(System& sys, double present) {
  std::string line = sys.console.ReadLine(core::kTypedLineLength);
  return line.empty() ? present : core::TextToNumber(line);
}

}  // namespace

void PointAtAltAz(System& sys) {
  auto& con = sys.console;
  auto& m = sys.mount;
  screen::OpenOperationScreen(sys, "Point mount at a specified Alt/Az position");
  con.WriteLine("If your mount has a cable that keeps wrapping");
  con.WriteLine("itself round the Azimuth axis, remember there");
  con.WriteLine("is a setting to prevent this.");
  con.WriteLn();
  con.WriteLine("Input required Altitude position, decimals OK");
  for (;;) {
    con.Write(kStayPrompt);
    m.target_alt = TypedPosition(sys, m.alt);
    // The limit itself is a position the mount may go to.
    if (m.target_alt >= sys.drive.alt_low_limit) break;
    con.ErrorBeep();
    con.WriteLine("Value less than Alt low limit - Try again! : ");
  }
  con.WriteLine("Input required Azimuth  position, decimals OK ");
  con.Write(kStayPrompt);
  m.target_az = TypedPosition(sys, m.az);
  drive::SlewMount(sys);
}

}  // namespace altaz::pointing
