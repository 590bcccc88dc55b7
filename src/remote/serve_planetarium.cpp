#include "remote/serve_planetarium.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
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
#include "drive/late_step.h"
#include "drive/motion_core.h"
#include "drive/port_output.h"
#include "drive/slew.h"
#include "drive/track_step.h"
#include "platform/terminal.h"
#include "remote/lx200_endpoint.h"
#include "remote/park_position.h"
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
// The slew screen's top row (of the screen), below the run's rows, which stay.
constexpr int kSlewScreenTop = 16;
// The run's screen is drawn at most this often between moves, as often as the console
// hands the screen to the terminal; after a client's command, once the client has been
// quiet this long (a client on the local network asks again within it), but never more
// than one interval after the first command not yet shown.
constexpr std::int64_t kDrawIntervalNs = 33'000'000;
constexpr std::int64_t kQuietBeforeDrawNs = 2'000'000;
// The run's rows are rewritten this often while the mount moves (the clients, the clock).
constexpr std::int64_t kMotionRefreshNs = 250'000'000;
// How long the main thread serves the clients in one pass while manual motion runs in the
// core's thread (the screen's Altitude/Azimuth lines and the keys between passes).
constexpr std::int64_t kManualPassNs = 5'000'000;

// A sync further than this from where the mount points is no correction but a new
// initialisation, which belongs at the telescope: refused.
constexpr double kLargestSyncDegrees = 30;
// The guide rate: half the sidereal rate, in degrees a second of time.
constexpr double kGuideDegreesPerSecond = 0.5 * 360.0 / 86164.0905;

enum class State { kIdle, kSlewing, kTracking, kMoving, kStopped, kParking, kParked };

const char* StateText(State s) {
  switch (s) {
    case State::kIdle: return "idle";
    case State::kSlewing: return "slewing";
    case State::kTracking: return "tracking";
    case State::kMoving: return "moving";
    case State::kStopped: return "stopped";
    case State::kParking: return "parking";
    case State::kParked: return "parked";
  }
  return "";
}

// Which way an axis goes for a motion or guide direction: +1 up or clockwise.
int AxisSense(Lx200Direction d) { return d == Lx200Direction::kNorth || d == Lx200Direction::kWest ? 1 : -1; }
bool MovesAltitude(Lx200Direction d) { return d == Lx200Direction::kNorth || d == Lx200Direction::kSouth; }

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
  int owner = -1;  // the client that asked for it: its hang-up stops the motion
};

