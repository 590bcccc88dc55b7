#include "satellite/slew_and_wait.h"

#include <array>
#include <cmath>
#include <string_view>

#include "astro/pointing_model.h"
#include "astro/sky_clock.h"
#include "astro/text_formats.h"
#include "core/key_input.h"
#include "core/number_text.h"
#include "drive/port_output.h"
#include "drive/slew.h"
#include "satellite/pass_time.h"
#include "satellite/pip_sounder.h"
#include "satellite/saw_file.h"
#include "screen/screen.h"

namespace altaz::satellite {

namespace {

constexpr std::string_view kTitle = "Tracking a Satellite by Slew & Wait.";
// The time signal sounds while the clock is within 0.1 s of the expected time (hours).
constexpr double kTimeSignalWindow = 1.0 / 36000;
// Characters of a description on the wait screen: the current prediction, the next one.
constexpr std::size_t kCurrentDescription = 36;
constexpr std::size_t kNextDescription = 26;

// A key line of the wait screen: the key in light cyan between texts in cyan.
void WriteKeyLine(System& sys, std::string_view before, std::string_view key, std::string_view after) {
  auto& con = sys.console;
  con.SetTextColour(core::kCyan);
  con.Write(before);
  con.SetTextColour(core::kLightCyan);
  con.Write(key);
  con.SetTextColour(core::kCyan);
  con.Write(after);
  con.WriteLn();
  con.WriteLn();
}

// A table time as the wait screen shows it: the time of day, nudged by a few
// microseconds so that the truncating time form shows a time read as 12 h 0 m 30 s as
// 30 s, not as the 29.999... s its binary value comes to.
double ShownTime(double time) { return TimeOfDay(time) + 1e-9; }

// Whole degrees, rounded half away from zero, right-aligned.
std::string WholeDegrees(double degrees, int width) { return core::FormatFixed(std::round(degrees), width, 0); }

class SlewAndWait {
 public:
  SlewAndWait(System& sys, SlewAndWaitRun& run) : sys_(sys), run_(run), table_(run.table.entries) {}

  void Run() {
    run_.pips.on = false;
    keep_windings_off_ = false;
    screen::OpenOperationScreen(sys_, kTitle);

    LoadSawFile(sys_, run_.table);
    count_ = run_.table.count;
    if (count_ <= 0) return;

    astro::UpdateClock(sys_);
    clock_.Start(sys_.clock.local_time, table_[1].time);
    const double now = Now();
    current_ = 1;
    while (current_ <= count_ && (table_[current_].time < now || TooLow(current_))) ++current_;
    if (current_ > count_) {
      ShowNothingToServe();
      return;
    }
    for (;;) {
      SlewToCurrent();
      // The slew outlasted the prediction: on to the next one, with no wait screen.
      if (table_[current_].time < Now()) {
        if (!Advance()) return;
        continue;
      }
      if (keep_windings_off_) {
        sys_.mount.motors_off = true;
        drive::Deenergise(sys_);
      }
      if (!Wait()) return;
      if (!Advance()) return;
    }
  }

 private:
  double Now() { return clock_.Now(sys_.clock.local_time); }
  bool TooLow(int i) const { return table_[i].alt < sys_.drive.alt_low_limit; }

  // Below the data lines the reader left on the screen, in its window.
  void ShowNothingToServe() {
    auto& con = sys_.console;
    con.WriteLn();
    con.WriteLn();
    con.WriteLine("All satellites has either already passed or");
    con.ErrorBeep();
    con.Write("never gets above");
    con.WriteReal(sys_.drive.alt_low_limit, 6, 2);
    con.Write(core::kDegreeSign);
    con.WriteLine(", your Altitude low limit.");
    con.SetTextColour(core::kYellow);
    con.Write("Press any key to Abort ");
    core::ReadKeyIntoKey(sys_);
  }

  void SlewToCurrent() {
    astro::SetMountTarget(sys_, table_[current_].alt, table_[current_].az);
    drive::SlewMount(sys_);
    screen::ShowAltAz(sys_);
    screen::ShowTimes(sys_);
  }

