#include "pointing/track.h"

#include "astro/coordinates.h"
#include "astro/text_formats.h"
#include "core/key_input.h"
#include "core/setup_files.h"
#include "drive/azimuth.h"
#include "drive/centring.h"
#include "drive/port_output.h"
#include "drive/track_step.h"
#include "platform/terminal.h"
#include "pointing/point.h"
#include "screen/screen.h"

namespace altaz::pointing {

namespace {


constexpr const char* kCentrePrompt = "Press  Arrow Keys to Centre - Q to Abort.";

// The target of a pass: the object's position now plus the offsets, its azimuth brought
// to within half a turn of the mount's, so that a star crossing North is followed the
// short way.
void SetTarget(System& sys, const drive::CentringOffsets& offsets) {
  auto& m = sys.mount;
  m.alt.target = sys.sky.altitude + offsets.alt;
  m.az.target = drive::ShortWayAzimuth(m.az.position, sys.sky.azimuth + offsets.az);
}

void EndScreen(System& sys) {
  auto& con = sys.console;
  con.SetTextWindow(3, 2, 53, 23);
  con.ClearWindow();
  con.SetTextColour(core::kGreen);
  con.WriteLn();
  con.ErrorBeep();
  con.WriteLine("Object set or below Alt limit - Track Aborted");
  con.WriteLn();
  con.Write("Press any key to return to menu");
  core::ReadKeyIntoKey(sys);
}

// The centred tracking loop on sys.object, from the mount's position after the slew.
// The arrow keys move every later target by one step angle; Q or q ends the run at once,
// the object reaching the limit ends it with the end screen.
void CentredTracking(System& sys) {
  const auto& d = sys.drive;
  drive::CentringOffsets offsets;
  drive::StartTrackingRun(sys.mount);
  // The run screen's panels worked the mount's position into sys.sky: the object's own
  // comes first.
  astro::TargetFromObject(sys);
  bool first = true;
  for (;;) {
    if (sys.sky.altitude < d.alt_low_limit) break;
    if (sys.sky.altitude > d.alt_low_limit) {
      SetTarget(sys, offsets);
      // After a slew cut short the first step may be long: Q stops it as it stops a slew.
      if (first) {
        first = false;
        if (!drive::CatchUpTrackStep(sys)) {
          core::SavePositionIfMoved(sys);
          return;
        }
      } else {
        drive::TrackStep(sys);
      }
      screen::ShowTimes(sys);
      screen::ShowAltAz(sys);
      screen::ShowRaDec(sys);
      if (sys.console.KeyWaiting()) {
        const core::KeyPress press = core::ReadKeyIntoKey(sys);
        if (press.code == 'q' || press.code == 'Q') {
          core::SavePositionIfMoved(sys);
          return;
        }
        if (press.extended()) {
          offsets = drive::MoveCentringOffsets(d, offsets, press.second, 1);
          screen::ShowCentringOffsets(sys, offsets.az, offsets.alt);
        }
      }
    }
    astro::TargetFromObject(sys);
  }
  core::SavePositionIfMoved(sys);
  EndScreen(sys);
}

}  // namespace

void TrackRADec(System& sys) {
  auto& con = sys.console;
  auto typed = InputRADec(sys);
  if (!typed) return;
  sys.object = *typed;
  astro::TargetFromObject(sys);  // reads the clock itself
  // An object exactly at the limit is tracked until it sinks below it.
  if (sys.sky.altitude < sys.drive.alt_low_limit) {
    RefuseLowObject(sys, 2, 1, "Press any key for menu");
    return;
  }
  SlewToObject(sys);
  con.SetTextWindow(3, 2, 53, 23);
  con.ClearWindow();
  con.SetTextColour(core::kGreen);
  con.WriteLine("Busy tracking on current RA & DEC position.");
  con.WriteLn();
  con.SetTextColour(core::kYellow);
  con.WriteLine(kCentrePrompt);
  screen::ShowTimes(sys);
  screen::ShowAltAz(sys);
  CentredTracking(sys);
}

void TrackListedObject(System& sys, const Catalogues& catalogues) {
  auto& con = sys.console;
  if (!ChooseListedObject(sys, catalogues, " Track an Object selected from list", " ~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~")) return;
  if (sys.sky.altitude < sys.drive.alt_low_limit) {
    RefuseLowObject(sys, 4, 1, "Press any key for menu");
    return;
  }
  SlewToObject(sys);
  con.SetTextWindow(3, 4, 53, 23);
  con.ClearWindow();
  con.SetTextColour(core::kGreen);
  con.Write("Busy tracking :");
  con.WriteLine(sys.object.name);
  con.WriteLn();
  con.SetTextColour(core::kYellow);
  con.WriteLine(kCentrePrompt);
  screen::ShowTimes(sys);
  screen::ShowAltAz(sys);
  screen::ShowRaDec(sys);
  CentredTracking(sys);
}

void TrackCurrentPosition(System& sys) {
  auto& con = sys.console;
  auto& m = sys.mount;
  auto& p = sys.sky;
  const double limit = sys.drive.alt_low_limit;
  con.SetTextWindow(3, 2, 53, 23);
  con.ClearWindow();
  con.SetTextColour(core::kGreen);
  con.WriteLine("Busy tracking on current RA & DEC position.");
  con.WriteLn();
  con.SetTextColour(core::kYellow);
  con.WriteLine("Press any key to Abort.");
  screen::ShowTimes(sys);
  screen::ShowAltAz(sys);
  screen::ShowRaDec(sys);  // leaves the RA and Dec the run keeps in sys.sky
  const double ra = p.ra;
  drive::Energise(sys);
  m.motors_off = false;
  drive::StartTrackingRun(sys.mount);
  // Already of the present date: no precession.
  auto work_out = [&] {
    p.ra = ra;
    p.hour_angle = sys.clock.lst - ra / 15;
    astro::KeepHourAngle(p.hour_angle);
    astro::EquatorialToHorizontal(sys);
  };
  work_out();
  for (;;) {
    if (p.altitude < limit) break;
    if (con.KeyWaiting()) {
      core::ReadWholeKey(con);  // the key ends the run and goes no further
      break;
    }
    if (p.altitude > limit) {
      SetTarget(sys, {});
      drive::TrackStep(sys);
      screen::ShowTimes(sys);
      screen::ShowAltAz(sys);
    }
    work_out();
  }
  core::SavePositionIfMoved(sys);
  if (p.altitude <= limit) EndScreen(sys);
}

}  // namespace altaz::pointing
