#include "platform/service_log.h"

#include <sys/stat.h>
#include <systemd/sd-daemon.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace altaz::platform {

bool IsJournalStream(const char* journal_stream, int fd) {
  if (journal_stream == nullptr) return false;
  std::uintmax_t device = 0, inode = 0;
  char end = 0;
  if (std::sscanf(journal_stream, "%ju:%ju%c", &device, &inode, &end) != 2) return false;
  struct stat st {};
  if (fstat(fd, &st) != 0) return false;
  return static_cast<std::uintmax_t>(st.st_dev) == device && static_cast<std::uintmax_t>(st.st_ino) == inode;
}

SystemdServiceLog::SystemdServiceLog() : journal_(IsJournalStream(std::getenv("JOURNAL_STREAM"), STDERR_FILENO)) {
  std::uint64_t usec = 0;
  // The variables stay for the program's own children: none are started.
  if (sd_watchdog_enabled(0, &usec) > 0) watchdog_ns_ = static_cast<std::int64_t>(usec) * 1000;
}

void SystemdServiceLog::Event(EventLevel level, std::string_view text) {
  std::string line;
  // The journal names the unit on every line already.
  line = journal_ ? "<" + std::to_string(static_cast<int>(level)) + ">" : std::string("altaz: ");
  line += text;
  line += '\n';
  // One write per line, so that lines never interleave with another writer's.
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void SystemdServiceLog::Notify(std::string_view assignment) { sd_notify(0, std::string(assignment).c_str()); }

}  // namespace altaz::platform
