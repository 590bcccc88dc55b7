/*
 * Draws the sub-menus from tables of lines and runs the operation that belongs to the key pressed.
 * Each public menu function hands RunMenu its table, its prompt row and its dispatch function;
 * RunMenu draws, waits for a key and dispatches it in a loop. The state they share is sys.key:
 * WaitMenuKey fills it, the dispatch function reads it, and an operation may leave another key
 * there, which then decides whether the menu closes. The calibration menu ends with a question
 * about saving the setup.
 */
#include "shell/sub_menus.h"

#include <span>

#include "calibration/axis_direction.h"
#include "calibration/motor_speeds.h"
#include "calibration/ramp_optimisation.h"
#include "calibration/setup_options.h"
#include "calibration/step_angle.h"
#include "calibration/track_speed.h"
#include "core/key_input.h"
#include "core/setup_files.h"
#include "drive/port_output.h"
#include "platform/terminal.h"
#include "pointing/alignment_screen.h"
#include "pointing/bodies.h"
#include "pointing/initialise.h"
#include "pointing/point.h"
#include "pointing/track.h"
#include "remote/follow_rotator.h"
#include "remote/serve_planetarium.h"
#include "satellite/element_tracking.h"
#include "satellite/slew_and_wait.h"
#include "satellite/track_satellite.h"
#include "screen/screen.h"
#include "settings/clock_setting.h"
#include "settings/refraction_setting.h"
#include "settings/site.h"
#include "shell/main_menu.h"