// Guiding on one axis: the tracked target's offset, and a guide motion held by a client.
struct GuideAxis {
  double offset = 0;  // degrees added to the tracked target's place
  int held = 0;       // +1/-1 while a motion key at the guide rate is held, else 0
  int owner = -1;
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

// An azimuth as the panel shows it, rounded to the hundredths first, so that 359.999
// reads 0.00 as the panel's does and never 360.00.
double ShownAzimuth(double az) { return screen::DisplayAzimuth(std::round(az * 100) / 100) + 0.0; }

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
    Begin();
    DrawScreen();
    last_move_ns_ = Now();
    // Real time is the motion core's while it slews or tracks, and manual motion's own
    // while it runs: the run answers from the main thread at normal priority, idle or not.
    for (;;) {
      // The screen is drawn at most so often, and a client's command is shown only once
      // the client has been quiet a moment: its next command, sent as soon as this one
      // was answered (a planetarium's :GD# after its :GR#), is answered before the
      // drawing, not after it.
      if (endpoint_.changes() != heard_changes_) {
        heard_changes_ = endpoint_.changes();
        if (!undrawn_since_) undrawn_since_ = Now();
        next_draw_ns_ = std::max(drawn_ns_ + kDrawIntervalNs,
                                 std::min(Now() + kQuietBeforeDrawNs, *undrawn_since_ + kDrawIntervalNs));
      }
      const bool drawn = Now() >= next_draw_ns_;
      if (drawn) {
        screen::ShowTimes(sys_);
        screen::ShowAltAz(sys_);
        screen::ShowRaDec(sys_);
        ShowStatus();
        drawn_ns_ = Now();
        next_draw_ns_ = drawn_ns_ + kDrawIntervalNs;
        undrawn_since_.reset();
      }
      if (!tracked_ && !ActionWaiting() && !ManualWanted()) {
        // Nothing to do: block on the keyboard and the clients together until the clock's
        // next second, the moment the mount has rested long enough to be saved or the
        // drawing left out, then take what came.
        const std::int64_t rest_at = rest_saved_ ? core::kNoDeadline : last_move_ns_ + kRestBeforeSaveNs;
        const std::int64_t draw_at = drawn ? core::kNoDeadline : next_draw_ns_;
        sys_.console.WaitForKey(std::min({sys_.platform.clock.NextSecondNanos(), rest_at, draw_at}),
                                sys_.platform.lx200_listener.Watch());
        endpoint_.Service(Now(), [this] { return ActionWaiting(); });
      } else {
        endpoint_.Service(Now() + kIdleWaitNs, [this] { return ActionWaiting(); });
      }
      if (sys_.console.KeyWaitingNow()) {  // the clients' next lines are not held up
        const std::uint8_t k = core::ReadKeyIntoKey(sys_).code;
        if (k == 'Q' || k == 'q') break;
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
    EndTrackingRun();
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
    if (parked_) {
      Note("Goto refused: the mount is parked");
      return false;
    }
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
    ++orders_;
    return true;
  }
  void Sync() override {
    Tell("Sync on RA " + RaText(target_.ra, Lx200Precision::kHigh) + "  Dec " + DecText(target_.dec, Lx200Precision::kHigh));
    if (parked_) {
      Note("Sync refused: the mount is parked");
      return;
    }
    if (const std::string why = SyncRefusal(target_); !why.empty()) {
      Note(why);
      return;
    }
    sync_ = target_;
    ++orders_;
    // Another endpoint's move ends first (its position may not change under it).
    const bool others_moving = hooks_ != nullptr && hooks_->others_slewing && hooks_->others_slewing();
    if (!in_steps_ && !Busy() && !others_moving) ApplySync();
  }
  void StopAll() override {
    Tell("Stop");
    ++orders_;
    stop_ = true;
    goto_.reset();
    alt_.wanted = az_.wanted = 0;
    HoldGuide(alt_guide_, 0, -1);
    HoldGuide(az_guide_, 0, -1);
    // A park stopped on its way is no park.
    if (park_goto_ || state_ == State::kParking) {
      park_goto_.reset();
      parked_ = false;
    }
  }
  void Move(Lx200Direction d) override {
    static constexpr const char* kNames[] = {"north (up)", "south (down)", "east", "west"};
    Tell(std::string("Move ") + kNames[static_cast<int>(d)]);
    if (parked_) {
      Note("Motion refused: the mount is parked");
      return;
    }
    if (rate_ == Lx200Rate::kGuide) {
      // At the guide rate the tracked target moves, and the mount follows it.
      if (!tracked_) {
        Note("Guiding refused: the mount is not tracking");
        return;
      }
      HoldGuide(MovesAltitude(d) ? alt_guide_ : az_guide_, AxisSense(d), endpoint_.speaking_id());
      return;
    }
    goto_.reset();  // the client takes over
    ++orders_;
    ManualAxis& a = MovesAltitude(d) ? alt_ : az_;
    a.wanted = AxisSense(d);
    a.owner = endpoint_.speaking_id();
  }
  void EndMove(Lx200Direction d) override {
    ManualAxis& a = MovesAltitude(d) ? alt_ : az_;
    if (a.wanted == AxisSense(d)) a.wanted = 0;
    GuideAxis& g = MovesAltitude(d) ? alt_guide_ : az_guide_;
    if (g.held == AxisSense(d)) HoldGuide(g, 0, -1);
  }
  void SetRate(Lx200Rate r) override { rate_ = r; }
  void Guide(Lx200Direction d, int ms) override {
    if (parked_) {
      Note("Guiding refused: the mount is parked");
      return;
    }
    if (!tracked_) {
      Note("Guiding refused: the mount is not tracking");
      return;
    }
    (MovesAltitude(d) ? alt_guide_ : az_guide_).offset += AxisSense(d) * kGuideDegreesPerSecond * ms / 1000.0;
  }
  void Park() override {
    if (parked_) return;  // parking or parked already
    Tell("Park");
    ++orders_;
    goto_.reset();
    alt_.wanted = az_.wanted = 0;
    park_goto_ = park_;
    parked_ = true;
    note_.clear();
  }
  void Unpark() override {
    if (!parked_) return;
    park_goto_.reset();
    parked_ = false;  // a park slew under way stops (its watch sees it)
    if (state_ == State::kParked) state_ = State::kIdle;
    Note("Unparked");
  }
  void SetParkHere() override {
    const core::MotionSnapshot counted = core::CountedMotion(sys_.motion, m_);
    park_ = {counted.alt, counted.az};
    park_to_save_ = true;  // by the run's loop, never inside a step
    Note("Park position: Alt " + Degrees(park_.alt, 0) + "  Az " + Degrees(screen::DisplayAzimuth(park_.az), 0));
  }
  void ClientGone(int id) override {
    // The motion a client started ends with its connection (ramped, as a stop).
    for (ManualAxis* a : {&alt_, &az_}) {
      if (a->owner == id) {
        a->wanted = 0;
        a->owner = -1;
      }
    }
    for (GuideAxis* g : {&alt_guide_, &az_guide_}) {
      if (g->owner == id) HoldGuide(*g, 0, -1);
    }
  }
  bool Slewing() override {
    return goto_.has_value() || park_goto_.has_value() || state_ == State::kSlewing || state_ == State::kParking ||
           (hooks_ != nullptr && hooks_->others_slewing && hooks_->others_slewing());
  }
  Lx200SiteTime SiteTime() override {
    astro::ReadClock(sys_);
    const auto& c = sys_.clock;
    const auto& s = sys_.site;
    return {s.town, s.latitude, s.longitude, s.zone, c.hour, c.minute, c.second, c.day, c.month, c.year};
  }
  void Ignored(std::string_view command) override { ignored_ = std::string(command); }

  // The run's start: the target is where the mount points until a client sets one, and
  // the park position is PARK.DAT's (a file that cannot be used is noted).
  void Begin() {
    target_ = PointedAt();
    park_ = LoadParkPosition(sys_, note_);
    if (!note_.empty()) Tell(note_);
  }
  // A sync or a stop waiting, manual motion, a goto or tracking.
  bool HasWork() const { return ActionWaiting() || ManualWanted() || tracked_.has_value(); }
  // Takes a waiting sync and stop, then makes the next move: manual motion until both
  // axes rest, a park's or a goto's slew, or one pass of tracking. False when Q dismissed
  // a slew the drive setup refused.
  bool Work() {
    if (park_to_save_) {
      park_to_save_ = false;
      SaveParkPosition(sys_, park_);
    }
    if (sync_) ApplySync();
    if (stop_) {
      stop_ = false;
      StopTracking();
      if (state_ != State::kIdle && state_ != State::kParked) state_ = State::kStopped;
    }
    if (ManualWanted()) {
      MoveManually();
      return true;
    }
    if (park_goto_) return SlewToPark();
    if (goto_) return SlewToGoto();
    if (tracked_) TrackPass();
    return true;
  }
  // Another endpoint takes the mount: a goto not yet begun, manual motion and tracking
  // are dropped (a sync waiting still counts).
  void GiveWay() {
    goto_.reset();
    park_goto_.reset();
    parked_ = false;
    StopTracking();
    alt_.wanted = az_.wanted = 0;
    referenced_ = false;
    if (state_ != State::kIdle) state_ = State::kStopped;
  }
  const char* state_text() const { return StateText(state_); }
  const std::string& note() const { return note_; }
  Lx200Endpoint& endpoint() { return endpoint_; }
  long orders() const { return orders_; }
  // A command that changes what the mount does is waiting to be taken.
  bool ActionWaiting() const {
    return goto_ || park_goto_ || stop_ || sync_ || park_to_save_ || alt_.wanted != alt_.moving ||
           az_.wanted != az_.moving;
  }

 private:
  static constexpr const char* kTitle = "Serve a planetarium";

  std::int64_t Now() { return sys_.platform.clock.MonotonicNanos(); }

  bool ManualWanted() const { return alt_.wanted != 0 || az_.wanted != 0 || alt_.moving != 0 || az_.moving != 0; }
  // The mount is making steps the run has counted on: its position may not change under it.
  bool Busy() const { return state_ == State::kSlewing || state_ == State::kMoving || state_ == State::kParking; }

  // Why a sync to `e` cannot be a correction of where the mount points; empty when it can.
  std::string SyncRefusal(const Equatorial& e) {
    const Horizontal h = HorizontalNow(e);
    if (h.alt < 0) return "Sync refused: the target is below the horizon";
    const core::MotionSnapshot counted = core::CountedMotion(sys_.motion, m_);
    const astro::AltAz now = astro::TruePosition(sys_, counted.alt, counted.az);
    constexpr double kRad = 3.14159265358979323846 / 180;
    const double cos_apart = std::sin(h.alt * kRad) * std::sin(now.alt * kRad) +
                             std::cos(h.alt * kRad) * std::cos(now.alt * kRad) * std::cos((h.az - now.az) * kRad);
    const double apart = std::acos(std::clamp(cos_apart, -1.0, 1.0)) / kRad;
    if (apart > kLargestSyncDegrees) {
      return "Sync refused: " + core::FormatFixed(apart, 0, 1) + std::string(core::kDegreeSign) +
             " from where the mount points";
    }
    return {};
  }

  // Guiding's held motion is added to the offset up to now; then `held` (by `owner`) holds.
  void HoldGuide(GuideAxis& g, int held, int owner) {
    AddHeldGuide();
    g.held = held;
    g.owner = owner;
  }
  void AddHeldGuide() {
    const std::int64_t now = Now();
    const double seconds = static_cast<double>(now - guided_ns_) / 1e9;
    guided_ns_ = now;
    for (GuideAxis* g : {&alt_guide_, &az_guide_}) g->offset += g->held * kGuideDegreesPerSecond * seconds;
  }

  // Tracking of `e` begins (from where the mount points) with no guide offset.
  void Track(Equatorial e) {
    EndTrackingRun();
    tracked_ = e;
    target_ = e;
    referenced_ = false;
    alt_guide_ = az_guide_ = {};
    state_ = State::kTracking;
  }
  void StopTracking() {
    EndTrackingRun();
    tracked_.reset();
    alt_guide_ = az_guide_ = {};
  }

  // The run's rows while the mount moves: the clients, the last command, the clock.
  void RefreshDuringMotion() {
    if (hooks_ != nullptr || Now() < next_refresh_ns_) return;
    next_refresh_ns_ = Now() + kMotionRefreshNs;
    screen::ShowTimes(sys_);
    ShowStatus();
  }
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
    // Asked during motion, it is checked again against where the mount came to rest.
    if (const std::string why = SyncRefusal(e); !why.empty()) {
      Note(why);
      return;
    }
    // The position it saves and the model it changes are the main thread's alone.
    EndTrackingRun();
    const Horizontal h = HorizontalNow(e);
    // The counted position stays; the target becomes an alignment point, so the model
    // (and the position reported) puts the mount's angles on it.
    astro::AddAlignmentPoint(sys_, h.alt, h.az);
    // Told where the mount points: saved at once, and a doubt left by a stop mid-move is over.
    core::SaveMendedPosition(sys_);
    target_ = e;
    if (tracked_) Track(e);
    Note("Synced on the target");
  }

