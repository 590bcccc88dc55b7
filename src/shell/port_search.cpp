/*
 * Finds which of LPT1 to LPT3 answer, lists them in the left window and leaves the drive with one
 * port address. A single probe fills the table of answers, the report loop takes an address from
 * it, and the question replaces that address when several ports answered. The idle byte goes out
 * last, once the address is settled.
 */
#include "shell/port_search.h"

#include <optional>

#include "core/console.h"
#include "core/number_text.h"
#include "drive/port_output.h"

namespace altaz::shell {

void SearchPrinterPort(System& sys) {
  auto& con = sys.console;
  con.SetTextWindow(3, 5, 52, 23);
  con.SetTextColour(core::kYellow);
  con.ShowCursor();
  con.WriteLine("Printer port search result :");
  con.WriteLn();
  con.SetTextColour(core::kGreen);

  const drive::PortsAnswering answered = drive::ProbePrinterPorts(sys);
  int found = 0;
  for (int i = 1; i <= 3; ++i) {
    con.Write(" LPT");
    con.WriteInteger(i);
    if (answered[i]) {
      con.WriteLine(" -  Port found");
      // The last port found wins: with LPT1 and LPT3 answering, LPT3's address stands until the
      // question below.
      sys.drive.port_address = sys.drive.lpt_addresses[i];
      ++found;
    } else {
      con.WriteLine(" -  No port found");
    }
  }

  if (found == 0) {
    sys.drive.port_address = 0;
    con.WriteLn();
    con.WriteLine("ERROR:  NO  PRINTER  PORTS  FOUND!");
    con.ErrorBeep();
    con.WriteLine("        Drive hardware will not function.");
    con.ErrorBeep();
    return;
  }

  if (found > 1) {
    for (;;) {
      con.WriteLn();
      con.WriteLine("More than one printer port detected.");
      con.ErrorBeep();
      con.WriteLine("Type in the number only of the LPT port");
      con.Write("connected to the drive : ");
      std::optional<long> n = core::FirstInteger(con.ReadLine(core::kTypedLineLength));
      // The range test must come before the lookup, since the typed number indexes answered; a
      // line without a number, or a 4, asks again.
      if (n && *n >= 1 && *n <= 3 && answered[*n] && drive::PortAnswers(sys, static_cast<int>(*n))) {
        sys.drive.port_address = sys.drive.lpt_addresses[*n];
        break;
      }
    }
  }
  drive::Deenergise(sys);
}

}  // namespace altaz::shell
