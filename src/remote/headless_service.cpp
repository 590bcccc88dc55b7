#include "remote/headless_service.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "core/number_text.h"
#include "core/setup_files.h"
#include "drive/port_output.h"
#include "drive/slew.h"
#include "platform/terminal.h"
#include "remote/follow_rotator.h"
#include "remote/rotator_endpoint.h"
#include "remote/run_screen.h"
#include "remote/serve_planetarium.h"
#include "screen/screen.h"
#include "screen/slew_screen.h"

namespace altaz::remote {

namespace {

using platform::EventLevel;

constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();
// While the planetarium's target is tracked, the clients are heard this long per pass.
constexpr std::int64_t kTrackingPassNs = 1'000'000;

// The input both endpoints' listeners watch, for one wait.
platform::InputWatch BothWatches(const platform::TcpListener& a, const platform::TcpListener& b) {
  platform::InputWatch w = a.Watch();
  const platform::InputWatch other = b.Watch();
  w.fds.insert(w.fds.end(), other.fds.begin(), other.fds.end());
  w.ready_at_ns = std::min(w.ready_at_ns, other.ready_at_ns);
  return w;
}

class HeadlessService {
 public:
  HeadlessService(System& sys, ServedEndpoints served, platform::ServiceLog& log)
      : sys_(sys),
        served_(served),
        log_(log),
        rotator_(sys),
        planetarium_(sys, {.serve = [this](std::int64_t until) { ServeAll(until); },
                           .yield = [this] { return pending_.has_value() || rotator_stop_; },
                           .tell = [this](const std::string& e) {
                             log_.Event(EventLevel::kInfo, "LX200 " + planetarium_.endpoint().speaking() + ": " + e);
                           },
                           .others_slewing =
                               [this] {
                                 return follower_.activity() == RotatorActivity::kSlewing ||
                                        follower_.activity() == RotatorActivity::kTracking;
                               }}),
        follower_(sys, rotator_, {.serve = [this](std::int64_t until) { ServeAll(until); },
                                  .yield = [this] { return planetarium_.orders() != orders_seen_; },
                                  .show = {},
                                  .redraw = {}}) {}

  int Run() {
    // A slew refused for the setup would wait for a key nobody can press.
    if (const auto problems = drive::SlewSetupProblems(sys_); !problems.empty()) {
      for (const auto& p : problems) log_.Event(EventLevel::kError, "Cannot slew with this drive setup:" + screen::ProblemLine(p));
      log_.Event(EventLevel::kError, "Correct it in the Mount Calibration menu (altaz without --serve)");
      return 1;
    }
    std::string error;
    if (served_.lx200 && !planetarium_.endpoint().Open(error)) return ListenFailed(planetarium_.endpoint().address(), error);
    if (served_.rotator && !rotator_.Open(error)) return ListenFailed(rotator_.address(), error);
    if (served_.lx200) {
      planetarium_.endpoint().set_log([this](const std::string& e) { log_.Event(EventLevel::kInfo, e); });
      log_.Event(EventLevel::kNotice, "Listening for LX200 clients on " + planetarium_.endpoint().address());
    }
    if (served_.rotator) {
      rotator_.set_log([this](const std::string& e) { log_.Event(EventLevel::kInfo, e); });
      log_.Event(EventLevel::kNotice, "Listening for rotator (rotctld protocol) clients on " + rotator_.address());
    }
    // The mount holds where it is from the start, as it does between the clients' moves.
    if (sys_.mount.motors_off) {
      drive::Energise(sys_);
      sys_.mount.motors_off = false;
    }
    if (served_.lx200) planetarium_.Begin();
    saves_seen_ = sys_.position_file.saves;
    watchdog_ns_ = log_.WatchdogIntervalNs() / 2;
    if (watchdog_ns_ > 0) next_watchdog_ = Now() + watchdog_ns_;
    log_.Notify("READY=1");
    TellStatus();
    last_move_ns_ = Now();
    for (;;) {
      sys_.platform.terminal.KeyWaiting();  // a signal ends the service here
      if (!HasWork()) {
        const std::int64_t rest_at = rest_saved_ ? kNever : last_move_ns_ + kRestBeforeSaveNs;
        sys_.console.WaitForKey(std::min(rest_at, next_watchdog_),
                                BothWatches(sys_.platform.lx200_listener, sys_.platform.rotator_listener));
      }
      // Tracking passes a millisecond apart; a command waiting is taken at once.
      const bool tracking = planetarium_.HasWork() && !planetarium_.ActionWaiting() && !pending_ && !rotator_stop_;
      ServeAll(tracking ? Now() + kTrackingPassNs : Now());
      if (rotator_stop_) {
        rotator_stop_ = false;
        follower_.Stopped();
      }
      if (pending_) {
        const RotatorTarget t = *pending_;
        pending_.reset();
        planetarium_.GiveWay();
        orders_seen_ = planetarium_.orders();
        follower_.MoveTo(t);
        last_owner_rotator_ = true;
        Moved();
      } else if (planetarium_.HasWork()) {
        orders_seen_ = planetarium_.orders();
        follower_.Unreference();
        planetarium_.Work();
        last_owner_rotator_ = false;
        Moved();
      } else if (!rest_saved_ && Now() - last_move_ns_ >= kRestBeforeSaveNs) {
        if (follower_.Rest()) {
          core::SavePositionIfMoved(sys_);
          rest_saved_ = true;
        } else {
          last_move_ns_ = Now();  // still stepping to the rotator's last position
        }
      }
      TellSaves();
      TellStatus();
    }
  }