  // The next prediction that is strictly ahead of the clock; false, ending the run, at the
  // end of the table or at a prediction below the low limit, whatever follows it.
  bool Advance() {
    do {
      ++current_;
      if (current_ > count_ || TooLow(current_)) return false;
    } while (!(table_[current_].time > Now()));
    return true;
  }

  void DrawWaitScreen() {
    auto& con = sys_.console;
    const SawEntry& entry = table_[current_];
    con.SetTextWindow(3, 4, 53, 23);
    con.ClearWindow();
    WriteKeyLine(sys_, "Press   ", "Q", "  to Abort");
    WriteKeyLine(sys_, "", "        P",
                 run_.pips.on ? "  to switch Pip sounder OFF" : "  to switch Pip sounder ON ");
    WriteKeyLine(sys_, "", "        0",
                 sys_.mount.motors_off ? "  to Energize motor windings   " : "  to De-energize motor windings");
    WriteKeyLine(sys_, "", "        N", "  to slew to the Next valid prediction");

    con.SetTextColour(core::kGreen);
    con.WriteLine("Current satellite information :");
    con.WriteLn();
    con.WriteLine("Expected Time  Description");
    con.WriteLine("~~~~~~~~~~~~~  ~~~~~~~~~~~");
    astro::WriteHours(sys_, ShownTime(entry.time));
    con.Write("  ");
    con.Write(std::string_view(entry.description).substr(0, kCurrentDescription));
    con.WriteLn();

    if (current_ < count_) {
      const SawEntry& next = table_[current_ + 1];
      con.SetTextColour(core::kMagenta);
      con.WriteLn();
      con.WriteLine(" Next satellite prediction :");
      con.WriteLn();
      con.WriteLine("     Time      Az  Al  Description");
      con.WriteLine("     ~~~~      ~~  ~~  ~~~~~~~~~~~");
      astro::WriteHours(sys_, ShownTime(next.time));
      con.Write(WholeDegrees(next.az, 5));
      con.Write(WholeDegrees(next.alt, 4));
      con.Write(" ");
      con.Write(std::string_view(next.description).substr(0, kNextDescription));
    }
  }

  // The wait at the current prediction; true when the observer asks for the next one,
  // false when the run ends.
  bool Wait() {
    auto& con = sys_.console;
    for (;;) {
      DrawWaitScreen();
      std::int64_t signal_at = core::kNoDeadline;
      do {
        const std::int64_t read_ns = sys_.platform.clock.MonotonicNanos();
        screen::ShowTimes(sys_);
        screen::ShowRaDec(sys_);
        const double ahead = table_[current_].time - Now();
        if (std::fabs(ahead) < kTimeSignalWindow) con.ErrorBeep();
        SoundPips(sys_, run_.pips);
        // Besides every second, the time signal's window.
        signal_at = core::WhenClockReaches(sys_, read_ns, ahead - kTimeSignalWindow);
      } while (!core::WaitForKeyOrSecond(sys_, signal_at));

      // Read whole: the second code of an extended key must not reach the menu.
      const core::KeyPress press = core::ReadKeyIntoKey(sys_);
      switch (press.code) {
        case '0': ToggleWindings(); break;
        case 'P':
        case 'p': SwitchPipSounder(sys_, run_.pips); break;
        case 'N':
        case 'n': return true;
        default: return false;  // Q, q and every key not listed
      }
    }
  }

  // Energised at the phases they were left in; switched off, they stay off after slews.
  void ToggleWindings() {
    auto& m = sys_.mount;
    m.motors_off = !m.motors_off;
    if (m.motors_off) {
      drive::Deenergise(sys_);
    } else {
      drive::Energise(sys_);
    }
    keep_windings_off_ = m.motors_off;
  }

  System& sys_;
  SlewAndWaitRun& run_;
  const std::array<SawEntry, kSawTableSize + 1>& table_;
  PassClock clock_;
  int count_ = 0;
  int current_ = 1;
  bool keep_windings_off_ = false;
};

}  // namespace

void RunSlewAndWait(System& sys, SlewAndWaitRun& run) { SlewAndWait(sys, run).Run(); }

}  // namespace altaz::satellite
