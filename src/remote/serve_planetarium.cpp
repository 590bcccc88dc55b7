#include "remote/serve_planetarium.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "astro/coordinates.h"
#include "astro/pointing_model.h"
#include "astro/sky_clock.h"
#include "astro/sky_to_mount.h"
#include "core/key_input.h"
#include "core/number_text.h"
#include "core/setup_files.h"
#include "drive/port_output.h"
#include "drive/slew.h"
#include "drive/track_step.h"
#include "platform/terminal.h"
#include "remote/lx200_endpoint.h"
#include "remote/run_screen.h"
#include "screen/screen.h"

namespace altaz::remote {

namespace {

// While the run tracks, the endpoint is watched for this long per pass, so that an answer
// goes out as soon as its command arrives.
constexpr std::int64_t kIdleWaitNs = 1'000'000;

// Window rows of the run screen; the window's top is screen row 2, the title's.
constexpr int kInfoRow = 3;
constexpr int kClientRow = 5;
constexpr int kCommandRow = 6;
constexpr int kTargetRow = 7;
constexpr int kTargetAltAzRow = 8;
constexpr int kMountRow = 9;
constexpr int kNoteRow = 10;
constexpr int kIgnoredRow = 11;
constexpr int kDroppedRow = 12;
constexpr int kQuitRow = 13;

enum class State { kIdle, kSlewing, kTracking, kMoving, kStopped };

const char* StateText(State s) {
  switch (s) {
    case State::kIdle: return "idle";
    case State::kSlewing: return "slewing";
    case State::kTracking: return "tracking";
    case State::kMoving: return "moving";
    case State::kStopped: return "stopped";
  }
  return "";
}

// A fixed place on the sky, of date: ra hours 0..24, dec degrees.
struct Equatorial {
  double ra = 0;
  double dec = 0;
};

// Degrees above the horizon and from North through East.
struct Horizontal {
  double alt = 0;
  double az = 0;
};

// One axis of manual motion. Directions: +1 raises the altitude or increases the
// azimuth, -1 the other way, 0 at rest.
struct ManualAxis {
  int wanted = 0;  // what the clients ask for now
  int moving = 0;  // what the motor is doing
  int delay = 0;   // units: the present step delay while moving
};

// The slew delays lent to manual motion, given back however the motion ends.
class LentSlewDelays {
 public:
  explicit LentSlewDelays(System& sys)
      : sys_(sys), alt_(sys.drive.alt.slew_delay), az_(sys.drive.az.slew_delay), mode_(sys.mount.slew_mode) {}
  ~LentSlewDelays() {
    sys_.drive.alt.slew_delay = alt_;
    sys_.drive.az.slew_delay = az_;
    sys_.mount.slew_mode = mode_;
  }
  LentSlewDelays(const LentSlewDelays&) = delete;
  LentSlewDelays& operator=(const LentSlewDelays&) = delete;
  int alt() const { return alt_; }
  int az() const { return az_; }

 private:
  System& sys_;
  int alt_, az_;
  bool mode_;
};

std::string Degrees(double value, int width) {
  return core::FormatFixed(value, width, 2) + std::string(core::kDegreeSign);
}

}  // namespace

// The run's mount and its motion; with hooks (a run without this screen) it draws
// nothing and hears other endpoints through them.
class PlanetariumRun : public Lx200Mount {
 public:
  PlanetariumRun(System& sys, const PlanetariumHooks* hooks)
      : sys_(sys), m_(sys.mount), endpoint_(sys.platform.lx200_listener, sys.platform.clock, *this), hooks_(hooks) {}

