#include "pointing/initialise.h"

#include <string>

#include "astro/coordinates.h"
#include "astro/pointing_model.h"
#include "core/key_input.h"
#include "core/number_text.h"
#include "core/setup_files.h"
#include "drive/port_output.h"
#include "platform/terminal.h"
#include "pointing/catalogue.h"
#include "pointing/typed_input.h"
#include "screen/screen.h"

namespace altaz::pointing {

namespace {

namespace key = platform::key;

void OpenWholeScreen(System& sys, const char* title, const char* tildes) {
  auto& con = sys.console;
  con.SetTextWindow(1, 1, 80, 25);
  con.ClearWindow();
  con.ShowCursor();
  con.SetTextColour(core::kRed);
  con.WriteLine(title);
  con.WriteLine(tildes);
  con.SetTextColour(core::kGreen);
}

// The keys that set the mount before its position is taken. Up raises the altitude and
// Right turns the azimuth clockwise (unlike the menus' arrows); the steps are not counted
// into alt and az, which are about to be replaced. True for Space, false for Esc.
bool PositioningKeys(System& sys) {
  auto& m = sys.mount;
  const auto& d = sys.drive;
  for (;;) {
    const core::KeyPress press = core::ReadKeyIntoKey(sys);
    if (press.extended()) {
      switch (press.second) {
        case key::kUp:
          m.motors_off = false;
          m.alt.dir = d.alt.sign;
          drive::Step(sys, Axis::Altitude);
          break;
        case key::kDown:
          m.motors_off = false;
          m.alt.dir = -d.alt.sign;
          drive::Step(sys, Axis::Altitude);
          break;
        case key::kLeft:
          m.motors_off = false;
          m.az.dir = -d.az.sign;
          drive::Step(sys, Axis::Azimuth);
          break;
        case key::kRight:
          m.motors_off = false;
          m.az.dir = d.az.sign;
          drive::Step(sys, Axis::Azimuth);
          break;
        default:
          break;
      }
      continue;
    }
    switch (press.code) {
      case '0':
        m.motors_off = true;
        drive::Deenergise(sys);
        break;
      case ' ':
        drive::Energise(sys);  // in the phases the windings have now
        m.motors_off = false;
        return true;
      case key::kEsc:
        return false;
      default:
        break;
    }
  }
}

// A circle reading: a number on the line within `range`, asked again (with the beep and
// the prompt) for anything else, with the range when the number lies outside it.
double CircleReading(System& sys, const char* prompt, const core::Range& range, const char* what) {
  for (;;) {
    sys.console.Write(prompt);
    auto v = core::FirstReal(ReadTypedLine(sys));
    if (v && range.Holds(*v)) return *v;
    if (v) {
      RefuseRange(sys, what, range);
    } else {
      sys.console.ErrorBeep();
    }
  }
}

// Any finite number of degrees: an azimuth is brought into one turn.
constexpr core::Range kAnyAzimuth{-1.0e300, 1.0e300};

// The observer has read the circles: they become the counted position and the pointing
// model starts afresh, with no points. That is kept at once, with or without a drive port,
// so that a crash or a run without the drive does not lose it, and a doubt about the
// position left by a stop mid-move is over.
void RegisterPosition(System& sys, double alt, double az) {
  sys.mount.alt.position = alt;
  sys.mount.az.position = az;
  astro::ClearAlignment(sys);
  core::SaveMendedPosition(sys);
}

// The observer has centred a known object: the counted position stays and the object
// becomes an alignment point, so the model (and with it the position shown) puts the
// mount's angles on the object; saved at once as above.
void RegisterObject(System& sys, double alt, double az) {
  astro::AddAlignmentPoint(sys, alt, az);
  core::SaveMendedPosition(sys);
}

}  // namespace

void InitialiseFromCircles(System& sys) {
  auto& con = sys.console;
  OpenWholeScreen(sys, "Initialise on current setting-circle readings",
                  "~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~");
  for (const char* line : {
           "On startup, the program assumes the mount is still in the last used position.",
           "If the mount was moved in the meantime, its present position, as indicated",
           "by the setting circles, can be re-initialised with this function.",
           "",
           "The mount is first moved exactly onto nice round numbers and when in position",
           "(with the motors energised) this position is entered as the present position.",
           "",
           "       Use these keys to accurately set the circles now:",
           "       ~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~",
           "    0      to De-energise the motors to position the mount by hand",
           "Arrow Keys to Energise mount and move it in that direction",
           " Spacebar  to Continue and enter the present mount position",
           "   Esc     to Abort",
           "",
       })
    con.WriteLine(line);
  if (!PositioningKeys(sys)) return;

  con.WriteLn();
  double alt = CircleReading(sys, "Input current Altitude circle reading (decimals allowed) : ", core::kAltitudeRange,
                             "an altitude");
  // A reading equal to the limit is accepted.
  while (alt < sys.drive.alt_low_limit) {
    con.ErrorBeep();
    alt = CircleReading(sys, "Value less than Alt low limit - Try again!               : ", core::kAltitudeRange,
                        "an altitude");
  }
  const double az = ReducedAzimuth(
      CircleReading(sys, "Input current Azimuth  circle reading (decimals allowed) : ", kAnyAzimuth, "an azimuth"));
  RegisterPosition(sys, alt, az);
}

void InitialiseFromObject(System& sys, const Catalogues& catalogues) {
  auto& con = sys.console;
  OpenWholeScreen(sys, "Initialise mount by pointing at an object and selecting it from a list.",
                  std::string(71, '~').c_str());
  for (const char* line : {
           "On startup, the program assumes the mount is still in the last used position.",
           "If the mount was moved in the meantime, its orientation can be re-initialised",
           "with this function using a list of known object positions stored to disk.",
           "This list is in ASCII format an can be edited with any editor.",
           "",
           "The telescope first gets pointed at an object on this list.",
           "This object then gets selected from a list and the mount",
           "position then initialised to this ALT/AZ value.",
           "The mount setting circles (if any) can then be set accordingly.",
           "",
           "       Use these keys to aid in pointing the mount now:",
           "       ~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~",
           "    0       to De-energise the motors to position the mount by hand",
           "Arrow Keys  to Energise mount and move it in that direction",
           " Spacebar   to Continue by displaying the object list",
           "   Esc      to Abort",
           "",
       })
    con.WriteLine(line);
  if (!PositioningKeys(sys)) return;

  for (;;) {
    con.ClearWindow();
    if (ObjectListsMenu(sys, catalogues) == 0) return;
    astro::TargetFromObject(sys);  // reads the clock itself
    const auto& p = sys.sky;
    const bool up = p.altitude > sys.drive.alt_low_limit;
    if (up) {
      // Registered first, so that the panel shows the object's place while the screen
      // waits for its key.
      const auto colour = con.TextColour();
      RegisterObject(sys, p.altitude, p.azimuth);
      screen::ShowAltAz(sys);
      con.SetTextColour(colour);
    }
    con.SetTextWindow(1, 3, 54, 25);
    con.ClearWindow();
    if (up) {
      con.WriteLine("This object is currently at position :");
      con.Write("Altitude = ");
      con.WriteReal(p.altitude, 8, 2);
      con.WriteLn();
      con.Write("Azimuth  = ");
      con.WriteReal(p.azimuth, 8, 2);
      con.WriteLn();
      for (const char* line : {"", "This position will now be registered as the current", "mount position.", "",
                               "Adjust (if any) setting circles now to also read", "this position.", ""})
        con.WriteLine(line);
      con.Write("Press any key to return to menu.");
      core::ReadKeyIntoKey(sys);
      return;
    }
    con.WriteLn();
    con.ErrorBeep();
    con.WriteLine("ERROR:  You cannot point at this object since");
    con.WriteLine("        it is set or below Alt limit.  Try again!");
    con.WriteLn();
    con.Write("   Press any key for the list.");
    core::ReadKeyIntoKey(sys);
  }
}

}  // namespace altaz::pointing