  // Answers the clients inside a step's delay, never past the moment the delay can end.
  void ServeDuringStep() { ServeDuringStep(sys_.mount.step_delay_end_ns - kAnswerMarginNs); }
  void ServeDuringStep(std::int64_t until) {
    in_steps_ = true;
    if (hooks_ != nullptr) {
      hooks_->serve(until);
    } else if (until > Now()) {
      endpoint_.Service(until);
    }
    in_steps_ = false;
  }

  // A goto: the slew, then tracking; a newer goto re-targets the slew under way. Q stops
  // the slew and the run goes on. False when Q dismissed a slew the setup refused.
  bool SlewToGoto() {
    Equatorial e = *goto_;
    goto_.reset();
    const Horizontal h = HorizontalNow(e);
    if (h.alt <= sys_.drive.alt_low_limit) {
      Note("Goto dropped: the target has set");
      return true;
    }
    StopTracking();
    state_ = State::kSlewing;
    ShowStatus();
    const astro::AltAz mount = astro::MountAngles(sys_, h.alt, h.az);
    const drive::SlewEnd end = Slew({mount.alt, mount.az}, [this, &e]() -> drive::SlewRequest {
      // A stop, a sync, a park or manual motion ends the slew (through its ramp-down).
      if (stop_ || sync_ || park_goto_ || alt_.wanted != 0 || az_.wanted != 0 || Yielding()) {
        return drive::SlewRequest::Stop();
      }
      if (!goto_) return drive::SlewRequest::GoOn();
      e = *goto_;
      goto_.reset();
      const Horizontal next = HorizontalNow(e);
      const astro::AltAz to = astro::MountAngles(sys_, next.alt, next.az);
      return drive::SlewRequest::NewTarget(to.alt, to.az);
    });
    if (end == drive::SlewEnd::kArrived) {
      Tell("Slew ended on the target; tracking");
      // Tracking counts from where the slew ended; its first pass covers the way the sky
      // turned meanwhile.
      Track(e);
      return true;
    }
    state_ = State::kStopped;
    if (end == drive::SlewEnd::kRefused) {
      Tell("Goto refused: the drive setup cannot slew");
      return sys_.key != 'Q' && sys_.key != 'q';
    }
    Tell("Slew stopped");
    if (end == drive::SlewEnd::kStoppedByKey) Note("Slew stopped: Q again ends the run");
    return true;
  }