  void Run() {
    screen::OpenOperationScreen(sys_, kTitle);
    sys_.console.HideCursor();
    std::string error;
    if (!endpoint_.Open(error)) {
      ReportListenError(sys_, endpoint_.address(), error);
      return;
    }
    // The mount holds where it is from the start, as it will between the clients' moves.
    if (m_.motors_off) {
      drive::Energise(sys_);
      m_.motors_off = false;
    }
    target_ = PointedAt();  // until a client sets one
    DrawScreen();
    last_move_ns_ = Now();
    // Real time is the motion core's while it slews or tracks, and manual motion's own
    // while it runs: the run answers from the main thread at normal priority, idle or not.
    for (;;) {
      screen::ShowTimes(sys_);
      screen::ShowAltAz(sys_);
      screen::ShowRaDec(sys_);
      ShowStatus();
      if (!tracked_ && !ActionWaiting() && !ManualWanted()) {
        // Nothing to do: block on the keyboard and the clients together until the clock's
        // next second or the moment the mount has rested long enough to be saved, then
        // take what came.
        const std::int64_t rest_at = rest_saved_ ? core::kNoDeadline : last_move_ns_ + kRestBeforeSaveNs;
        sys_.console.WaitForKey(std::min(sys_.platform.clock.NextSecondNanos(), rest_at),
                                sys_.platform.lx200_listener.Watch());
        endpoint_.Service(Now(), [this] { return ActionWaiting(); });
      } else {
        endpoint_.Service(Now() + kIdleWaitNs, [this] { return ActionWaiting(); });
      }
      if (sys_.console.KeyWaitingNow()) {  // the clients' next lines are not held up
        const std::uint8_t k = core::ReadKeyIntoKey(sys_).code;
        if (k == 'Q' || k == 'q') break;
      }
      if (sync_) ApplySync();
      if (stop_) {
        stop_ = false;
        tracked_.reset();
        if (state_ != State::kIdle) state_ = State::kStopped;
      }
      if (HasWork()) {
        if (!Work()) break;
        continue;
      }
      if (!rest_saved_ && Now() - last_move_ns_ >= kRestBeforeSaveNs) {
        core::SavePositionIfMoved(sys_);
        rest_saved_ = true;
      }
    }
    endpoint_.Close();
    core::SavePositionIfMoved(sys_);
  }

  // What the clients ask: answered at once, acted on by the run's loop.
  void Position(double& ra, double& dec) override {
    // A sync that waits for the mount to come to rest already counts.
    const Equatorial e = sync_ ? *sync_ : PointedAt();
    ra = e.ra;
    dec = e.dec;
  }
  void SetTargetRa(double hours) override { target_.ra = hours; }
  void SetTargetDec(double degrees) override { target_.dec = degrees; }
  bool Goto() override {
    const Horizontal h = HorizontalNow(target_);
    if (h.alt <= sys_.drive.alt_low_limit) {
      Note("Goto refused: the target is below the limit");
      return false;
    }
    note_.clear();
    Tell("Goto RA " + RaText(target_.ra, Lx200Precision::kHigh) + "  Dec " + DecText(target_.dec, Lx200Precision::kHigh) +
         " (Alt " + core::FormatFixed(h.alt, 1, 2) + "  Az " + core::FormatFixed(screen::DisplayAzimuth(h.az), 1, 2) + ")");
    goto_ = target_;
    stop_ = false;
    alt_.wanted = az_.wanted = 0;  // a goto during manual motion stops the motion first
    return true;
  }
  void Sync() override {
    Tell("Sync on RA " + RaText(target_.ra, Lx200Precision::kHigh) + "  Dec " + DecText(target_.dec, Lx200Precision::kHigh));
    sync_ = target_;
    if (!in_steps_ && !Busy()) ApplySync();
  }
  void StopAll() override {
    Tell("Stop");
    stop_ = true;
    goto_.reset();
    alt_.wanted = az_.wanted = 0;
  }
  void Move(Lx200Direction d) override {
    goto_.reset();  // the client takes over
    static constexpr const char* kNames[] = {"north (up)", "south (down)", "east", "west"};
    Tell(std::string("Move ") + kNames[static_cast<int>(d)]);
    switch (d) {
      case Lx200Direction::kNorth: alt_.wanted = 1; break;
      case Lx200Direction::kSouth: alt_.wanted = -1; break;
      case Lx200Direction::kEast: az_.wanted = -1; break;
      case Lx200Direction::kWest: az_.wanted = 1; break;
    }
  }
  void EndMove(Lx200Direction d) override {
    switch (d) {
      case Lx200Direction::kNorth: if (alt_.wanted == 1) alt_.wanted = 0; break;
      case Lx200Direction::kSouth: if (alt_.wanted == -1) alt_.wanted = 0; break;
      case Lx200Direction::kEast: if (az_.wanted == -1) az_.wanted = 0; break;
      case Lx200Direction::kWest: if (az_.wanted == 1) az_.wanted = 0; break;
    }
  }
  void SetRate(Lx200Rate r) override { rate_ = r; }
  bool Slewing() override { return goto_.has_value() || state_ == State::kSlewing; }
  Lx200SiteTime SiteTime() override {
    astro::ReadClock(sys_);
    const auto& c = sys_.clock;
    const auto& s = sys_.site;
    return {s.town, s.latitude, s.longitude, s.zone, c.hour, c.minute, c.second, c.day, c.month, c.year};
  }
  void Ignored(std::string_view command) override { ignored_ = std::string(command); }

