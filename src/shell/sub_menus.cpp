#include "shell/sub_menus.h"

#include <span>

#include "settings/clock_setting.h"
#include "settings/site.h"
#include "drive/port_output.h"
#include "platform/terminal.h"
#include "pointing/point.h"
#include "shell/main_menu.h"
#include "screen/screen.h"
#include "core/setup_files.h"

namespace altaz::shell {

namespace {

namespace key = platform::key;

// One line of a menu; a null text is the windings line, an empty one an empty line.
struct MenuLine {
  int colour;
  const char* text;
};

constexpr MenuLine kWindings{kCyan, nullptr};
constexpr MenuLine kEmpty{kBlack, ""};

constexpr MenuLine kSettingsLines[] = {
    {kRed, "    Settings Menu"},
    {kRed, "    ~~~~~~~~~~~~~"},
    kWindings,
    kEmpty,
    {kGreen, "1  Set the PC Date and Time."},
    {kGreen, "2  Set observing site position."},
    kEmpty,
    {kYellow, "Esc = Back to Main Menu."},
};
constexpr int kSettingsPromptRow = 21;

constexpr MenuLine kPointingLines[] = {
    {kRed, "    Pointing & Tracking Menu"},
    {kRed, "    ~~~~~~~~~~~~~~~~~~~~~~~~"},
    kWindings,
    kEmpty,
    {kLightRed, "1  Initialise mount by entering circle readings."},
    {kLightRed, "2  Initialise mount by pointing at an object."},
    kEmpty,
    {kGreen, "3  Point mount at a specified Alt/Az position."},
    {kGreen, "4  Point mount at a specified RA/DEC position."},
    {kGreen, "5  Point mount at an object selected from a list."},
    kEmpty,
    {kLightRed, "6  Track on the current position of the mount."},
    {kLightRed, "7  Track object at a specified RA/DEC postion."},
    {kLightRed, "8  Track object selected from a list."},
    kEmpty,
    {kGreen, "9  Track a satellite using SAT*.* input file."},
    {kGreen, "A  Track a satellite using TrakStar VOB*.* file."},
    {kGreen, "B  Track a satellite using QUICKSAT-E output file."},
    {kGreen, "C  Track satellites by \"slew and wait\" (.SAW file)"},
    kEmpty,
    {kYellow, "Esc = Back to Main Menu."},
};
constexpr int kPointingPromptRow = 22;

constexpr MenuLine kCalibrationLines[] = {
    {kRed, "   Mount Calibration Menu"},
    {kRed, "   ~~~~~~~~~~~~~~~~~~~~~~"},
    {kGreen, "Since these commands are regarded as test &"},
    {kGreen, "calibration functions, the mount position"},
    {kGreen, "information will need to be reset after exit."},
    {kLightGreen, "NB: Follow the order below for the best results."},
    kEmpty,
    {kCyan, "1  Define some basic drive/mount parameters."},
    {kLightRed, "2  Energise all motor windings."},
    {kLightRed, "3  De-energise all motor windings."},
    {kCyan, "4  Run Altitude motor at different speeds."},
    {kCyan, "5  Run Azimuth  motor at different speeds."},
    {kLightRed, "6  Define Altitude motor positive direction."},
    {kLightRed, "7  Define Azimuth  motor positive direction."},
    {kCyan, "8  Optimise the Altitude motor ramp parameters."},
    {kCyan, "9  Optimise the Azimuth  motor ramp parameters."},
    {kLightRed, "A  Determine step angle of Altitude axis drive."},
    {kLightRed, "B  Determine step angle of Azimuth  axis drive."},
    {kCyan, "C  Measure the Track Parameters of your drive."},
    {kYellow, "Esc = Back to Main Menu."},
};
constexpr int kCalibrationPromptRow = 22;

void DrawMenu(System& sys, std::span<const MenuLine> lines, int prompt_row) {
  auto& con = sys.console;
  RedrawScreen(sys);
  con.SetTextWindow(3, 2, 53, 23);
  con.ClearWindow();
  for (const auto& line : lines) {
    if (line.text == nullptr) {
      WriteWindingsLine(sys);
      continue;
    }
    con.SetTextColour(line.colour);
    con.WriteLine(line.text);
  }
  WriteMenuPrompt(sys, prompt_row);
}

// The loop the three menus share: redraw, wait for a key, step for an arrow or hand the
// key to the menu's own dispatch, until a plain Esc is the last key read.
void RunMenu(System& sys, std::span<const MenuLine> lines, int prompt_row, void (*dispatch)(System&)) {
  for (;;) {
    DrawMenu(sys, lines, prompt_row);
    WaitMenuKey(sys);
    if (sys.key == key::kExtended) {
      HandleArrowKey(sys);
      continue;  // the second code of an extended key is never a plain Esc
    }
    dispatch(sys);
    if (sys.key == key::kEsc) return;
  }
}

void SettingsDispatch(System& sys) {
  switch (sys.key) {
    case '0': ToggleWindings(sys); break;
    case '1': astro::SetPcClock(sys); break;
    case '2': astro::SetObservingSite(sys); break;
    default: break;
  }
}

// Items 1, 2, 4 to 8 and C, and the satellite run that follows 9, A and B, have no
// screens yet: like unlisted keys they do nothing.
void PointingDispatch(System& sys) {
  switch (sys.key) {
    case '0': ToggleWindings(sys); break;
    case '3': pointing::PointAtAltAz(sys); break;
    case '9': sys.prediction_source = "SAT"; break;
    case 'A': case 'a': sys.prediction_source = "VOB"; break;
    case 'B': case 'b': sys.prediction_source = "QSE"; break;
    default: break;
  }
}

// Items 1 and 4 to C, the calibration screens, have no screens yet: they do nothing.
void CalibrationDispatch(System& sys) {
  switch (sys.key) {
    case '2':
      drive::Energise(sys);
      sys.mount.motors_off = false;
      break;
    case '3':
      drive::Deenergise(sys);
      sys.mount.motors_off = true;
      break;
    default: break;
  }
}

}  // namespace

void SettingsMenu(System& sys) { RunMenu(sys, kSettingsLines, kSettingsPromptRow, SettingsDispatch); }

void PointingTrackingMenu(System& sys) { RunMenu(sys, kPointingLines, kPointingPromptRow, PointingDispatch); }

void CalibrationMenu(System& sys) {
  RunMenu(sys, kCalibrationLines, kCalibrationPromptRow, CalibrationDispatch);
  AskToSaveSetup(sys);
}

void AskToSaveSetup(System& sys) {
  auto& con = sys.console;
  con.SetTextWindow(3, 2, 53, 23);
  con.SetTextColour(kCyan);
  con.ClearWindow();
  con.ShowCursor();
  con.WriteLine("Do you want to save these settings as");
  con.Write("future defaults? <N> ");
  std::uint8_t answer = con.ReadKeyCode();
  if (answer == key::kExtended) con.ReadKeyCode();
  sys.key = answer;
  if (answer == 'Y' || answer == 'y') SaveSetup(sys);
}

}  // namespace altaz::shell