  // A park: the slew to the park position, then the mount holds there. A stop or an
  // unpark on the way ends it unparked. False as for a goto.
  bool SlewToPark() {
    const ParkPosition p = *park_goto_;
    park_goto_.reset();
    StopTracking();
    state_ = State::kParking;
    ShowStatus();
    const drive::SlewEnd end = Slew({p.alt, p.az}, [this]() -> drive::SlewRequest {
      return drive::SlewRequest(stop_ || !parked_ || Yielding());
    });
    if (end == drive::SlewEnd::kArrived && parked_) {
      state_ = State::kParked;
      target_ = PointedAt();
      Note("Parked: gotos and motion wait for an unpark");
      return true;
    }
    parked_ = false;
    state_ = State::kStopped;
    if (end == drive::SlewEnd::kStoppedByKey) Note("Park stopped: Q again ends the run");
    return end != drive::SlewEnd::kRefused || (sys_.key != 'Q' && sys_.key != 'q');
  }

  // The one slew of the run, to `to` in the mount's own angles (a goto's target or the
  // park position), with the run's rows kept above the slew screen and the clients served
  // in every step. `ask` says what the clients want of the slew under way.
  drive::SlewEnd Slew(const Horizontal& to, const std::function<drive::SlewRequest()>& ask) {
    // The slew counts whole steps, so the position it leaves is where the motors are.
    m_.alt.target = to.alt;
    m_.az.target = to.az;
    sys_.key = 0;
    const drive::SlewEnd end = drive::SlewMount(sys_, {.route = drive::AzimuthRoute::kAsSetUp,
                                                       .watch =
                                                           [this, &ask] {
                                                             ServeDuringStep();
                                                             RefreshDuringMotion();
                                                             return ask();
                                                           },
                                                       .screen_top = kSlewScreenTop});
    last_move_ns_ = Now();
    rest_saved_ = false;
    DrawScreen();
    return end;
  }

