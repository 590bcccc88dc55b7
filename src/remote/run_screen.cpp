/*
 * Draws a run screen's rows and its listen failure through the shared console: WriteRunRow sets
 * neither window nor colour, so callers set both first, as DrawRunScreen does.
 */
#include "remote/run_screen.h"

#include "core/console.h"
#include "core/key_input.h"
#include "screen/screen.h"

namespace altaz::remote {

void DrawRunScreen(System& sys, const std::string& title, int info_row, const std::string& listening,
                   int quit_row) {
  auto& con = sys.console;
  con.SetTextWindow(3, 2, 53, 23);
  con.ClearWindow();
  screen::WriteScreenTitle(sys, title);
  con.SetTextColour(core::kGreen);
  WriteRunRow(sys, info_row, listening);
  con.SetTextColour(core::kYellow);
  WriteRunRow(sys, quit_row, "Q to stop");
}

void WriteRunRow(System& sys, int row, const std::string& text) {
  auto& con = sys.console;
  con.MoveCursor(1, row);
  // Cut, then padded: 60 characters lose their last 10, and 20 gain 30 blanks, which wipe what a
  // longer text left on the row.
  std::string line = text.substr(0, kRunRowWidth);
  line.resize(kRunRowWidth, ' ');
  con.Write(line);
}

std::string DroppedRow(const std::string& peer) {
  // Written by WriteRunRow, the empty text becomes 50 blanks and clears an earlier notice.
  return peer.empty() ? std::string() : "Dropped      : " + peer + ", answers not read";
}

void ReportListenError(System& sys, const std::string& address, const std::string& error) {
  auto& con = sys.console;
  con.SetTextColour(core::kLightRed);
  con.WriteLn();
  con.WriteLine("Cannot listen on " + address + " :");
  // Only the error is cut to 50 characters; the address line goes out whole.
  con.WriteLine(error.substr(0, kRunRowWidth));
  con.ErrorBeep();
  con.WriteLn();
  con.SetTextColour(core::kYellow);
  con.Write("Press any key to return to the menu.");
  core::ReadKeyIntoKey(sys);
}

}  // namespace altaz::remote