namespace altaz::shell {

namespace {

namespace key = platform::key;

// One line of a menu; a null text is the windings line, an empty one an empty line.
struct MenuLine {
  // Not used for a line with null text, because DrawMenu leaves that line wholly to
  // WriteWindingsLine.
  int colour;
  const char* text;
};

// The null text makes DrawMenu fetch the wording at each redraw, so the line follows the present
// state of the motors.
constexpr MenuLine kWindings{core::kCyan, nullptr};
// Nothing visible is written, so the colour does not matter: the cursor only moves down a row, and
// the next line sets its own colour.
constexpr MenuLine kEmpty{core::kBlack, ""};

constexpr MenuLine kSettingsLines[] = {
    {core::kRed, "    Settings Menu"},
    {core::kRed, "    ~~~~~~~~~~~~~"},
    kWindings,
    kEmpty,
    {core::kGreen, "1  Set the PC Date and Time."},
    {core::kGreen, "2  Set observing site position."},
    {core::kGreen, "3  Refraction."},
    kEmpty,
    {core::kYellow, "Esc = Back to Main Menu."},
};
// A row within the text window that DrawMenu sets, not a row of the whole screen.
constexpr int kSettingsPromptRow = 21;

constexpr MenuLine kPointingLines[] = {
    {core::kRed, "    Pointing & Tracking Menu"},
    {core::kRed, "    ~~~~~~~~~~~~~~~~~~~~~~~~"},
    kWindings,
    kEmpty,
    {core::kLightRed, "1  Initialise mount by entering circle readings."},
    {core::kLightRed, "2  Initialise mount by pointing at an object."},
    kEmpty,
    {core::kGreen, "3  Point mount at a specified Alt/Az position."},
    {core::kGreen, "4  Point mount at a specified RA/DEC position."},
    {core::kGreen, "5  Point mount at an object selected from a list."},
    kEmpty,
    {core::kLightRed, "6  Track on the current position of the mount."},
    {core::kLightRed, "7  Track object at a specified RA/DEC postion."},
    {core::kLightRed, "8  Track object selected from a list."},
    kEmpty,
    {core::kGreen, "9  Track a satellite using SAT*.* input file."},
    {core::kGreen, "A  Track a satellite using TrakStar VOB*.* file."},
    {core::kGreen, "B  Track a satellite using QUICKSAT-E output file."},
    {core::kGreen, "C  Track satellites by \"slew and wait\" (.SAW file)"},
    {core::kGreen, "D  Follow a rotator client (rotctld protocol, TCP)."},
    {core::kYellow, "Esc = Back to Main Menu."},
};
// The table above fills rows 1 to 21, and the window, screen rows 2 to 23, has 22. The prompt
// takes the last one, so another menu line would run into it.
constexpr int kPointingPromptRow = 22;

constexpr MenuLine kNetworkLines[] = {
    {core::kRed, "    Network & Orbits Menu"},
    {core::kRed, "    ~~~~~~~~~~~~~~~~~~~~~"},
    kWindings,
    kEmpty,
    {core::kGreen, "1  Serve a planetarium (LX200 protocol, TCP)."},
    {core::kGreen, "2  Follow a rotator client (rotctld protocol, TCP)."},
    kEmpty,
    {core::kLightRed, "3  Track a satellite from orbital elements (TLE)."},
    {core::kLightRed, "4  Track the Moon, a planet or the Sun."},
    {core::kGreen, "5  Pointing model (alignment stars)."},
    kEmpty,
    {core::kYellow, "Esc = Back to Main Menu."},
};
constexpr int kNetworkPromptRow = 21;

// This table has no windings line, and CalibrationDispatch has no case for 0: items 2 and 3 switch
// the windings instead.
constexpr MenuLine kCalibrationLines[] = {
    {core::kRed, "   Mount Calibration Menu"},
    {core::kRed, "   ~~~~~~~~~~~~~~~~~~~~~~"},
    {core::kGreen, "Since these commands are regarded as test &"},
    {core::kGreen, "calibration functions, the mount position"},
    {core::kGreen, "information will need to be reset after exit."},
    {core::kLightGreen, "NB: Follow the order below for the best results."},
    kEmpty,
    {core::kCyan, "1  Define some basic drive/mount parameters."},
    {core::kLightRed, "2  Energise all motor windings."},
    {core::kLightRed, "3  De-energise all motor windings."},
    {core::kCyan, "4  Run Altitude motor at different speeds."},
    {core::kCyan, "5  Run Azimuth  motor at different speeds."},
    {core::kLightRed, "6  Define Altitude motor positive direction."},
    {core::kLightRed, "7  Define Azimuth  motor positive direction."},
    {core::kCyan, "8  Optimise the Altitude motor ramp parameters."},
    {core::kCyan, "9  Optimise the Azimuth  motor ramp parameters."},
    {core::kLightRed, "A  Determine step angle of Altitude axis drive."},
    {core::kLightRed, "B  Determine step angle of Azimuth  axis drive."},
    {core::kCyan, "C  Measure the Track Parameters of your drive."},
    {core::kYellow, "Esc = Back to Main Menu."},
};
constexpr int kCalibrationPromptRow = 22;

// Builds the whole picture again on each call, since the operation just run may have left its own
// text and window behind. The window is set before it is cleared, so that clearing and the rows
// counted from here on refer to the menu's area.
void DrawMenu(System& sys, std::span<const MenuLine> lines, int prompt_row) {
  auto& con = sys.console;
  screen::RedrawScreen(sys);
  con.SetTextWindow(3, 2, 53, 23);
  con.ClearWindow();
  for (const auto& line : lines) {
    // The null test has to come before any use of the text. No line break is added here, so the
    // layout relies on WriteWindingsLine ending its own line.
    if (line.text == nullptr) {
      WriteWindingsLine(sys);
      continue;
    }
    con.SetTextColour(line.colour);
    // A line of the window's full width has already wrapped to the next one.
    const int row = con.CursorRow();
    con.Write(line.text);
    // Line D of the pointing menu has 51 characters, exactly the width of columns 3 to 53, so the
    // cursor is already on the next row after the write. A further WriteLn would leave a blank row
    // and push the Esc line down onto the prompt's row 22.
    if (con.CursorRow() == row) con.WriteLn();
  }
  WriteMenuPrompt(sys, prompt_row);
}

// The loop the three menus share: redraw, wait for a key, step for an arrow or hand the
// key to the menu's own dispatch, until a plain Esc is the last key read.
void RunMenu(System& sys, Session& session, std::span<const MenuLine> lines, int prompt_row,
             void (*dispatch)(System&, Session&)) {
  for (;;) {
    DrawMenu(sys, lines, prompt_row);
    WaitMenuKey(sys);
    // HandleArrowKey puts the second code into sys.key, overwriting the zero. Passing that code on
    // to dispatch could start a menu item whose character has the same value.
    if (sys.key == key::kExtended) {
      HandleArrowKey(sys);
      continue;  // the second code of an extended key is never a plain Esc
    }
    // Keys without an item, Esc among them, reach the default case and do nothing, so the menu is
    // simply drawn again or left.
    dispatch(sys, session);
    // Tests the key as it stands after the dispatch, not the one that chose the item. An operation
    // that ends with Esc in sys.key therefore closes the menu too.
    if (sys.key == key::kEsc) return;
  }
}

void SettingsDispatch(System& sys, Session& session) {
  switch (sys.key) {
    case '0': ToggleWindings(sys); break;
    case '1': settings::SetPcClock(sys); break;
    // Takes the session's own list of places, so sites added here are still known the next time
    // the menu is used.
    case '2': settings::SetObservingSite(sys, session.places); break;
    case '3': settings::SetRefraction(sys); break;
    default: break;
  }
}

// A satellite run's table, window and pip sounder are loaded afresh by every run: nothing
// of them is kept from one run to the next.
void TrackPass(System& sys, satellite::PredictionFormat format) {
  satellite::TrackingRun run;
  satellite::TrackSatellite(sys, run, format);
}

// Items that let the user choose an object get the catalogues loaded at start-up; the others work
// from sys alone. Letters are accepted in both cases.
void PointingDispatch(System& sys, Session& session) {
  switch (sys.key) {
    case '0': ToggleWindings(sys); break;
    case '1': pointing::InitialiseFromCircles(sys); break;
    case '2': pointing::InitialiseFromObject(sys, session.catalogues); break;
    case '3': pointing::PointAtAltAz(sys); break;
    case '4': pointing::PointAtRADec(sys); break;
    case '5': pointing::PointAtListedObject(sys, session.catalogues); break;
    case '6': pointing::TrackCurrentPosition(sys); break;
    case '7': pointing::TrackRADec(sys); break;
    case '8': pointing::TrackListedObject(sys, session.catalogues); break;
    case '9': TrackPass(sys, satellite::PredictionFormat::kSat); break;
    case 'A': case 'a': TrackPass(sys, satellite::PredictionFormat::kVob); break;
    case 'B': case 'b': TrackPass(sys, satellite::PredictionFormat::kQuicksat); break;
    // The braces confine run to this case, so that the labels below do not jump into its scope
    // past its construction. Each choice of this item starts with a new run.
    case 'C': case 'c': {
      satellite::SlewAndWaitRun run;
      satellite::RunSlewAndWait(sys, run);
      break;
    }
    case 'D': case 'd': remote::FollowRotatorClient(sys); break;
    default: break;
  }
}

// The session is not needed here, but the parameter stays because RunMenu calls every dispatch
// function through the same pointer type.
void NetworkDispatch(System& sys, Session&) {
  switch (sys.key) {
    case '0': ToggleWindings(sys); break;
    case '1': remote::ServePlanetarium(sys); break;
    case '2': remote::FollowRotatorClient(sys); break;
    case '3': satellite::TrackFromElements(sys); break;
    case '4': pointing::TrackBody(sys); break;
    case '5': pointing::ShowPointingModel(sys); break;
    default: break;
  }
}

void CalibrationDispatch(System& sys, Session&) {
  switch (sys.key) {
    case '1': calibration::DefineBasicSetupOptions(sys); break;
    case '2':
      drive::Energise(sys);
      // motors_off selects the wording of the windings line in the other menus, so it has to
      // change together with the drive call, here and in item 3.
      sys.mount.motors_off = false;
      break;
    case '3':
      drive::Deenergise(sys);
      sys.mount.motors_off = true;
      break;
    case '4': calibration::RunAltitudeMotor(sys); break;
    case '5': calibration::RunAzimuthMotor(sys); break;
    case '6': calibration::DefineAltitudeDirection(sys); break;
    case '7': calibration::DefineAzimuthDirection(sys); break;
    case '8': calibration::OptimiseAltitudeRamp(sys); break;
    case '9': calibration::OptimiseAzimuthRamp(sys); break;
    case 'A': case 'a': calibration::DetermineAltitudeStepAngle(sys); break;
    case 'B': case 'b': calibration::DetermineAzimuthStepAngle(sys); break;
    case 'C': case 'c': calibration::MeasureTrackParameters(sys); break;
    default: break;
  }
}

}  // namespace

void SettingsMenu(System& sys, Session& session) {
  RunMenu(sys, session, kSettingsLines, kSettingsPromptRow, SettingsDispatch);
}

void PointingTrackingMenu(System& sys, Session& session) {
  RunMenu(sys, session, kPointingLines, kPointingPromptRow, PointingDispatch);
}

void NetworkOrbitsMenu(System& sys, Session& session) {
  RunMenu(sys, session, kNetworkLines, kNetworkPromptRow, NetworkDispatch);
}

void CalibrationMenu(System& sys, Session& session) {
  // Returns only once Esc is in sys.key. The question that follows reads a new key over it, so the
  // caller finds the answer there and not the Esc.
  RunMenu(sys, session, kCalibrationLines, kCalibrationPromptRow, CalibrationDispatch);
  AskToSaveSetup(sys);
}

// Asks on every exit from the calibration menu, whether or not a setting changed. Declining undoes
// nothing: the settings in memory stay as they are and only the file is left unwritten.
void AskToSaveSetup(System& sys) {
  auto& con = sys.console;
  con.SetTextWindow(3, 2, 53, 23);
  con.SetTextColour(core::kCyan);
  con.ClearWindow();
  con.ShowCursor();
  con.WriteLine("Do you want to save these settings as");
  con.Write("future defaults? <N> ");
  const std::uint8_t answer = core::ReadKeyIntoKey(sys).code;
  // Any answer other than Y or y counts as the default N, including Enter and an extended key,
  // whose code is 0.
  if (answer == 'Y' || answer == 'y') core::SaveSetup(sys);
}

}  // namespace altaz::shell