  // One pass of tracking the goto's target: its place now, and the steps to it. With the
  // motion core in a thread of its own the pass hands it the places to come as well, and
  // serves the clients while the core follows them.
  void TrackPass() {
    const Horizontal h = HorizontalNow(*tracked_);
    const double limit = sys_.drive.alt_low_limit;
    if (h.alt < limit) {
      StopTracking();
      state_ = State::kStopped;
      Note("Tracking ended: the target has set");
      return;
    }
    state_ = State::kTracking;
    if (h.alt == limit) return;
    if (!referenced_) {
      // A run of its own from where the mount now is (after a goto, a sync, a move).
      EndTrackingRun();
      drive::StartTrackingRun(m_);
      drive::TrackingRun::Options options;
      options.during = [this] { ServeDuringStep(); };
      options.serve = [this](std::int64_t until) { ServeTrackPass(until); };
      run_ = std::make_unique<drive::TrackingRun>(sys_, std::move(options));
      referenced_ = true;
    }
    // Guiding moves the target; the tracking steps follow it. A guide motion held goes on
    // at the guide rate in the places to come.
    AddHeldGuide();
    const Equatorial tracked = *tracked_;
    const double alt_offset = alt_guide_.offset, az_offset = az_guide_.offset;
    const double alt_held = alt_guide_.held * kGuideDegreesPerSecond;
    const double az_held = az_guide_.held * kGuideDegreesPerSecond;
    const astro::AltAz now = astro::MountAngles(sys_, h.alt + alt_offset, h.az + az_offset);
    run_->Pass(now.alt, now.az, [&](double seconds, double& alt, double& az) {
      const Horizontal later = HorizontalNow(tracked);  // the clock reads `seconds` ahead
      if (!(later.alt > limit)) return false;
      const astro::AltAz mount = astro::MountAngles(sys_, later.alt + alt_offset + alt_held * seconds,
                                                    later.az + az_offset + az_held * seconds);
      alt = mount.alt;
      az = mount.az;
      return true;
    });
  }

  // The main thread's side of a tracking pass while the core follows the places handed
  // to it: the clients served until `until`, or until a command that changes what the
  // mount does (taken by the run's loop next), a key or the core's run ending.
  void ServeTrackPass(std::int64_t until) {
    in_steps_ = true;  // a sync waits for the run's loop, which ends the core's run first
    if (hooks_ != nullptr) {
      hooks_->serve(until);
    } else {
      for (;;) {
        endpoint_.Service(Now(), [this] { return ActionWaiting(); });
        if (ActionWaiting() || Now() >= until || !sys_.platform.motion.Running()) break;
        // Watched anew each time: a client that has just connected is heard at once, not
        // only at the next pass.
        platform::InputWatch watch = sys_.platform.lx200_listener.Watch();
        watch.fds.push_back(sys_.platform.motion.end_fd());
        if (sys_.console.WaitForKey(until, watch)) break;
      }
    }
    // A stop is the core's at once, not after the run's screen is drawn.
    if (stop_ && run_) run_->Halt();
    in_steps_ = false;
  }