  // A sync or a stop waiting, manual motion, a goto or tracking.
  bool HasWork() const { return ActionWaiting() || ManualWanted() || tracked_.has_value(); }
  // Takes a waiting sync and stop, then makes the next move: manual motion until both
  // axes rest, a goto's slew, or one pass of tracking. False when Q ended a move.
  bool Work() {
    if (sync_) ApplySync();
    if (stop_) {
      stop_ = false;
      tracked_.reset();
      if (state_ != State::kIdle) state_ = State::kStopped;
    }
    if (ManualWanted()) return MoveManually();
    if (goto_) return SlewToGoto();
    if (tracked_) TrackPass();
    return true;
  }
  // Another endpoint takes the mount: a goto not yet begun, manual motion and tracking
  // are dropped (a sync waiting still counts).
  void GiveWay() {
    goto_.reset();
    tracked_.reset();
    alt_.wanted = az_.wanted = 0;
    referenced_ = false;
    if (state_ != State::kIdle) state_ = State::kStopped;
  }
  const char* state_text() const { return StateText(state_); }
  const std::string& note() const { return note_; }
  Lx200Endpoint& endpoint() { return endpoint_; }
  // A command that changes what the mount does is waiting to be taken.
  bool ActionWaiting() const { return goto_ || stop_ || sync_ || alt_.wanted != alt_.moving || az_.wanted != az_.moving; }

 private:
  static constexpr const char* kTitle = "Serve a planetarium";

  std::int64_t Now() { return sys_.platform.clock.MonotonicNanos(); }

  bool ManualWanted() const { return alt_.wanted != 0 || az_.wanted != 0 || alt_.moving != 0 || az_.moving != 0; }
  // The mount is making steps the run has counted on: its position may not change under it.
  bool Busy() const { return state_ == State::kSlewing || state_ == State::kMoving; }
  // Another endpoint has asked for the mount: the move under way ends for it.
  // What a run without the screen tells of the clients' commands and the mount.
  void Tell(const std::string& event) {
    if (hooks_ != nullptr && hooks_->tell) hooks_->tell(event);
  }
  void Note(std::string text) {
    note_ = std::move(text);
    Tell(note_);
  }
  bool Yielding() const { return hooks_ != nullptr && hooks_->yield && hooks_->yield(); }

  // The sky of the moment, leaving the shared sky position as it was (a client may ask in
  // the middle of a slew).
  Equatorial PointedAt() {
    const SkyPosition saved = sys_.sky;
    astro::UpdateClock(sys_);
    const core::MotionSnapshot counted = core::CountedMotion(sys_.motion, m_);  // published while a slew runs
    // Where the model puts the optics for the counted angles, then the sky behind them.
    const astro::AltAz place = astro::TruePosition(sys_, counted.alt, counted.az);
    const astro::HorizontalPosition seen = astro::MountToSky(sys_, {place.alt, place.az});
    sys_.sky.altitude = seen.altitude;
    sys_.sky.azimuth = seen.azimuth;
    astro::HorizontalToEquatorial(sys_);
    const Equatorial e{sys_.sky.ra / 15, sys_.sky.dec};
    sys_.sky = saved;
    return e;
  }
  Horizontal HorizontalNow(const Equatorial& e) {
    const SkyPosition saved = sys_.sky;
    astro::UpdateClock(sys_);
    sys_.sky.ra = e.ra * 15;
    sys_.sky.dec = e.dec;
    sys_.sky.hour_angle = sys_.clock.lst - e.ra;
    astro::KeepHourAngle(sys_.sky.hour_angle);
    astro::EquatorialToHorizontal(sys_);
    const astro::HorizontalPosition pointed = astro::SkyToMount(sys_, {sys_.sky.altitude, sys_.sky.azimuth});
    const Horizontal h{pointed.altitude, pointed.azimuth};
    sys_.sky = saved;
    return h;
  }

  // The target is where the mount points, as initialising on an object says; a mount that
  // was tracking goes on tracking, now the synced target.
  void ApplySync() {
    const Equatorial e = *sync_;
    sync_.reset();
    const Horizontal h = HorizontalNow(e);
    // The counted position stays; the target becomes an alignment point, so the model
    // (and the position reported) puts the mount's angles on it.
    astro::AddAlignmentPoint(sys_, h.alt, h.az);
    // Told where the mount points: saved at once, and a doubt left by a stop mid-move is over.
    core::SaveMendedPosition(sys_);
    if (tracked_) {
      tracked_ = e;
      referenced_ = false;
    }
    Note("Synced on the target");
  }

