/*
 * Starts the drive without a screen and then hands control to the network endpoints. RunService
 * calls ServiceStartUp first and goes on to ServeHeadless only when a printer port was found. What
 * a user would read on the screen goes to the service log instead, and no step waits for a key.
 * The chosen port's address, its control register and the search flag are left in sys and session
 * for the code that runs later.
 */
#include "shell/service.h"

#include <string>

#include "core/number_text.h"
#include "core/setup_files.h"
#include "core/version.h"
#include "drive/port_output.h"
#include "screen/screen.h"
#include "shell/main_menu.h"

namespace altaz::shell {

using platform::EventLevel;

bool ServiceStartUp(System& sys, Session& session, platform::ServiceLog& log) {
  log.Event(EventLevel::kNotice, std::string("Starting ") + core::kProgramVersion);
  LoadStartUpFiles(sys, session);

  const drive::PortsAnswering answered = drive::ProbePrinterPorts(sys);
  int chosen = 0;
  // Counting down leaves the lowest answering port in chosen: when LPT1 and LPT3 answer, it
  // becomes 3 and then 1.
  for (int i = 3; i >= 1; --i) {
    if (answered[i]) chosen = i;
  }
  if (chosen == 0) {
    log.Event(EventLevel::kError, "No printer port found: the drive hardware will not function");
    return false;
  }
  // Ports below chosen did not answer, so only the higher ones can need a warning.
  for (int i = chosen + 1; i <= 3; ++i) {
    if (answered[i])
      log.Event(EventLevel::kWarning, "More than one printer port found: LPT" + std::to_string(chosen) +
                                          " is taken as the drive's; LPT" + std::to_string(i) + " is left alone");
  }
  sys.drive.port_address = sys.drive.lpt_addresses[chosen];
  log.Event(EventLevel::kNotice, "LPT" + std::to_string(chosen) + " -  Port found");
  session.port_searched = true;
  // Needs port_address from above, and comes before Deenergise so that the value kept predates the
  // idling of the port.
  session.saved_port_control = sys.platform.port.ReadControl(sys.drive.port_address);
  drive::Deenergise(sys);

  for (const auto& note : sys.startup_notes) log.Event(EventLevel::kWarning, note);
  log.Event(EventLevel::kNotice, "Last known position of the mount: Alt " +
                                     core::FormatFixed(sys.mount.alt.position, 1, 4) + "  Az " +
                                     core::FormatFixed(screen::DisplayAzimuth(sys.mount.az.position), 1, 4) +
                                     ", taken as the starting value");
  if (sys.position_file.doubtful) {
    // The last run ended in the middle of a move: the motors went on from the position on
    // disk by steps nobody saved.
    log.Event(EventLevel::kWarning, std::string(kStoppedWhileMovingLine1) + " " +
                                        "re-initialise it (a sync from the planetarium program, or Pointing & "
                                        "Tracking 1 or 2 on the terminal)");
  }
  return true;
}

int RunService(System& sys, Session& session, remote::ServedEndpoints served, platform::ServiceLog& log) {
  if (!ServiceStartUp(sys, session, log)) return 1;
  return remote::ServeHeadless(sys, served, log);
}

}  // namespace altaz::shell
