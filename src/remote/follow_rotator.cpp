#include "remote/follow_rotator.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "astro/pointing_model.h"
#include "core/key_input.h"
#include "core/number_text.h"
#include "core/setup_files.h"
#include "drive/azimuth.h"
#include "drive/port_output.h"
#include "drive/slew.h"
#include "drive/track_step.h"
#include "remote/rotator_endpoint.h"
#include "remote/run_screen.h"
#include "screen/screen.h"

namespace altaz::remote {

namespace {

// A target further than this on either axis is reached with a slew (ramped, Q stops
// it); a nearer one with a tracking step at the track speeds. A client that sends a
// position every second thus tracks a satellite smoothly and still reaches the start of
// a pass quickly. Degrees.
constexpr double kTrackingReach = 3.0;

// So long after the last position reached by tracking steps the mount counts as resting
// on its target: longer than a rotator client's cycle (gpredict's is 1 s or less).
constexpr std::int64_t kTrackingLapseNs = 3'000'000'000;

// Window rows of the run screen; the window's top is screen row 2, the title's.
constexpr int kInfoRow = 4;
constexpr int kClientRow = 6;
constexpr int kCommandRow = 7;
constexpr int kTargetRow = 8;
constexpr int kHeldRow = 9;
constexpr int kMountRow = 10;
constexpr int kDroppedRow = 11;
constexpr int kQuitRow = 12;
// The slew screen's top row (of the screen), below the run's rows.
constexpr int kSlewScreenTop = 15;

std::string Degrees(double value, int width) { return core::FormatFixed(value, width, 2) + std::string(core::kDegreeSign); }

}  // namespace

const char* RotatorActivityText(RotatorActivity a) {
  switch (a) {
    case RotatorActivity::kWaiting: return "waiting for a position";
    case RotatorActivity::kSlewing: return "slewing";
    case RotatorActivity::kOnTarget: return "on target";
    case RotatorActivity::kTracking: return "tracking";
    case RotatorActivity::kStopped: return "stopped, holding";
  }
  return "";
}

RotatorMotion::RotatorMotion(System& sys, RotatorEndpoint& endpoint, RotatorHooks hooks)
    : sys_(sys), m_(sys.mount), endpoint_(endpoint), hooks_(std::move(hooks)) {}

RotatorMotion::~RotatorMotion() = default;

void RotatorMotion::EndTracking() {
  if (!tracking_) return;
  const std::unique_ptr<drive::TrackingRun> run = std::move(tracking_);
  run->End();
}

void RotatorMotion::Stopped() {
  EndTracking();
  activity_ = RotatorActivity::kStopped;
}

void RotatorMotion::Unreference() {
  EndTracking();
  referenced_ = false;
}

bool RotatorMotion::Rest() {
  if (!tracking_) return true;
  const core::MotionSnapshot counted = core::CountedMotion(sys_.motion, m_);
  if (sys_.platform.clock.MonotonicNanos() - counted.last_write_ns < kRestBeforeSaveNs) return false;
  EndTracking();
  return true;
}

RotatorMotion::Aim RotatorMotion::AimAt(const RotatorTarget& t) const {
  Aim aim;
  aim.mount = astro::MountAngles(sys_, t.el, t.az);
  // While the core makes tracking steps, where it has counted the mount so far.
  const core::MotionSnapshot at = core::CountedMotion(sys_.motion, m_);
  aim.near_az = drive::ShortWayAzimuth(at.az, aim.mount.az);
  aim.near = !(std::fabs(aim.mount.alt - at.alt) > kTrackingReach || std::fabs(aim.near_az - at.az) > kTrackingReach);
  return aim;
}

RotatorActivity RotatorMotion::activity() const {
  if (activity_ == RotatorActivity::kTracking &&
      sys_.platform.clock.MonotonicNanos() - last_track_ns_ >= kTrackingLapseNs)
    return RotatorActivity::kOnTarget;
  return activity_;
}

void RotatorMotion::Show(const RotatorTarget* target) {
  if (hooks_.show) hooks_.show(target);
}

// Answers the clients inside a step's delay, never past the moment the delay can end.
void RotatorMotion::ServeDuringStep() {
  const std::int64_t until = sys_.mount.step_delay_end_ns - kAnswerMarginNs;
  if (hooks_.serve) {
    hooks_.serve(until);
  } else if (until > sys_.platform.clock.MonotonicNanos()) {
    endpoint_.Service(until);
  }
}

bool RotatorMotion::MoveTo(const RotatorTarget& t) {
  // The client's position is where the optics are to point; the mount goes to the
  // angles that point them there.
  const Aim aim = AimAt(t);
  const astro::AltAz& mount = aim.mount;
  const double near_az = aim.near_az;
  Show(&t);
  bool keep_on = true;
  if (!aim.near) {
    EndTracking();  // the mount's record is the main thread's again
    m_.alt.target = mount.alt;
    activity_ = RotatorActivity::kSlewing;
    Show(nullptr);
    // The slew takes the short way unless the cable-snag option is set.
    m_.az.target = mount.az;
    sys_.key = 0;
    // A client's stop ramps the slew down; a newer position re-targets it before its
    // next step. Once a stop is asked for, positions wait for the run: the slew hears
    // nothing more while it ramps down. Another endpoint's command ends it the same way.
    // The run's rows stay up above the slew screen, the Mount row saying "slewing".
    const drive::SlewEnd end =
        drive::SlewMount(sys_, {.route = drive::AzimuthRoute::kAsSetUp,
                                .watch = [this]() -> drive::SlewRequest {
                                  ServeDuringStep();
                                  if (endpoint_.stop_waiting() || (hooks_.yield && hooks_.yield()))
                                    return drive::SlewRequest::Stop();
                                  if (auto next = endpoint_.TakeTarget()) {
                                    Show(&*next);
                                    const astro::AltAz angles = astro::MountAngles(sys_, next->el, next->az);
                                    return drive::SlewRequest::NewTarget(angles.alt, angles.az);
                                  }
                                  return drive::SlewRequest::GoOn();
                                },
                                .screen_top = kSlewScreenTop});
    // Q stops the run, whether it stopped the slew or answered a refused one.
    keep_on = end != drive::SlewEnd::kStoppedByKey &&
              !(end == drive::SlewEnd::kRefused && (sys_.key == 'Q' || sys_.key == 'q'));
    referenced_ = false;  // tracking counts from where the slew ended
    activity_ = end == drive::SlewEnd::kArrived ? RotatorActivity::kOnTarget : RotatorActivity::kStopped;
    last_slew_ = end;
    if (hooks_.redraw) hooks_.redraw();
  } else {
    if (!referenced_) {
      EndTracking();
      drive::StartTrackingRun(m_);
      referenced_ = true;
    }
    activity_ = RotatorActivity::kTracking;
    if (!tracking_) {
      drive::TrackingRun::Options options;
      options.during = [this] { ServeDuringStep(); };
      // The pass waits for the client's next line (a position or a stop ends the wait).
      options.serve = [this](std::int64_t until) {
        if (hooks_.serve) {
          hooks_.serve(until);
          return;
        }
        endpoint_.Service(until, true);
        // What the client asked is the core's at once, before the run's screen is drawn:
        // a stop ends the steps, a newer near position re-targets them (the run's loop
        // then takes both as ever).
        if (endpoint_.stop_waiting()) {
          tracking_->Halt();
        } else if (const auto& next = endpoint_.waiting_target()) {
          if (const Aim aim = AimAt(*next); aim.near) tracking_->Retarget(aim.mount.alt, aim.near_az);
        }
      };
      tracking_ = std::make_unique<drive::TrackingRun>(sys_, std::move(options));
    }
    tracking_->Pass(mount.alt, near_az);
    last_track_ns_ = sys_.platform.clock.MonotonicNanos();
  }
  return keep_on;
}

namespace {

class FollowRun {
 public:
  explicit FollowRun(System& sys)
      : sys_(sys),
        m_(sys.mount),
        endpoint_(sys),
        motion_(sys, endpoint_, {.serve = {}, .yield = {}, .show = [this](const RotatorTarget* t) {
                                   if (t != nullptr) ShowTarget(*t);
                                   ShowStatus();
                                 }, .redraw = [this] { DrawScreen(); }}) {}

