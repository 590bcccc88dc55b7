#include "satellite/track_satellite.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>

#include "astro/pointing_model.h"
#include "astro/sky_clock.h"
#include "astro/sky_to_mount.h"
#include "astro/text_formats.h"
#include "core/key_input.h"
#include "core/number_text.h"
#include "core/setup_files.h"
#include "drive/centring.h"
#include "drive/port_output.h"
#include "drive/slew.h"
#include "drive/track_step.h"
#include "platform/terminal.h"
#include "satellite/pass_time.h"
#include "satellite/pip_sounder.h"
#include "satellite/prediction_table.h"
#include "satellite/quicksat_file.h"
#include "satellite/sat_file.h"
#include "satellite/vob_file.h"
#include "screen/screen.h"

namespace altaz::satellite {

namespace {


// The time signal sounds while the clock is this close to the entry's time.
constexpr double kTimeSignalHours = 1.0 / 36000;  // 0.1 s
constexpr int kEndToneGapMs = 500;

bool IsQ(std::uint8_t k) { return k == 'Q' || k == 'q'; }

class Run {
 public:
  Run(System& sys, TrackingRun& run, PredictionFormat format, const OrbitTarget* model = nullptr)
      : sys_(sys), con_(sys.console), run_(run), table_(run.pass), format_(format), model_(model) {}
  void Go();

 private:
  enum class Next { kSlew, kWait, kWaitAhead, kTrackStart, kSpeedCheck, kWindow, kTrack, kEnd };

  const PredictionEntry& Entry(int i) const { return table_.entries[i]; }
  int Count() const { return table_.count; }
  // The clock on the table's scale, as the last clock refresh left it.
  double Now() { return pass_clock_.Now(sys_.clock.local_time); }
  bool Refused();
  bool LoadPass();
  Next FirstEntry();
  // Moves on past n until an entry later than `clock`; false at the end of the table or
  // at an entry below the altitude low limit.
  bool AdvancePast(double clock);
  Next Slew();
  void DrawWaitingScreen();
  Next Wait();
  Next WaitAhead();
  Next TrackStart();
  Next SpeedCheck();
  Next Window();
  Next Track();
  void SwitchWindings();
  void WriteKeyLine(const char* key_text, const char* rest);

  // The clock on the table's scale finer than its hundredths, from the monotonic clock.
  double FineNow();
  // The model's target at the corrected clock into alt and az, its azimuth on the table's
  // scale; false when the model gives no finite position.
  bool ModelTarget(double corrected, double& alt, double& az);
  // The target at the table's clock `now` (the model's at `fine`), the centring offsets
  // added; false when the model gives no position. An interpolation that is not finite
  // leaves alt and az as they were.
  bool Aim(double now, double fine, double& alt, double& az);
  // The tracking run on the motion core ends, where the mount is (at a slew and the end).
  void EndFollowing();