  // Answers the clients inside a step's delay, never past the moment the delay can end.
  void ServeDuringStep() {
    const std::int64_t until = sys_.mount.step_delay_end_ns - kAnswerMarginNs;
    in_steps_ = true;
    if (hooks_ != nullptr) {
      hooks_->serve(until);
    } else if (until > Now()) {
      endpoint_.Service(until);
    }
    in_steps_ = false;
  }

  // A goto: the slew, then tracking; a newer goto re-targets the slew under way. False
  // when Q stopped the slew.
  bool SlewToGoto() {
    Equatorial e = *goto_;
    goto_.reset();
    const Horizontal h = HorizontalNow(e);
    if (h.alt <= sys_.drive.alt_low_limit) {
      Note("Goto dropped: the target has set");
      return true;
    }
    tracked_.reset();
    state_ = State::kSlewing;
    ShowStatus();
    // The slew counts whole steps, so the position it leaves is where the motors are.
    SetMountTarget(h);
    sys_.key = 0;
    const drive::SlewEnd end = drive::SlewMount(
        sys_, {.route = drive::AzimuthRoute::kAsSetUp, .watch = [this, &e]() -> drive::SlewRequest {
                 ServeDuringStep();
                 // A stop, a sync or manual motion ends the slew (through its ramp-down).
                 if (stop_ || sync_ || alt_.wanted != 0 || az_.wanted != 0 || Yielding()) return drive::SlewRequest::Stop();
                 if (!goto_) return drive::SlewRequest::GoOn();
                 e = *goto_;
                 goto_.reset();
                 const Horizontal next = HorizontalNow(e);
                 const astro::AltAz mount = astro::MountAngles(sys_, next.alt, next.az);
                 return drive::SlewRequest::NewTarget(mount.alt, mount.az);
               }});
    last_move_ns_ = Now();
    rest_saved_ = false;
    DrawScreen();
    if (end == drive::SlewEnd::kStoppedByKey) return false;
    if (end == drive::SlewEnd::kRefused) {
      state_ = State::kStopped;
      Tell("Goto refused: the drive setup cannot slew");
      return sys_.key != 'Q' && sys_.key != 'q';
    }
    if (end == drive::SlewEnd::kStoppedByWatch) {
      state_ = State::kStopped;
      Tell("Slew stopped");
      return true;
    }
    Tell("Slew ended on the target; tracking");
    // Tracking counts from where the slew ended; its first pass covers the way the sky
    // turned meanwhile.
    tracked_ = e;
    referenced_ = false;
    state_ = State::kTracking;
    return true;
  }

  // The mount's angles that point the optics at the true place.
  void SetMountTarget(const Horizontal& h) {
    const astro::AltAz mount = astro::MountAngles(sys_, h.alt, h.az);
    m_.alt.target = mount.alt;
    m_.az.target = mount.az;
  }

  // One pass of tracking the goto's target: its place now, and the steps to it.
  void TrackPass() {
    const Horizontal h = HorizontalNow(*tracked_);
    if (h.alt < sys_.drive.alt_low_limit) {
      tracked_.reset();
      state_ = State::kStopped;
      Note("Tracking ended: the target has set");
      return;
    }
    state_ = State::kTracking;
    if (h.alt == sys_.drive.alt_low_limit) return;
    if (!referenced_) {
      drive::StartTrackingRun(m_);
      referenced_ = true;
    }
    SetMountTarget(h);
    drive::TrackStep(sys_, [this] { ServeDuringStep(); });
  }

  // The delay of the chosen rate on one axis: the track delay for guiding, the slew delay
  // for slewing, and centring and finding a third and two thirds of the way between.
  int RateDelay(int track, int slew) const {
    switch (rate_) {
      case Lx200Rate::kGuide: return track;
      case Lx200Rate::kCentre: return track + (slew - track) / 3;
      case Lx200Rate::kFind: return track + 2 * (slew - track) / 3;
      case Lx200Rate::kSlew: return slew;
    }
    return track;
  }