  void Run() {
    screen::OpenOperationScreen(sys_, kTitle);
    sys_.console.HideCursor();
    std::string error;
    if (!endpoint_.Open(error)) {
      ReportListenError(sys_, endpoint_.address(), error);
      return;
    }
    // The mount holds where it is from the start, as it will between the client's moves.
    if (m_.motors_off) {
      drive::Energise(sys_);
      m_.motors_off = false;
    }
    DrawScreen();
    last_move_ns_ = Now();
    // Real time is the motion core's, while it moves: the run answers from the main
    // thread at normal priority, idle or not.
    for (;;) {
      screen::ShowTimes(sys_);
      screen::ShowAltAz(sys_);
      screen::ShowRaDec(sys_);
      ShowStatus();
      if (!pending_) {
        // Nothing to move: wait for the client, a key, the clock's next second or the
        // moment the mount has rested long enough to be saved.
        const std::int64_t rest_at = rest_saved_ ? core::kNoDeadline : last_move_ns_ + kRestBeforeSaveNs;
        endpoint_.Service(std::min(sys_.platform.clock.NextSecondNanos(), rest_at), true);
      }
      if (endpoint_.TakeStop()) {
        pending_.reset();
        motion_.Stopped();
      }
      if (auto t = endpoint_.TakeTarget()) pending_ = t;
      if (sys_.console.KeyWaitingNow()) {  // the client's next line is not held up
        const std::uint8_t k = core::ReadKeyIntoKey(sys_).code;
        if (k == 'Q' || k == 'q') break;
      }
      if (pending_) {
        const RotatorTarget t = *pending_;
        pending_.reset();
        const bool keep_on = motion_.MoveTo(t);
        last_move_ns_ = Now();
        rest_saved_ = false;
        if (!keep_on) break;  // Q during a slew ends the run as well
        continue;
      }
      if (!rest_saved_ && Now() - last_move_ns_ >= kRestBeforeSaveNs) {
        if (motion_.Rest()) {
          core::SavePositionIfMoved(sys_);
          rest_saved_ = true;
        } else {
          last_move_ns_ = Now();  // still stepping to the last position: look again later
        }
      }
    }
    endpoint_.Close();
    motion_.Unreference();
    core::SavePositionIfMoved(sys_);
  }

