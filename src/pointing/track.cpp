#include "pointing/track.h"

#include "astro/coordinates.h"
#include "astro/sky_to_mount.h"
#include "astro/pointing_model.h"
#include "astro/sky_clock.h"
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

// The target of a pass: the place plus the offsets in the mount's angles, its azimuth
// brought to within half a turn of the mount's, so that a star crossing North is followed
// the short way.
astro::AltAz Target(System& sys, const astro::HorizontalPosition& place, const drive::CentringOffsets& offsets) {
  // The place is where the optics are to point; the mount goes to the angles that point
  // them there.
  astro::AltAz mount = astro::MountAngles(sys, place.altitude + offsets.alt, place.azimuth + offsets.az);
  mount.az = drive::ShortWayAzimuth(core::CountedMotion(sys.motion, sys.mount).az, mount.az);
  return mount;
}

// A fixed object's place now: sys.object precessed to the date and seen at a fresh clock
// pass.
astro::HorizontalPosition ObjectPlaceNow(System& sys) {
  astro::TargetFromObject(sys);
  return {sys.sky.altitude, sys.sky.azimuth};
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

}  // namespace

void CentredTracking(System& sys, const PlaceNow& place_now) {
  const auto& d = sys.drive;
  drive::CentringOffsets offsets;
  drive::StartTrackingRun(sys.mount);
  drive::TrackingRun run(sys);
  // The places to come, the offsets kept, for as long as the object stays above the limit.
  const drive::TrackingRun::Ahead ahead = [&](double&, double& alt, double& az) {
    const astro::HorizontalPosition later = place_now(sys);
    if (!(later.altitude > d.alt_low_limit)) return false;
    const astro::AltAz target = Target(sys, later, offsets);
    alt = target.alt;
    az = target.az;
    return true;
  };
  const auto end = [&] {
    run.End();
    core::SavePositionIfMoved(sys);
  };
  astro::HorizontalPosition place = place_now(sys);
  bool first = true;
  for (;;) {
    if (place.altitude < d.alt_low_limit) break;
    if (place.altitude > d.alt_low_limit) {
      const astro::AltAz target = Target(sys, place, offsets);
      // After a slew cut short the first step may be long: Q stops it as it stops a slew.
      if (first) {
        first = false;
        if (!run.CatchUp(target.alt, target.az, ahead)) {
          end();
          return;
        }
      } else {
        run.Pass(target.alt, target.az, ahead);
      }
      screen::ShowTimes(sys);
      screen::ShowAltAz(sys);
      screen::ShowRaDec(sys);
      if (sys.console.KeyWaiting()) {
        const core::KeyPress press = core::ReadKeyIntoKey(sys);
        if (press.code == 'q' || press.code == 'Q') {
          end();
          return;
        }
        if (press.extended()) {
          offsets = drive::MoveCentringOffsets(d, offsets, press.second, 1);
          screen::ShowCentringOffsets(sys, offsets.az, offsets.alt);
        }
      }
    }
    place = place_now(sys);
  }
  end();
  EndScreen(sys);
}

void TrackRADec(System& sys) {
  auto typed = InputRADec(sys);
  if (!typed) return;
  sys.object = *typed;
  astro::TargetFromObject(sys);  // reads the clock itself
  // An object exactly at the limit is tracked until it sinks below it.
  if (sys.sky.altitude < sys.drive.alt_low_limit) {
    RefuseLowObject(sys, 2, 1, "Press any key for menu");
    return;
  }
  SlewThenTrackCentred(sys, 2, "Busy tracking on current RA & DEC position.", false, ObjectPlaceNow);
}

void SlewThenTrackCentred(System& sys, int top, const std::string& busy_line, bool show_ra_dec,
                          const PlaceNow& place_now) {
  auto& con = sys.console;
  SlewToObject(sys);
  con.SetTextWindow(3, top, 53, 23);
  con.ClearWindow();
  con.SetTextColour(core::kGreen);
  con.WriteLine(busy_line);
  con.WriteLn();
  con.SetTextColour(core::kYellow);
  con.WriteLine(kCentrePrompt);
  screen::ShowTimes(sys);
  screen::ShowAltAz(sys);
  if (show_ra_dec) screen::ShowRaDec(sys);
  CentredTracking(sys, place_now);
}

void TrackListedObject(System& sys, const Catalogues& catalogues) {
  if (!ChooseListedObject(sys, catalogues, " Track an Object selected from list", " ~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~")) return;
  if (sys.sky.altitude < sys.drive.alt_low_limit) {
    RefuseLowObject(sys, 4, 1, "Press any key for menu");
    return;
  }
  SlewThenTrackCentred(sys, 4, "Busy tracking :" + sys.object.name, true, ObjectPlaceNow);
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
  drive::TrackingRun run(sys);
  // Already of the present date: no precession.
  auto work_out = [&] {
    p.ra = ra;
    p.hour_angle = sys.clock.lst - ra / 15;
    astro::KeepHourAngle(p.hour_angle);
    astro::EquatorialToHorizontal(sys);
    const astro::HorizontalPosition pointed = astro::SkyToMount(sys, {p.altitude, p.azimuth});
    p.altitude = pointed.altitude;
    p.azimuth = pointed.azimuth;
  };
  const drive::TrackingRun::Ahead ahead = [&](double&, double& alt, double& az) {
    astro::UpdateClock(sys);
    work_out();
    if (!(p.altitude > limit)) return false;
    const astro::AltAz target = Target(sys, {p.altitude, p.azimuth}, {});
    alt = target.alt;
    az = target.az;
    return true;
  };
  work_out();
  for (;;) {
    if (p.altitude < limit) break;
    if (con.KeyWaiting()) {
      core::ReadWholeKey(con);  // the key ends the run and goes no further
      break;
    }
    if (p.altitude > limit) {
      const astro::AltAz target = Target(sys, {p.altitude, p.azimuth}, {});
      run.Pass(target.alt, target.az, ahead);
      screen::ShowTimes(sys);
      screen::ShowAltAz(sys);
    }
    work_out();
  }
  run.End();
  core::SavePositionIfMoved(sys);
  if (p.altitude <= limit) EndScreen(sys);
}

}  // namespace altaz::pointing
