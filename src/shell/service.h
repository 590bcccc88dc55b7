// The program as a service without a terminal (altaz --serve): the start-up's files and
// port search with what its screen would say told as log lines, then the endpoints.
#pragma once
#include "core/system.h"
#include "platform/service_log.h"
#include "remote/headless_service.h"
#include "shell/session.h"

namespace altaz::shell {

// Reads the data files as every start does, searches the printer ports (several found: the first
// is taken, and said so), and tells the position, a doubt left by a stop mid-move and
// the start-up's notes. False, told, when no port answers: the service has nothing to
// drive.
bool ServiceStartUp(System& sys, Session& session, platform::ServiceLog& log);
// The start-up, then the endpoints until a signal (the QuitRequest, thrown on to the
// caller, which runs EmergencyStop). 1 when the start-up or a listener failed.
int RunService(System& sys, Session& session, remote::ServedEndpoints served, platform::ServiceLog& log);

}  // namespace altaz::shell