 private:
  static constexpr const char* kTitle = "Follow a rotator client";

  std::int64_t Now() { return sys_.platform.clock.MonotonicNanos(); }

  void DrawScreen() {
    DrawRunScreen(sys_, kTitle, kInfoRow, "Listening on " + endpoint_.address() + "  (rotctld protocol)", kQuitRow);
    shown_changes_ = -1;
    shown_target_.clear();
    ShowStatus();
  }

  // The lines that change, rewritten only when they do.
  void ShowStatus() {
    std::string target = target_known_ ? "Alt " + Degrees(shown_target_alt_, 6) + "   Az " + Degrees(shown_target_az_, 7)
                                       : std::string("none");
    if (endpoint_.changes() == shown_changes_ && target == shown_target_ && shown_held_ == drawn_held_ &&
        motion_.activity() == shown_activity_) {
      return;
    }
    auto& con = sys_.console;
    con.SetTextWindow(3, 2, 53, 23);
    con.SetTextColour(core::kGreen);
    const int clients = endpoint_.client_count();
    WriteRunRow(sys_, kClientRow, clients == 0   ? std::string("Client       : none")
                         : clients == 1 ? "Client       : " + endpoint_.peer()
                                        : "Clients      : " + std::to_string(clients) + ", last " + endpoint_.peer());
    WriteRunRow(sys_, kCommandRow, "Last command : " + (endpoint_.last_command().empty() ? std::string("none")
                                                                                 : endpoint_.last_command()));
    WriteRunRow(sys_, kTargetRow, "Target       : " + target);
    WriteRunRow(sys_, kHeldRow, target_known_ && shown_held_ ? "               held at the low limit" : "");
    WriteRunRow(sys_, kMountRow, "Mount        : " + std::string(RotatorActivityText(motion_.activity())));
    WriteRunRow(sys_, kDroppedRow, DroppedRow(endpoint_.dropped()));
    shown_changes_ = endpoint_.changes();
    shown_target_ = target;
    drawn_held_ = shown_held_;
    shown_activity_ = motion_.activity();
  }

  // The target row's values; drawn with the next status update.
  void ShowTarget(const RotatorTarget& t) {
    target_known_ = true;
    shown_target_alt_ = t.el;
    shown_target_az_ = t.az;
    shown_held_ = t.held_at_limit;
  }

  System& sys_;
  MountState& m_;
  RotatorEndpoint endpoint_;
  RotatorMotion motion_;
  std::optional<RotatorTarget> pending_;
  bool target_known_ = false;
  double shown_target_alt_ = 0;
  double shown_target_az_ = 0;
  bool shown_held_ = false;  // the target shown was asked for below the low limit
  bool drawn_held_ = false;
  std::int64_t last_move_ns_ = 0;
  bool rest_saved_ = true;
  long shown_changes_ = -1;
  std::string shown_target_;
  RotatorActivity shown_activity_ = RotatorActivity::kWaiting;
};

}  // namespace

void FollowRotatorClient(System& sys) { FollowRun(sys).Run(); }

}  // namespace altaz::remote