  // The next step of one axis: starts at the track delay (or the rate's, if slower),
  // ramps towards the rate's delay, and on a stop or a reversal ramps back to the track
  // delay before it rests. `allowed` is false where a further step would run past a
  // limit.
  static void Advance(ManualAxis& a, int track, int rate, int increment, bool allowed) {
    const int want = allowed ? a.wanted : 0;
    if (a.moving == 0) {
      if (want != 0) {
        a.moving = want;
        a.delay = std::max(track, rate);
      }
      return;
    }
    if (want == a.moving) {
      if (a.delay > rate) a.delay = std::max(rate, a.delay - increment);
      if (a.delay < rate) a.delay = std::min(rate, a.delay + increment);
      return;
    }
    if (a.delay >= track) {
      a.moving = 0;  // at the track speed a motor stops at once
      return;
    }
    a.delay = std::min(track, a.delay + increment);
  }

  // Steps an axis still makes to stop from its present delay.
  static int StepsToStop(const ManualAxis& a, int track, int increment) {
    return a.delay >= track ? 0 : (track - a.delay + increment - 1) / increment;
  }

  // Manual motion until both axes rest again; false when Q ended it (after its ramp-down).
  bool MoveManually() {
    const bool was_tracking = tracked_.has_value();
    tracked_.reset();
    state_ = State::kMoving;
    ShowStatus();
    auto& d = sys_.drive;
    bool quit = false;
    std::optional<platform::QuitRequest> signalled;  // a signal's stop, to go on with after the ramp
    {
      drive::MotionScope motion(sys_);  // these steps are still the main thread's own
      LentSlewDelays lent(sys_);
      const int alt_track = d.alt.track_delay, az_track = d.az.track_delay;
      const int alt_inc = drive::RampIncrement(alt_track, lent.alt(), d.alt.ramp_steps);
      const int az_inc = drive::RampIncrement(az_track, lent.az(), d.az.ramp_steps);
      m_.slew_mode = true;
      for (;;) {
        try {
          if (!signalled && sys_.console.KeyWaiting()) {
            const std::uint8_t k = core::ReadKeyIntoKey(sys_).code;
            if (k == 'Q' || k == 'q') {
              quit = true;
              stop_ = true;
            }
          }
        } catch (const platform::QuitRequest& q) {
          // SIGTERM or a lost terminal: the motors ramp down first, as a slew's do.
          signalled = q;
        }
        if (quit || signalled || stop_ || goto_ || sync_ || Yielding()) alt_.wanted = az_.wanted = 0;
        // The altitude never runs past the low limit or the zenith: it starts its
        // ramp-down early enough to stop there.
        const double reach = (StepsToStop(alt_, alt_track, alt_inc) + 1) * d.alt.step_angle;
        // The limits are on where the optics point.
        const double alt_now = astro::TruePosition(sys_).alt;
        const bool alt_allowed = alt_.moving > 0 || alt_.wanted > 0 ? alt_now + reach <= 90
                                                                    : alt_now - reach >= d.alt_low_limit;
        // An axis joins a running one only at a delay it can start at: until the running
        // motor has slowed to it, the joining one waits, so neither rate jumps.
        const int alt_rate = RateDelay(alt_track, lent.alt()), az_rate = RateDelay(az_track, lent.az());
        const int alt_start = std::max(alt_track, alt_rate), az_start = std::max(az_track, az_rate);
        const bool alt_waits = alt_.moving == 0 && alt_.wanted != 0 && az_.moving != 0 && az_.delay < alt_start;
        const bool az_waits = az_.moving == 0 && az_.wanted != 0 && alt_.moving != 0 && alt_.delay < az_start;
        Advance(alt_, alt_track, az_waits ? std::max(alt_rate, az_start) : alt_rate, alt_inc,
                alt_allowed && !alt_waits);
        if (!alt_allowed && alt_.moving == 0) alt_.wanted = 0;  // at a limit: this move is over
        Advance(az_, az_track, alt_waits ? std::max(az_rate, alt_start) : az_rate, az_inc, !az_waits);
        if (alt_.moving == 0 && az_.moving == 0) break;
        if (alt_.moving != 0) m_.alt.dir = alt_.moving * d.alt.sign;
        if (az_.moving != 0) m_.az.dir = az_.moving * d.az.sign;
        auto during = [this] {
          if (hooks_ == nullptr) screen::ShowAltAz(sys_);
          ServeDuringStep();
        };
        if (alt_.moving != 0 && az_.moving != 0) {
          // Both together at the slower of the two delays, which both then hold: an axis
          // left alone goes on from it.
          const int shared = std::max(alt_.delay, az_.delay);
          alt_.delay = az_.delay = shared;
          d.alt.slew_delay = d.az.slew_delay = shared;
          m_.alt.position += alt_.moving * d.alt.step_angle;
          m_.az.position += az_.moving * d.az.step_angle;
          drive::StepBoth(sys_, during);
        } else if (alt_.moving != 0) {
          d.alt.slew_delay = alt_.delay;
          m_.alt.position += alt_.moving * d.alt.step_angle;
          drive::Step(sys_, Axis::Altitude, during);
        } else {
          d.az.slew_delay = az_.delay;
          m_.az.position += az_.moving * d.az.step_angle;
          drive::Step(sys_, Axis::Azimuth, during);
        }
      }
    }
    last_move_ns_ = Now();
    rest_saved_ = false;
    if (signalled) throw *signalled;
    if (quit) return false;
    if (stop_) {
      stop_ = false;
      state_ = State::kStopped;
    } else if (was_tracking && !goto_) {
      // Centring on a tracked object: tracking goes on from where the mount now points.
      tracked_ = PointedAt();
      referenced_ = false;
      state_ = State::kTracking;
    } else {
      state_ = State::kStopped;
    }
    return true;
  }

