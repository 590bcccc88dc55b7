// What a service tells the machine that runs it: one line per event on stderr (with the
// journal's priority prefix when stderr is the journal) and the service manager's
// notifications (ready, status, stopping, the watchdog's keep-alive).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace altaz::platform {

// syslog's priorities, as the journal reads them from a line's "<N>" prefix.
enum class EventLevel { kError = 3, kWarning = 4, kNotice = 5, kInfo = 6 };

class ServiceLog {
 public:
  virtual ~ServiceLog() = default;
  // One event, one line (a line end in `text` is not expected).
  virtual void Event(EventLevel level, std::string_view text) = 0;
  // Tells the service manager "READY=1", "STATUS=...", "STOPPING=1" or "WATCHDOG=1";
  // nothing without one.
  virtual void Notify(std::string_view assignment) = 0;
  // How often the manager's watchdog wants "WATCHDOG=1", in nanoseconds; 0 when it
  // keeps no watch.
  virtual std::int64_t WatchdogIntervalNs() const = 0;
};

// stderr and systemd's notification socket (NOTIFY_SOCKET), through libsystemd.
class SystemdServiceLog : public ServiceLog {
 public:
  // Reads JOURNAL_STREAM, NOTIFY_SOCKET and WATCHDOG_USEC as the process was started.
  SystemdServiceLog();
  void Event(EventLevel level, std::string_view text) override;
  void Notify(std::string_view assignment) override;
  std::int64_t WatchdogIntervalNs() const override { return watchdog_ns_; }

 private:
  bool journal_ = false;
  std::int64_t watchdog_ns_ = 0;
};

// True when `journal_stream` ("DEVICE:INODE", as systemd sets JOURNAL_STREAM) names the
// open file `fd`: then stderr goes to the journal and its lines take the prefixes.
bool IsJournalStream(const char* journal_stream, int fd);

}  // namespace altaz::platform
