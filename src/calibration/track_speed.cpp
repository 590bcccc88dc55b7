#include "calibration/track_speed.h"

#include <cmath>
#include <string>

#include "astro/sky_clock.h"
#include "calibration/dialogue.h"
#include "core/console.h"
#include "core/key_input.h"
#include "core/number_text.h"
#include "drive/port_output.h"
#include "drive/track_step.h"
#include "platform/terminal.h"

namespace altaz::calibration {

namespace {

namespace key = platform::key;

constexpr double kSecondsPerHour = 3600;
constexpr double kHoursPerDay = 24;

bool IsQuit(std::uint8_t k) { return k == 'Q' || k == 'q'; }

// Seconds from t1 to t2 (times of day in hours); a move that ran across midnight ends on
// the next day.
double ElapsedSeconds(double t1, double t2) {
  double hours = t2 - t1;
  if (hours < 0) hours += kHoursPerDay;
  return hours * kSecondsPerHour;
}

// One timed move from the reference to the target, the recorded position set to the
// reference first: the engine's route rule compares the target with az, so a stale az
// would add a turn of azimuth steps to the move.
double TimedMove(System& sys, double alt_ref, double target_alt, double target_az) {
  auto& m = sys.mount;
  m.alt.ref = alt_ref;
  m.alt.target = target_alt;
  m.az.ref = 0;
  m.az.target = target_az;
  m.alt.position = m.alt.ref;
  m.az.position = m.az.ref;
  m.alt.steps_done = 0;
  m.az.steps_done = 0;
  astro::UpdateClock(sys);
  const double t1 = sys.clock.local_time;
  drive::TrackStep(sys, [&sys] { sys.console.Flush(false); });
  astro::UpdateClock(sys);
  return ElapsedSeconds(t1, sys.clock.local_time);
}

struct Measurement {
  const char* axis;
  const char* busy;
  const char* label;
  const char* full_turn;  // the text after the time for the full angle
  double full_angle;      // degrees the shown time is for
};

constexpr Measurement kAltitude{"Altitude", "Busy measuring Altitude angular speed ... ", "Altitude Angular Speed = ",
                                " sec to do 90\xF8", 90};
constexpr Measurement kAzimuth{"Azimuth", "Busy measuring Azimuth  angular speed ... ", "Azimuth  Angular Speed = ",
                               " sec to do 360\xF8", 360};

// The busy text, the move, and the speed written over the busy text; a speed that cannot
// be measured keeps `rate` and says why.
void Measure(System& sys, const Measurement& what, double angle, double alt_ref, double target_alt,
             double target_az, double& rate) {
  auto& con = sys.console;
  con.SetTextColour(core::kYellow);
  con.WriteLn();
  con.Write(what.busy);
  if (!(angle > 0)) {
    con.MoveCursor(1, con.CursorRow());
    Refuse(sys, std::string(what.axis) + " speed not measured: a low limit of 90 or more leaves no angle.",
           core::kYellow);
    return;
  }
  // The text is on the screen before the move, which takes a minute or more; during it the
  // screen is brought up to date as often as a move allows.
  con.Flush(true);
  const double seconds = TimedMove(sys, alt_ref, target_alt, target_az);
  con.MoveCursor(1, con.CursorRow());
  if (!(seconds > 0)) {
    Refuse(sys, std::string(what.axis) + " speed not measured: the move took no measurable time.", core::kYellow);
    return;
  }
  rate = angle / seconds;
  con.Write(what.label);
  con.WriteReal(rate, 6, 3);
  con.Write(" degrees/sec.  Equ of ");
  con.WriteReal(what.full_angle / rate, 6, 2);
  con.WriteLine(what.full_turn);
}

// How the positioning ended: the SpaceBar, F or Q.
enum class Choice { Measure, FudgeOnly, Quit };

// One arrow-key step at the track speed: `sign` +1 up or clockwise, -1 down or back.
void ArrowStep(System& sys, bool altitude, int sign) {
  auto& m = sys.mount;
  m.motors_off = false;
  if (altitude) {
    m.alt.dir = sign * sys.drive.alt.sign;
    drive::Step(sys, Axis::Altitude);
  } else {
    m.az.dir = sign * sys.drive.az.sign;
    drive::Step(sys, Axis::Azimuth);
  }
}

Choice Position(System& sys) {
  for (;;) {
    const core::KeyPress press = core::ReadKeyIntoKey(sys);
    if (press.extended()) {
      switch (press.second) {
        case key::kUp: ArrowStep(sys, true, +1); break;
        case key::kDown: ArrowStep(sys, true, -1); break;
        case key::kRight: ArrowStep(sys, false, +1); break;
        case key::kLeft: ArrowStep(sys, false, -1); break;
        default: break;
      }
      continue;
    }
    switch (press.code) {
      case 'Q': case 'q': return Choice::Quit;
      case 'F': case 'f': return Choice::FudgeOnly;
      case ' ': return Choice::Measure;
      case '0':
        sys.mount.motors_off = true;
        drive::Deenergise(sys);
        break;
      default: break;
    }
  }
}

void AskFudgeFactor(System& sys) {
  auto& con = sys.console;
  auto& d = sys.drive;
  con.SetTextColour(core::kGreen);
  WriteLines(sys, {"", "In an ideal world, we would have stopped here.  However, practice has",
                   "shown that due to running both axis simultaneously, computational overhead,,",
                   "etc. your mount will not be able to make this speed when actually tracking.",
                   "We thus require a \"Fudge Factor\" to compensate for this.  This factor is",
                   "best refined by observational experience by noting which passes your",
                   "drive cannot keep up with.", "",
                   "It is recommended to start with a fudge factor value of 1, which represents",
                   "an ideal system and then gradually lower this number with experience.", "",
                   "Input Fudge factor (between 0.1 and 1)"});
  for (;;) {
    con.SetTextColour(core::kLightGreen);
    con.Write("NB: Always include a leading decimal zero");
    con.SetTextColour(core::kGreen);
    con.Write(" - <");
    con.WriteReal(d.fudge_factor, 4, 2);
    con.Write("> ");
    // A factor of 0 or below would make every stretch of a pass too fast to follow.
    const double typed = ReadRealNumber(sys, d.fudge_factor);
    if (typed > 0) {
      d.fudge_factor = typed;
      return;
    }
    Refuse(sys, "The fudge factor must be above 0.", core::kGreen);
  }
}

}  // namespace

void MeasureTrackParameters(System& sys) {
  auto& con = sys.console;
  auto& m = sys.mount;
  auto& d = sys.drive;
  OpenFullScreen(sys);
  m.slew_mode = false;
  con.ShowCursor();
  WriteTitle(sys, "Measure the Track speed parameters", "~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~");
  con.SetTextColour(core::kGreen);
  WriteLines(sys, {"In order to determine the ability of your telescope mount setup to",
                   "follow high elevation satellite passes, the track speeds needs to",
                   "be determined.  NB:  If some of the speeds in the menus above, have",
                   "changed, this option needs to be run again to find the new values.", "",
                   "Your mount will be moved through a specifed angle in both axis",
                   "and the time taken, measured to determine their angular speeds.",
                   "You will then be asked to enter a \"Fudge Factor\" - more later.", "",
                   "Firstly, position the mount at its Altitude Low Limit and at an Azimuth",
                   "position where it will safely be able to move through 180 degrees.", "",
                   "       Use these keys to set the mount now:", "       ~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~",
                   "    0      to De-energise the motors & position the mount by hand",
                   "Arrow Keys to Energise mount and move it in that direction",
                   "    F      to Skip to the Fudge-Factor entry part", " Spacebar  to Continue",
                   "    Q      to Abort", ""});
  const Choice choice = Position(sys);
  if (choice == Choice::Quit) return;
  if (choice == Choice::Measure) {
    drive::Energise(sys);
    m.motors_off = false;
    OpenFullScreen(sys);
    con.SetTextColour(core::kGreen);
    WriteLines(sys, {"", "The Altitude axis will first move to the Zenith and the Azimuth",
                     "axis through 180 degrees.  The time taken for each will be measured",
                     "and their angular speeds calculated.", ""});
    con.Write("Press any key when ready - Q to Abort");
    if (IsQuit(core::ReadKeyIntoKey(sys).code)) return;
    con.WriteLn();
    Measure(sys, kAltitude, 90 - d.alt_low_limit, d.alt_low_limit, 90, 0, d.alt.rate);
    Measure(sys, kAzimuth, 180, 90, 90, 180, d.az.rate);
  }
  AskFudgeFactor(sys);
}

}  // namespace altaz::calibration
