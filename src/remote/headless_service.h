// The mount as a service without a screen (altaz --serve): the planetarium endpoint and
// the rotator endpoint together on their listeners, the newest command from any client
// of either moving the mount, one line per event in the service's log.
#pragma once
#include "core/system.h"
#include "platform/service_log.h"

namespace altaz::remote {

// Which endpoints the service runs.
struct ServedEndpoints {
  bool lx200 = true;
  bool rotator = true;
};

// Opens the endpoints (a listener that cannot open is told, and 1 comes back before
// anything is ready), energises the windings, tells the service manager it is ready, and
// serves until a signal: every way out is the terminal's QuitRequest (SIGTERM, SIGINT,
// SIGHUP, after the ramped stop of a move under way) or a run-time error. The position is
// saved whenever the mount has rested a second after moving. Real time is the motion's
// own while the mount moves (the motion core's, manual motion's); the service answers
// from the main thread at normal priority.
int ServeHeadless(System& sys, ServedEndpoints served, platform::ServiceLog& log);

}  // namespace altaz::remote