 private:
  std::int64_t Now() { return sys_.platform.clock.MonotonicNanos(); }
  bool HasWork() const { return pending_.has_value() || rotator_stop_ || planetarium_.HasWork(); }

  int ListenFailed(const std::string& address, const std::string& error) {
    log_.Event(EventLevel::kError, "Cannot listen on " + address + " : " + error);
    return 1;
  }

  void Moved() {
    last_move_ns_ = Now();
    rest_saved_ = false;
  }

  // Answers both endpoints' clients until `until` (a moment past: one look each), and
  // takes the rotator's newest position or stop; while the rotator's own slew runs, its
  // watch takes them instead. Keeps the watchdog fed through long slews.
  void ServeAll(std::int64_t until) {
    for (;;) {
      if (served_.rotator) {
        rotator_.Service(Now());
        if (follower_.activity() != RotatorActivity::kSlewing) TakeRotator();
      }
      if (served_.lx200) {
        planetarium_.endpoint().Service(Now());
        // A command to the planetarium endpoint after the rotator's is the newer (a motion
        // still ramping down after the rotator's came is not).
        if (planetarium_.orders() != orders_seen_) pending_.reset();
      }
      FeedWatchdog();
      TellStatus();
      if (Now() >= until || pending_ || rotator_stop_ || planetarium_.ActionWaiting() || rotator_.target_waiting() ||
          rotator_.stop_waiting())
        return;
      try {
        sys_.console.WaitForKey(std::min(until, next_watchdog_),
                                BothWatches(sys_.platform.lx200_listener, sys_.platform.rotator_listener));
      } catch (const platform::QuitRequest&) {
        // Heard again at the move's next look at the terminal, which ramps it down.
        return;
      }
    }
  }

  // The planetarium clients' orders taken so far are older than what the rotator's
  // client now asks.
  void TakeRotator() {
    if (rotator_.TakeStop()) {
      pending_.reset();
      rotator_stop_ = true;
      planetarium_.GiveWay();
      orders_seen_ = planetarium_.orders();
    }
    if (auto t = rotator_.TakeTarget()) {
      pending_ = t;
      planetarium_.GiveWay();
      orders_seen_ = planetarium_.orders();
    }
  }

  void FeedWatchdog() {
    if (watchdog_ns_ <= 0 || Now() < next_watchdog_) return;
    log_.Notify("WATCHDOG=1");
    next_watchdog_ = Now() + watchdog_ns_;
  }

  void TellSaves() {
    if (sys_.position_file.saves == saves_seen_) return;
    saves_seen_ = sys_.position_file.saves;
    // What was written: a tracking run begun since the save has the mount's record.
    const PositionFileState& saved = sys_.position_file;
    log_.Event(EventLevel::kInfo, "Saved POSITION.DAT: Alt " + core::FormatFixed(saved.saved_alt, 1, 4) + "  Az " +
                                      core::FormatFixed(screen::DisplayAzimuth(saved.saved_az), 1, 4));
  }

  void TellStatus() {
    std::string status;
    // The endpoint whose client moved the mount last says what it does.
    if (!served_.lx200 || follower_.activity() == RotatorActivity::kSlewing ||
        follower_.activity() == RotatorActivity::kTracking || (!planetarium_.HasWork() && last_owner_rotator_)) {
      status = std::string("rotator: ") + RotatorActivityText(follower_.activity());
    } else {
      status = "LX200: " + planetarium_.state();
    }
    if (status == status_) return;
    status_ = status;
    log_.Notify("STATUS=" + status);
  }

  System& sys_;
  ServedEndpoints served_;
  platform::ServiceLog& log_;
  RotatorEndpoint rotator_;
  PlanetariumMotion planetarium_;
  RotatorMotion follower_;
  std::optional<RotatorTarget> pending_;  // the rotator's newest position, not yet begun
  bool rotator_stop_ = false;             // the rotator's stop, not yet taken by the mount
  bool last_owner_rotator_ = false;
  long orders_seen_ = 0;  // the planetarium clients' orders older than the mount's present owner
  std::int64_t last_move_ns_ = 0;
  bool rest_saved_ = true;
  long saves_seen_ = 0;
  std::int64_t watchdog_ns_ = 0;
  std::int64_t next_watchdog_ = kNever;
  std::string status_;
};

}  // namespace

int ServeHeadless(System& sys, ServedEndpoints served, platform::ServiceLog& log) {
  return HeadlessService(sys, served, log).Run();
}

}  // namespace altaz::remote