  // The core's tracking run, if one is live, ends where the mount is: the mount's record
  // is the main thread's again. Called inside a pass (another endpoint takes the mount
  // while the clients are served), the run's object stays until the next run replaces it.
  void EndTrackingRun() {
    if (run_) run_->End();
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

  // The main thread's side of manual motion while the core steps it: Q and the signals,
  // the clients and the screen, and what they change of the axes' directions and the rate
  // passed to the core.
  class ManualService : public drive::MoveService {
   public:
    explicit ManualService(PlanetariumRun& run) : run_(run) {}
    void BeforeStopTest() override {
      run_.ManualKeys(false);
      run_.PassManual();
    }
    void DuringStep() override {
      // In one thread, inside the step's delay, as the steps have always had it.
      if (run_.hooks_ == nullptr) screen::ShowAltAz(run_.sys_);
      run_.ServeDuringStep(run_.sys_.mount.step_delay_end_ns - kAnswerMarginNs);
      run_.RefreshDuringMotion();
      run_.PassManual();
    }
    void Pass(int) override {
      // Beside the core's steps: nothing here holds up a step.
      if (run_.hooks_ == nullptr) drive::ShowCountedPosition(run_.sys_);
      run_.ManualKeys(true);
      run_.PassManual();
      run_.ServeDuringStep(run_.Now() + kManualPassNs);
      run_.RefreshDuringMotion();
      run_.PassManual();
    }

   private:
    PlanetariumRun& run_;
  };

  // Q (the motion stops, ramped, and the run goes on) and the signals (ramped, then the
  // run ends), while manual motion runs.
  void ManualKeys(bool now) {
    // A key that comes once the core has ended the motion is the run's (Q ends it).
    if (manual_signalled_ || (now && !sys_.platform.motion.Running())) return;
    try {
      if (now ? sys_.console.KeyWaitingNow() : sys_.console.KeyWaiting()) {
        const std::uint8_t k = core::ReadKeyIntoKey(sys_).code;
        if (k == 'Q' || k == 'q') {
          manual_keyed_ = true;
          stop_ = true;
        }
      }
    } catch (const platform::QuitRequest& q) {
      // SIGTERM or a lost terminal: the motors ramp down first, as a slew's do.
      manual_signalled_ = q;
    }
  }
  // What the clients and keys now ask of each axis, and the rate's delays, to the core.
  void PassManual() {
    alt_.moving = sys_.motion.ManualMoving(Axis::Altitude);
    az_.moving = sys_.motion.ManualMoving(Axis::Azimuth);
    if (manual_signalled_ || stop_ || goto_ || sync_ || park_goto_ || Yielding()) alt_.wanted = az_.wanted = 0;
    const auto& d = sys_.drive;
    sys_.motion.AskManual(Axis::Altitude, alt_.wanted, RateDelay(d.alt.track_delay, lent_alt_));
    sys_.motion.AskManual(Axis::Azimuth, az_.wanted, RateDelay(d.az.track_delay, lent_az_));
  }

  // Manual motion until both axes rest again, stepped by the motion core: the main thread
  // passes each axis's direction and the rate to it, and serves the clients and the screen
  // meanwhile. Q stops it (ramped) and the run goes on.
  void MoveManually() {
    const bool was_tracking = tracked_.has_value();
    StopTracking();
    state_ = State::kMoving;
    ShowStatus();
    auto& d = sys_.drive;
    manual_keyed_ = false;
    manual_signalled_.reset();
    bool alt_limited = false;  // the altitude stopped at a limit: its motion is over
    {
      LentSlewDelays lent(sys_);
      lent_alt_ = lent.alt(), lent_az_ = lent.az();
      const int alt_track = d.alt.track_delay, az_track = d.az.track_delay;
      const int alt_inc = drive::RampIncrement(alt_track, lent.alt(), d.alt.ramp_steps);
      const int az_inc = drive::RampIncrement(az_track, lent.az(), d.az.ramp_steps);
      m_.slew_mode = true;
      if (manual_signalled_ || stop_ || goto_ || sync_ || park_goto_ || Yielding()) alt_.wanted = az_.wanted = 0;
      sys_.motion.BeginManual(alt_.wanted, az_.wanted, RateDelay(alt_track, lent_alt_), RateDelay(az_track, lent_az_));
      ManualAxis alt = alt_, az = az_;  // the core's own from here until the move ends
      core::MarkMoveBegun(sys_);
      ManualService service(*this);
      drive::RunMove(sys_, core::MotionActivity::kRunning, service, [&](drive::MoveHooks hooks) {
        System& sys = sys_;
        MountState& m = sys.mount;
        core::MotionLink& link = sys.motion;
        drive::MotionScope motion(sys);
        const drive::DuringDelay during = [&sys, hooks] {
          sys.motion.Publish(sys.mount);
          if (hooks) hooks->DuringStep();
        };
        // Each axis's steps as they went out: one so late that its motor may have stalled
        // starts its ramp again from where it starts from rest.
        drive::LateStepWatch alt_late, az_late;
        for (;;) {
          if (hooks) hooks->BeforeStopTest();
          link.TakeManualDir(Axis::Altitude, alt.wanted);
          link.TakeManualDir(Axis::Azimuth, az.wanted);
          if (link.PeekStop() != core::StopAsk::kNone) alt.wanted = az.wanted = 0;
          // The altitude never runs past the low limit or the zenith: it starts its
          // ramp-down early enough to stop there.
          const double reach = (StepsToStop(alt, alt_track, alt_inc) + 1) * d.alt.step_angle;
          // The limits are on where the optics point.
          const double alt_now = astro::TruePosition(sys).alt;
          const bool alt_allowed = alt.moving > 0 || alt.wanted > 0 ? alt_now + reach <= 90
                                                                    : alt_now - reach >= d.alt_low_limit;
          // An axis joins a running one only at a delay it can start at: until the running
          // motor has slowed to it, the joining one waits, so neither rate jumps.
          const int alt_rate = link.ManualRate(Axis::Altitude), az_rate = link.ManualRate(Axis::Azimuth);
          const int alt_start = std::max(alt_track, alt_rate), az_start = std::max(az_track, az_rate);
          const bool alt_waits = alt.moving == 0 && alt.wanted != 0 && az.moving != 0 && az.delay < alt_start;
          const bool az_waits = az.moving == 0 && az.wanted != 0 && alt.moving != 0 && alt.delay < az_start;
          Advance(alt, alt_track, az_waits ? std::max(alt_rate, az_start) : alt_rate, alt_inc,
                  alt_allowed && !alt_waits);
          if (!alt_allowed && alt.moving == 0 && alt.wanted != 0) {
            alt.wanted = 0;  // at a limit: this move is over
            alt_limited = true;
          }
          Advance(az, az_track, alt_waits ? std::max(az_rate, alt_start) : az_rate, az_inc, !az_waits);
          link.PublishManualMoving(alt.moving, az.moving);
          if (alt.moving == 0) alt_late.Reset();
          if (az.moving == 0) az_late.Reset();
          if (alt.moving == 0 && az.moving == 0) break;
          if (alt.moving != 0) m.alt.dir = alt.moving * d.alt.sign;
          if (az.moving != 0) m.az.dir = az.moving * d.az.sign;
          if (alt.moving != 0 && az.moving != 0) {
            // Both together at the slower of the two delays, which both then hold: an axis
            // left alone goes on from it.
            const int shared = std::max(alt.delay, az.delay);
            alt.delay = az.delay = shared;
            d.alt.slew_delay = d.az.slew_delay = shared;
            m.alt.position += alt.moving * d.alt.step_angle;
            m.az.position += az.moving * d.az.step_angle;
            drive::StepBoth(sys, during);
            if (alt_late.Stalled(sys, shared, alt_start)) alt.delay = alt_start;
            if (az_late.Stalled(sys, shared, az_start)) az.delay = az_start;
          } else if (alt.moving != 0) {
            d.alt.slew_delay = alt.delay;
            m.alt.position += alt.moving * d.alt.step_angle;
            const int delay = alt.delay;
            drive::Step(sys, Axis::Altitude, during);
            if (alt_late.Stalled(sys, delay, alt_start)) alt.delay = alt_start;
          } else {
            d.az.slew_delay = az.delay;
            m.az.position += az.moving * d.az.step_angle;
            const int delay = az.delay;
            drive::Step(sys, Axis::Azimuth, during);
            if (az_late.Stalled(sys, delay, az_start)) az.delay = az_start;
          }
        }
      });
      alt_.moving = alt.moving, alt_.delay = alt.delay;
      az_.moving = az.moving, az_.delay = az.delay;
      if (alt_limited) alt_.wanted = 0;
    }
    const bool keyed = manual_keyed_;
    const std::optional<platform::QuitRequest> signalled = manual_signalled_;
    last_move_ns_ = Now();
    rest_saved_ = false;
    if (signalled) throw *signalled;
    alt_.owner = az_.owner = -1;
    if (keyed) Note("Motion stopped: Q again ends the run");
    if (stop_) {
      stop_ = false;
      state_ = State::kStopped;
      target_ = PointedAt();
    } else if (was_tracking && !goto_ && !park_goto_) {
      // Centring on a tracked object: tracking goes on from where the mount now points.
      Track(PointedAt());
    } else {
      state_ = State::kStopped;
      target_ = PointedAt();
    }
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
    Horizontal h = HorizontalNow(target_);
    if (tracked_) {
      h.alt += alt_guide_.offset;
      h.az += az_guide_.offset;
    }
    std::string clients = endpoint_.client_count() == 0
                              ? std::string("none")
                              : std::to_string(endpoint_.client_count()) + ", last " + endpoint_.peer();
    std::string rows[] = {
        "Clients      : " + clients,
        "Last command : " + (endpoint_.last_command().empty() ? std::string("none") : endpoint_.last_command()) +
            (endpoint_.polls() > 0 ? "  (" + std::to_string(endpoint_.polls()) + " polls since)" : std::string()),
        "Target       : RA " + RaText(target_.ra, Lx200Precision::kHigh) + "   Dec " +
            DecText(target_.dec, Lx200Precision::kHigh),
        "               Alt " + Degrees(h.alt, 6) + "   Az " + Degrees(ShownAzimuth(h.az), 7),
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
  std::optional<ParkPosition> park_goto_;  // a park not yet begun
  ParkPosition park_;
  bool parked_ = false;                // parking or parked: gotos and motion are refused
  bool park_to_save_ = false;          // PARK.DAT waits for the run's loop
  GuideAxis alt_guide_, az_guide_;
  std::int64_t guided_ns_ = 0;         // when held guiding was last added to the offsets
  std::int64_t next_refresh_ns_ = 0;
  std::int64_t drawn_ns_ = 0;      // when the run's loop last drew the screen
  std::int64_t next_draw_ns_ = 0;  // and when it draws it again
  long heard_changes_ = 0;         // the endpoint's changes the drawing has been put off for
  std::optional<std::int64_t> undrawn_since_;  // the first of them not yet shown came then
  bool stop_ = false;
  bool in_steps_ = false;
  bool referenced_ = false;
  // The tracking run of the tracked target, from its first pass; with the core in its own
  // thread, while it is live, the mount's record is the core's (read it as published).
  std::unique_ptr<drive::TrackingRun> run_;
  ManualAxis alt_, az_;
  Lx200Rate rate_ = Lx200Rate::kCentre;
  std::string note_;
  std::string ignored_;
  std::string shown_;
  std::int64_t last_move_ns_ = 0;
  bool rest_saved_ = true;
  // Manual motion's, while it runs: the slew delays lent to it, and a Q or signal read.
  int lent_alt_ = 0, lent_az_ = 0;
  bool manual_keyed_ = false;
  std::optional<platform::QuitRequest> manual_signalled_;
  const PlanetariumHooks* hooks_;
  long orders_ = 0;  // the clients' gotos, parks, motions, stops and syncs taken
};

void ServePlanetarium(System& sys) { PlanetariumRun(sys, nullptr).Run(); }

PlanetariumMotion::PlanetariumMotion(System& sys, PlanetariumHooks hooks)
    : hooks_(std::move(hooks)), run_(std::make_unique<PlanetariumRun>(sys, &hooks_)) {}
PlanetariumMotion::~PlanetariumMotion() = default;
Lx200Endpoint& PlanetariumMotion::endpoint() { return run_->endpoint(); }
bool PlanetariumMotion::HasWork() const { return run_->HasWork(); }
bool PlanetariumMotion::ActionWaiting() const { return run_->ActionWaiting(); }
long PlanetariumMotion::orders() const { return run_->orders(); }
void PlanetariumMotion::Begin() { run_->Begin(); }
void PlanetariumMotion::Work() { run_->Work(); }
void PlanetariumMotion::GiveWay() { run_->GiveWay(); }
std::string PlanetariumMotion::state() const { return run_->state_text(); }
const std::string& PlanetariumMotion::note() const { return run_->note(); }

}  // namespace altaz::remote