  System& sys_;
  core::Console& con_;
  TrackingRun& run_;
  PassTable& table_;
  const PredictionFormat format_;  // the reader of the pass, and the layout of its entries
  const OrbitTarget* model_;
  PassClock pass_clock_;
  double fine_base_ = -1;        // hours on the table's scale at fine_since_
  std::int64_t fine_since_ = 0;  // monotonic time, ns
  int n_ = 1;
  bool auto_tracking_ = false;
  bool slewed_ahead_ = false;
  double az_offset_ = 0, alt_offset_ = 0;  // degrees
  double alt_speed_limit_ = 0, az_speed_limit_ = 0;  // degrees per second
  double aim_alt_ = 0, aim_az_ = 0;  // the mount's angles of the last pass
  // From the start of tracking until a slew or the end: one run of the core's, across the
  // passes of every entry.
  std::unique_ptr<drive::TrackingRun> following_;
};

bool Run::Refused() {
  const auto problems = TrackSpeedProblems(sys_);
  if (problems.empty()) return false;
  con_.SetTextWindow(3, 4, 53, 23);
  con_.SetTextColour(core::kGreen);
  con_.WriteLine("The run needs the speeds your mount can track at:");
  for (const auto& line : problems) con_.WriteLine(line);
  con_.WriteLn();
  con_.WriteLine("Item C of the Mount Calibration menu measures");
  con_.WriteLine("them (Measure the Track Parameters of your drive).");
  con_.WriteLn();
  con_.ErrorBeep();
  con_.SetTextColour(core::kYellow);
  con_.Write("Press any key to return ");
  core::ReadKeyIntoKey(sys_);
  return true;
}

double Run::FineNow() {
  constexpr double kHundredthHours = 0.01 / 3600;
  const double now = Now();
  const std::int64_t mono = sys_.platform.clock.MonotonicNanos();
  double fine = fine_base_ + static_cast<double>(mono - fine_since_) * 1e-9 / 3600;
  // The reading is the true time cut to the hundredth: the monotonic clock's count from
  // the moment a reading was first seen is pushed forward whenever the reading runs ahead
  // of it, and started afresh when the clock was set back.
  if (fine_base_ < 0 || now > fine || now < fine - kHundredthHours) {
    fine_base_ = now;
    fine_since_ = mono;
    fine = now;
  }
  return fine;
}

bool Run::ModelTarget(double corrected, double& alt, double& az) {
  // A step holds its axis for the track delay after it: each axis aims at the model half
  // its delay ahead, so that the motor stands on the model's path in the middle of the hold.
  const auto lead = [](int delay_units) {
    return static_cast<double>(std::max(delay_units, 0)) * drive::kDelayUnitNs * 1e-9 / 2 / 3600;
  };
  const auto alt_seen = model_->At(corrected + lead(sys_.drive.alt.track_delay));
  const auto az_seen = model_->At(corrected + lead(sys_.drive.az.track_delay));
  if (!alt_seen || !az_seen) return false;
  // Onto the table's continuous azimuths: the turn nearest the next entry.
  const double next_az = Entry(n_).az;
  az = az_seen->azimuth_deg + 360.0 * std::round((next_az - az_seen->azimuth_deg) / 360.0);
  alt = astro::SkyToMount(sys_, {alt_seen->altitude_deg, alt_seen->azimuth_deg}).altitude;
  return true;
}

bool Run::Aim(double now, double fine, double& alt, double& az) {
  if (model_ != nullptr) {
    if (!ModelTarget(fine - run_.time_offset, alt, az)) return false;
  } else {
    InterpolateAt(table_, run_.window, now, run_.time_offset, alt, az);
  }
  az += az_offset_;
  alt += alt_offset_;
  return true;
}

void Run::EndFollowing() {
  if (!following_) return;
  const std::unique_ptr<drive::TrackingRun> run = std::move(following_);
  run->End();
}

bool Run::LoadPass() {
  if (model_ != nullptr) return table_.count >= kWindowSize;
  switch (format_) {
    case PredictionFormat::kSat: LoadSatFile(sys_, table_); break;
    case PredictionFormat::kVob: LoadVobFile(sys_, table_); break;
    case PredictionFormat::kQuicksat: LoadQuicksatFile(sys_, table_); break;
  }
  return table_.count > 0;
}

Run::Next Run::FirstEntry() {
  astro::UpdateClock(sys_);
  pass_clock_.Start(sys_.clock.local_time, Entry(1).time);
  const double now = Now();
  for (n_ = 1; n_ <= Count(); ++n_)
    if (Entry(n_).time >= now && Entry(n_).alt >= sys_.drive.alt_low_limit) return Next::kSlew;

  con_.WriteLn();
  con_.WriteLn();
  con_.WriteLine("Prediction times already passed today or satellite");
  con_.ErrorBeep();
  con_.Write("never gets above");
  con_.WriteReal(sys_.drive.alt_low_limit, 6, 2);
  con_.Write(core::kDegreeSign);
  con_.WriteLine(", your Altitude low limit.");
  con_.SetTextColour(core::kYellow);
  con_.Write("Press any key to Abort ");
  core::ReadKeyIntoKey(sys_);
  return Next::kEnd;
}

bool Run::AdvancePast(double clock) {
  do {
    ++n_;
    if (n_ > Count()) return false;
    if (Entry(n_).alt < sys_.drive.alt_low_limit) return false;
  } while (!(Entry(n_).time > clock));
  return true;
}

Run::Next Run::Slew() {
  EndFollowing();
  for (;;) {
    astro::SetMountTarget(sys_, Entry(n_).alt, Entry(n_).az);
    drive::SlewMount(sys_, {.route = drive::AzimuthRoute::kShortWay, .watch = {}});  // never the long way round
    screen::ShowAltAz(sys_);
    screen::ShowTimes(sys_);
    // After a skip by the speed check the satellite keeps the time offset measured when
    // tracking began; before tracking the clock is taken as it stands.
    const double clock = slewed_ahead_ ? Now() - run_.time_offset : Now();
    if (!(Entry(n_).time < clock)) break;  // the slew did not outlast the entry
    if (!AdvancePast(clock)) return Next::kEnd;
  }
  return slewed_ahead_ ? Next::kWaitAhead : Next::kWait;
}

void Run::WriteKeyLine(const char* key_text, const char* rest) {
  con_.SetTextColour(core::kLightCyan);
  con_.Write(key_text);
  con_.SetTextColour(core::kCyan);
  con_.Write(rest);
}

void Run::DrawWaitingScreen() {
  con_.SetTextWindow(3, 4, 53, 23);
  con_.SetTextColour(core::kCyan);
  con_.WriteLine(table_.title);
  con_.Write("Satellite predicted to appear here @");
  astro::WriteHours(sys_, TimeOfDayShown(Entry(n_).time));
  con_.WriteLn();
  con_.WriteLn();
  con_.Write("Press   ");
  WriteKeyLine("Q", "  to Abort");
  con_.WriteLn();
  con_.WriteLn();
  WriteKeyLine("        P", "  to switch Pip sounder ");
  con_.WriteLine(run_.pips.on ? "OFF" : "ON ");
  con_.WriteLn();
  WriteKeyLine("        0", "  to ");
  con_.WriteLine(sys_.mount.motors_off ? "Energize motor windings   " : "De-energize motor windings");
  con_.WriteLn();
  WriteKeyLine("        N", "  to slew to the Next valid prediction");
  con_.WriteLn();
  con_.WriteLn();
  WriteKeyLine("        A", "  to switch Auto-Tracking-Mode ");
  con_.WriteLine(auto_tracking_ ? "OFF" : "ON ");
  con_.WriteLine("           ie. to Start tracking at the pred. time");
  con_.WriteLn();
  WriteKeyLine("Any Other", "  to start Tracking when the satellite is");
  con_.WriteLn();
  con_.WriteLine("           seen, centred in the telescope field");
}

void Run::SwitchWindings() {
  sys_.mount.motors_off = !sys_.mount.motors_off;
  if (sys_.mount.motors_off) {
    drive::Deenergise(sys_);
  } else {
    drive::Energise(sys_);
  }
}

Run::Next Run::Wait() {
  DrawWaitingScreen();
  for (;;) {
    const std::int64_t read_ns = sys_.platform.clock.MonotonicNanos();
    screen::ShowTimes(sys_);
    screen::ShowRaDec(sys_);
    const double now = Now();
    const double ahead = Entry(n_).time - now;
    if (std::fabs(ahead) < kTimeSignalHours) con_.ErrorBeep();
    if (auto_tracking_ && !(Entry(n_).time > now)) return Next::kTrackStart;
    SoundPips(sys_, run_.pips);
    // Besides every second: the time signal's window, and the entry's time when the run
    // starts by itself.
    std::int64_t next = core::WhenClockReaches(sys_, read_ns, ahead - kTimeSignalHours);
    if (auto_tracking_) next = std::min(next, core::WhenClockReaches(sys_, read_ns, ahead));
    if (!core::WaitForKeyOrSecond(sys_, next)) continue;
    const core::KeyPress press = core::ReadKeyIntoKey(sys_);
    if (press.extended()) {
      run_.time_offset = now - Entry(n_).time;
      return Next::kTrackStart;
    }
    switch (press.code) {
      case 'Q': case 'q': return Next::kEnd;
      case '0': SwitchWindings(); DrawWaitingScreen(); break;
      case 'P': case 'p': SwitchPipSounder(sys_, run_.pips); DrawWaitingScreen(); break;
      case 'N': case 'n': return AdvancePast(now) ? Next::kSlew : Next::kEnd;
      case 'A': case 'a':
        auto_tracking_ = !auto_tracking_;
        run_.time_offset = 0;
        DrawWaitingScreen();
        break;
      default:
        // The satellite is centred now: how late it runs against its predictions.
        run_.time_offset = now - Entry(n_).time;
        return Next::kTrackStart;
    }
  }
}

Run::Next Run::WaitAhead() {
  con_.MinuteTick();
  con_.MinuteTick();
  run_.pips.last_minute = sys_.clock.minute;
  con_.SetTextWindow(3, 4, 53, 23);
  con_.SetTextColour(core::kCyan);
  con_.WriteLine("Satellite exceeded your mount speed capabilities.");
  con_.WriteLine("Mount was slewed ahead - now waiting for satellite.");
  con_.Write("Tracking will resume Automatically at");
  astro::WriteHours(sys_, TimeOfDayShown(Entry(n_).time + run_.time_offset));
  con_.WriteLn();
  con_.WriteLn();
  con_.SetTextColour(core::kYellow);
  con_.WriteLine("Press Q to Abort.");
  for (;;) {
    bool key_waiting = false;
    for (;;) {
      const std::int64_t read_ns = sys_.platform.clock.MonotonicNanos();
      screen::ShowTimes(sys_);
      screen::ShowRaDec(sys_);
      const double corrected = Now() - run_.time_offset;
      if (!(corrected < Entry(n_).time)) break;
      const std::int64_t resume_at = core::WhenClockReaches(sys_, read_ns, Entry(n_).time - corrected);
      if ((key_waiting = core::WaitForKeyOrSecond(sys_, resume_at))) break;
    }
    slewed_ahead_ = false;
    if (!key_waiting) {
      con_.ErrorBeep();
      return Next::kTrackStart;
    }
    if (IsQ(core::ReadKeyIntoKey(sys_).code)) return Next::kEnd;
  }
}

Run::Next Run::TrackStart() {
  drive::StartTrackingRun(sys_.mount);
  aim_alt_ = sys_.mount.alt.target;
  aim_az_ = sys_.mount.az.target;
  drive::TrackingRun::Options options;
  options.ahead_step_s = 0.5;
  following_ = std::make_unique<drive::TrackingRun>(sys_, options);
  const bool vob = format_ == PredictionFormat::kVob;
  con_.SetTextWindow(3, 4, 53, 23);
  con_.ClearWindow();
  con_.SetTextColour(core::kCyan);
  // A pass worked out from an element set names its satellite; a file's pass, the file.
  con_.WriteLine((model_ != nullptr ? "Busy tracking " : "Busy tracking from file ") + table_.file_name);
  con_.WriteLine(table_.title);
  con_.Write("Tracking (if on time) will stop @");
  astro::WriteHours(sys_, TimeOfDayShown(Entry(Count()).time));
  con_.WriteLn();
  con_.SetTextColour(core::kYellow);
  con_.WriteLn();
  con_.WriteLine("Press  Arrow Keys to Centre - Q to Abort");
  con_.WriteLn();
  con_.SetTextColour(core::kGreen);
  con_.Write("Satellite is running");
  astro::WriteHours(sys_, std::fabs(run_.time_offset) + 1e-9);
  con_.WriteLine(run_.time_offset < 0 ? " early" : " late");
  con_.WriteLn();
  con_.WriteLine("        Next prediction file entry:");
  con_.WriteLn();
  con_.WriteLine(std::string("    Time       Azm     Alt") + (vob ? "" : "    Tim  Mag  Rnge Phs"));
  con_.WriteLine(std::string("    ~~~~       ~~~     ~~~") + (vob ? "" : "    ~~~  ~~~  ~~~~ ~~~"));
  alt_speed_limit_ = sys_.drive.alt.rate * sys_.drive.fudge_factor;
  az_speed_limit_ = sys_.drive.az.rate * sys_.drive.fudge_factor;
  return Next::kSpeedCheck;
}

Run::Next Run::SpeedCheck() {
  for (;;) {
    const PredictionEntry& earlier = Entry(n_ == 1 ? 1 : n_ - 1);
    const PredictionEntry& later = Entry(n_ == 1 ? 2 : n_);
    const double dt = (later.time - earlier.time) * 3600;  // seconds
    // Entries at one time are never stored, so dt is 0 only for a table out of order.
    const bool too_fast = dt > 0 && (std::fabs(later.alt - earlier.alt) / dt > alt_speed_limit_ ||
                                     std::fabs(later.az - earlier.az) / dt > az_speed_limit_);
    if (!too_fast) break;
    ++n_;
    if (n_ > Count()) return Next::kEnd;
    if (Entry(n_).alt < sys_.drive.alt_low_limit) return Next::kEnd;
    slewed_ahead_ = true;
  }
  return slewed_ahead_ ? Next::kSlew : Next::kWindow;
}

Run::Next Run::Window() {
  run_.window = SelectWindow(table_, n_);
  const PredictionEntry& e = Entry(n_);
  con_.SetTextWindow(3, 16, 53, 23);
  con_.SetTextColour(core::kGreen);
  astro::WriteHours(sys_, TimeOfDayShown(e.time));
  double az = e.az;
  astro::Normalize360(az);
  con_.WriteReal(az, 8, 2);
  con_.WriteReal(e.alt, 7, 2);
  con_.Write(" ");
  if (format_ != PredictionFormat::kVob) con_.Write(e.info);
  con_.WriteLn();
  return Next::kTrack;
}

Run::Next Run::Track() {
  const auto& d = sys_.drive;
  for (;;) {
    screen::ShowTimes(sys_);
    const double now = Now();
    // The entry passed: move on as far as the corrected clock has gone, before the
    // interpolation, so that the window always holds the time and the polynomial never
    // reaches beyond its ends, however long the last pass took.
    const double corrected = now - run_.time_offset;
    if (corrected > Entry(n_).time) {
      while (n_ <= Count() && corrected > Entry(n_).time) ++n_;
      if (n_ > Count()) {
        con_.ErrorBeep();
        sys_.platform.clock.WaitMilliseconds(kEndToneGapMs);
        con_.ErrorBeep();
        return Next::kEnd;
      }
      return Next::kSpeedCheck;
    }
    const double fine = model_ != nullptr ? FineNow() : 0;
    double alt = aim_alt_, az = aim_az_;
    if (!Aim(now, fine, alt, az)) {
      con_.SetTextWindow(3, 22, 53, 23);
      con_.SetTextColour(core::kLightRed);
      con_.WriteLine("Orbit model gives no position: tracking stopped.");
      con_.ErrorBeep();
      return Next::kEnd;
    }
    if (alt < d.alt_low_limit) return Next::kEnd;
    const astro::AltAz mount = astro::MountAngles(sys_, alt, az);  // the limit is on the true place
    aim_alt_ = mount.alt;
    aim_az_ = mount.az;
    // The targets to come, for as long as the window holds them and the satellite stays
    // above the limit.
    const double window_end = Entry(run_.window.last).time;
    following_->Pass(mount.alt, mount.az, [&, now, fine](double& seconds, double& to_alt, double& to_az) {
      double hours = seconds / 3600;
      if (now + hours - run_.time_offset > window_end) {
        hours = window_end - (now - run_.time_offset);
        if (!(hours > 0)) return false;
        seconds = hours * 3600;
      }
      double a = aim_alt_, z = aim_az_;
      if (!Aim(now + hours, fine + hours, a, z) || a < d.alt_low_limit) return false;
      const astro::AltAz later = astro::MountAngles(sys_, a, z);
      to_alt = later.alt;
      to_az = later.az;
      return true;
    });
    screen::ShowAltAz(sys_);
    screen::ShowRaDec(sys_);

    if (con_.KeyWaiting()) {
      const core::KeyPress press = core::ReadKeyIntoKey(sys_);
      if (IsQ(press.code)) return Next::kEnd;
      if (press.extended()) {
        const auto moved = drive::MoveCentringOffsets(d, {alt_offset_, az_offset_}, press.second, d.steps_per_key);
        alt_offset_ = moved.alt;
        az_offset_ = moved.az;
        con_.SetTextColour(core::kCyan);  // no colour of its own: the panels' cyan
        screen::ShowCentringOffsets(sys_, az_offset_, alt_offset_);
      }
    }
  }
}

void Run::Go() {
  auto_tracking_ = false;
  run_.pips.on = false;
  az_offset_ = alt_offset_ = 0;
  slewed_ahead_ = false;

  con_.SetTextWindow(3, 2, 53, 23);
  con_.ClearWindow();
  con_.ShowCursor();
  con_.SetTextColour(core::kRed);
  con_.WriteLine("Tracking a Satellite.");
  con_.WriteLine("~~~~~~~~~~~~~~~~~~~~~");

  Next next = Next::kEnd;
  if (!Refused() && LoadPass()) next = FirstEntry();
  while (next != Next::kEnd) {
    switch (next) {
      case Next::kSlew: next = Slew(); break;
      case Next::kWait: next = Wait(); break;
      case Next::kWaitAhead: next = WaitAhead(); break;
      case Next::kTrackStart: next = TrackStart(); break;
      case Next::kSpeedCheck: next = SpeedCheck(); break;
      case Next::kWindow: next = Window(); break;
      case Next::kTrack: next = Track(); break;
      case Next::kEnd: break;
    }
  }
  EndFollowing();
  core::SavePositionIfMoved(sys_);
}

}  // namespace

std::vector<std::string> TrackSpeedProblems(const System& sys) {
  const auto& d = sys.drive;
  std::vector<std::string> problems;
  if (!(d.alt.rate > 0)) problems.push_back("  Altitude track speed is " + core::FormatFixed(d.alt.rate, 0, 4) + std::string(core::kDegreeSign) + "/s.");
  if (!(d.az.rate > 0)) problems.push_back("  Azimuth track speed is " + core::FormatFixed(d.az.rate, 0, 4) + std::string(core::kDegreeSign) + "/s.");
  if (!(d.fudge_factor > 0)) problems.push_back("  Fudge factor is " + core::FormatFixed(d.fudge_factor, 0, 2) + ".");
  return problems;
}

void TrackSatellite(System& sys, TrackingRun& run, PredictionFormat format) { Run(sys, run, format).Go(); }

void TrackOrbitPass(System& sys, TrackingRun& run, const OrbitTarget& target) {
  Run(sys, run, PredictionFormat::kSat, &target).Go();
}

}  // namespace altaz::satellite