  void DrawScreen() {
    if (hooks_ != nullptr) return;
    DrawRunScreen(sys_, kTitle, kInfoRow, "Listening on " + endpoint_.address() + "  (LX200 protocol)", kQuitRow);
    shown_.clear();
    ShowStatus();
  }

  // The lines that change, rewritten only when they do.
  void ShowStatus() {
    if (hooks_ != nullptr) return;
    const Horizontal h = HorizontalNow(target_);
    std::string clients = endpoint_.client_count() == 0
                              ? std::string("none")
                              : std::to_string(endpoint_.client_count()) + ", last " + endpoint_.peer();
    std::string rows[] = {
        "Clients      : " + clients,
        "Last command : " + (endpoint_.last_command().empty() ? std::string("none") : endpoint_.last_command()),
        "Target       : RA " + RaText(target_.ra, Lx200Precision::kHigh) + "   Dec " +
            DecText(target_.dec, Lx200Precision::kHigh),
        "               Alt " + Degrees(h.alt, 6) + "   Az " + Degrees(screen::DisplayAzimuth(h.az), 7),
        "Mount        : " + std::string(StateText(state_)),
        note_,
        ignored_.empty() ? std::string() : "Ignored      : " + ignored_,
        DroppedRow(endpoint_.dropped()),
    };
    std::string all;
    for (const auto& r : rows) all += r + '\n';
    if (all == shown_) return;
    shown_ = all;
    auto& con = sys_.console;
    con.SetTextWindow(3, 2, 53, 23);
    con.SetTextColour(core::kGreen);
    const int at[] = {kClientRow, kCommandRow, kTargetRow, kTargetAltAzRow, kMountRow, kNoteRow, kIgnoredRow,
                      kDroppedRow};
    for (std::size_t i = 0; i < std::size(rows); ++i) WriteRunRow(sys_, at[i], rows[i]);
  }

  System& sys_;
  MountState& m_;
  Lx200Endpoint endpoint_;
  State state_ = State::kIdle;
  Equatorial target_;
  std::optional<Equatorial> goto_;     // a goto not yet begun
  std::optional<Equatorial> sync_;     // a sync waiting for the mount to rest
  std::optional<Equatorial> tracked_;  // the object being tracked
  bool stop_ = false;
  bool in_steps_ = false;
  bool referenced_ = false;
  ManualAxis alt_, az_;
  Lx200Rate rate_ = Lx200Rate::kCentre;
  std::string note_;
  std::string ignored_;
  std::string shown_;
  std::int64_t last_move_ns_ = 0;
  bool rest_saved_ = true;
  const PlanetariumHooks* hooks_;
};

void ServePlanetarium(System& sys) { PlanetariumRun(sys, nullptr).Run(); }

PlanetariumMotion::PlanetariumMotion(System& sys, PlanetariumHooks hooks)
    : hooks_(std::move(hooks)), run_(std::make_unique<PlanetariumRun>(sys, &hooks_)) {}
PlanetariumMotion::~PlanetariumMotion() = default;
Lx200Endpoint& PlanetariumMotion::endpoint() { return run_->endpoint(); }
bool PlanetariumMotion::HasWork() const { return run_->HasWork(); }
bool PlanetariumMotion::ActionWaiting() const { return run_->ActionWaiting(); }
void PlanetariumMotion::Work() { run_->Work(); }
void PlanetariumMotion::GiveWay() { run_->GiveWay(); }
std::string PlanetariumMotion::state() const { return run_->state_text(); }
const std::string& PlanetariumMotion::note() const { return run_->note(); }

}  // namespace altaz::remote
