#include "shell/main_menu.h"

#include <algorithm>
#include <string_view>

#include "core/key_input.h"
#include "astro/pointing_model.h"
#include "core/alignment_file.h"
#include "core/setup_files.h"
#include "core/site_files.h"
#include "drive/port_output.h"
#include "platform/terminal.h"
#include "pointing/catalogue.h"
#include "screen/screen.h"
#include "settings/places.h"
#include "shell/port_search.h"
#include "shell/sub_menus.h"

namespace altaz::shell {

namespace {

namespace key = platform::key;

// How long the mount must rest in a menu before its position is written to disk.
constexpr std::int64_t kRestBeforeSaveNs = 1'000'000'000;

bool IsQuitKey(std::uint8_t k) { return k == 'Q' || k == 'q'; }

// A zone ahead of Greenwich as the Observing Site panel writes it ("GMT + 10h",
// "GMT - 5h", "GMT - 0h"), with its minutes where it has some.
std::string ZoneOffsetText(long seconds) {
  const long a = seconds < 0 ? -seconds : seconds;
  std::string text = std::string("GMT ") + (seconds > 0 ? "+ " : "- ") + std::to_string(a / 3600) + "h";
  if (a % 3600 / 60 != 0) text += " " + std::to_string(a % 3600 / 60) + "m";
  return text;
}

// Reads one key press and drops it; an extended key is one press of two codes.
void DiscardKeyPress(System& sys) {
  core::ReadWholeKey(sys.console);
}

// The rows WriteWrappedLine takes for `text` in a window `width` columns wide.
int WrappedRows(std::string_view text, int width) {
  int rows = 1, column = 0;
  std::size_t i = 0;
  while ((i = text.find_first_not_of(' ', i)) != std::string_view::npos) {
    std::size_t end = text.find(' ', i);
    if (end == std::string_view::npos) end = text.size();
    const int word = static_cast<int>(end - i);
    if (column > 0 && column + 1 + word > width) {
      ++rows;
      column = 0;
    }
    column += (column > 0 ? 1 : 0) + word;
    // A word longer than the row runs on into the next ones.
    while (column > width) {
      ++rows;
      column -= width;
    }
    if (column == width) {
      ++rows;
      column = 0;
    }
    i = end;
  }
  return column == 0 && rows > 1 ? rows - 1 : rows;
}

}  // namespace

void LoadStartUpFiles(System& sys, Session& session) {
  sys.mount.motors_off = true;
  core::LoadSetup(sys);
  core::LoadRefraction(sys);
  // The clock is universal time plus the site's zone; a machine zone (TZ) that says
  // otherwise is not used, and the user is told so once.
  sys.platform.clock.SetZone(sys.site.zone);
  if (auto machine = sys.platform.clock.MachineZoneSeconds(); machine && *machine != sys.site.zone * 3600L)
    sys.startup_notes.push_back("Clock: the site's " + ZoneOffsetText(sys.site.zone * 3600L) + ", not TZ's " +
                                ZoneOffsetText(*machine));
  // Where the steps will not have SCHED_FIFO of their own: rtkit's, or none, and what to do.
  if (auto note = sys.platform.clock.RealTimeNote()) sys.startup_notes.push_back(*note);
  session.places = settings::LoadPlaces(sys);
  core::LoadPosition(sys);
  core::LoadAlignment(sys);
  session.catalogues = pointing::LoadCatalogues(sys);
  drive::BuildPhasePatterns(sys);
  sys.mount.alt.dir = sys.drive.alt.sign;
  sys.mount.az.dir = sys.drive.az.sign;
}

void StartUp(System& sys, Session& session) {
  auto& con = sys.console;
  screen::KeepPanelClockTicking(sys);
  con.SetTextWindow(1, 1, 80, 25);
  con.ClearWindow();
  LoadStartUpFiles(sys, session);

  // The frame and the panels; the cursor stays visible during start-up.
  con.SetTextWindow(1, 1, 80, 25);
  screen::DrawFrame(sys, 1, 1, 54, 24);
  screen::DrawTimesPanelTitle(sys);
  screen::ShowTimes(sys);
  screen::ShowObservingSitePanel(sys);
  screen::DrawMountPanelTitle(sys);
  screen::ShowAltAz(sys);
  screen::ShowRaDec(sys);

  con.SetTextWindow(3, 2, 52, 23);
  con.ClearWindow();
  con.SetTextColour(core::kLightRed);
  con.WriteLine(kTitleLine);
  con.WriteLine(kCreditLine);
  con.WriteLine(std::string(49, '~'));
  con.WriteLn();

  SearchPrinterPort(sys);
  session.port_searched = true;
  session.saved_port_control = sys.platform.port.ReadControl(sys.drive.port_address);

  // What follows the search report must fit below it: the notes (broken at blanks), the
  // position and, after a run that ended mid-move, its warning. The blank lines give way
  // first, the least needed first, so that nothing scrolls off the top.
  int note_rows = 0;
  for (const auto& note : sys.startup_notes) note_rows += WrappedRows(note, con.WindowWidth());
  const int text_rows = note_rows + 6 + (sys.position_file.doubtful ? 2 : 0);
  const int rows_left = con.WindowHeight() - con.CursorRow() + 1;
  const int blanks = std::clamp(rows_left - text_rows, 0, 6);
  // Each blank line's rank: it is written while fewer than `blanks` outrank it.
  auto blank = [&](int rank) {
    if (rank < blanks) con.WriteLn();
  };
  blank(1);
  blank(5);
  for (const auto& note : sys.startup_notes) {
    con.SetTextColour(core::kLightRed);
    con.WriteWrappedLine(note);
  }
  con.SetTextColour(core::kYellow);
  con.WriteLine("Last known position of the mount was :");
  blank(3);
  con.SetTextColour(core::kGreen);
  const astro::AltAz place = astro::TruePosition(sys);  // through the pointing model
  screen::WriteAltAzLines(sys, place.alt, screen::DisplayAzimuth(place.az));
  blank(2);
  con.WriteLine("This position now taken as the starting value");
  con.WriteLine("and should be re-initialised if different.");
  blank(0);
  if (sys.position_file.doubtful) {
    // The last run ended in the middle of a move: the motors went on from the position
    // on disk by steps nobody saved.
    con.SetTextColour(core::kRed);
    con.WriteLine(kStoppedWhileMovingLine1);
    con.WriteLine(kStoppedWhileMovingLine2);
  }
  blank(4);
  con.SetTextColour(core::kCyan);
  con.Write("Press any key for Main Menu.");
  DiscardKeyPress(sys);
}

// Names what pressing 0 will do, not the present state: with the motors off it offers to energize
// them.
void WriteWindingsLine(System& sys) {
  sys.console.SetTextColour(core::kCyan);
  sys.console.Write("0  ");
  sys.console.WriteLine(sys.mount.motors_off ? "Energize motor windings." : "De-energize motor windings.");
}

// The row counts within the current window, so row 21 of the main menu is screen row 22. The text
// colour is left black on a black background; a caller must set a colour before writing more.
void WriteMenuPrompt(System& sys, int row) {
  auto& con = sys.console;
  con.MoveCursor(3, row);
  con.SetTextColour(core::kBlack);
  con.SetTextBackground(core::kRed);
  con.Write(kMenuPrompt);
  con.SetTextBackground(core::kBlack);
}

void DrawMainMenu(System& sys) {
  auto& con = sys.console;
  screen::RedrawScreen(sys);
  con.SetTextWindow(3, 2, 53, 23);
  con.ClearWindow();
  con.SetTextColour(core::kRed);
  con.WriteLine("    Main Menu");
  con.WriteLine("    ~~~~~~~~~");
  con.SetTextColour(core::kGreen);
  con.WriteLine("M  Mount Calibration Menu");
  con.WriteLn();
  con.WriteLine("S  Settings menu");
  con.WriteLn();
  con.WriteLine("P  Pointing & Tracking menu");
  con.WriteLn();
  con.WriteLine("N  Network & Orbits menu");
  con.WriteLn();
  con.WriteLn();
  WriteWindingsLine(sys);
  con.WriteLn();
  con.WriteLn();
  con.SetTextColour(core::kYellow);
  con.WriteLine("Q  Quit to DOS");
  WriteMenuPrompt(sys, 21);
}

// Leaves one key code in key. For an extended key that is the first code, and the second is still
// to be read by HandleArrowKey.
void WaitMenuKey(System& sys) {
  auto& clock = sys.platform.clock;
  // The deadline is set afresh on each call, so arrow presses 0.3 s apart keep pushing the save
  // back, and the position is written once the keys have rested for 1 s.
  const std::int64_t rest_at = clock.MonotonicNanos() + kRestBeforeSaveNs;
  bool rest_checked = false;
  for (;;) {
    screen::ShowTimes(sys);
    screen::ShowRaDec(sys);
    if (!rest_checked && clock.MonotonicNanos() >= rest_at) {
      core::SavePositionIfMoved(sys);
      rest_checked = true;
    }
    // After the rest check the deadline is dropped, since it has passed and would no longer mark
    // anything to do.
    if (core::WaitForKeyOrSecond(sys, rest_checked ? core::kNoDeadline : rest_at)) break;
  }
  sys.key = sys.console.ReadKeyCode();
}

// Call only after the first code of an extended key was read. Each arrow makes one step: the
// direction is set before Step, and the position is then changed by one step angle. With an angle
// of 0.5, Up takes altitude 10 to 9.5 and Down to 10.5; Left adds to the azimuth and Right
// subtracts. Clearing motors_off keeps the windings line of the menu in agreement. Other extended
// keys move nothing.
void HandleArrowKey(System& sys) {
  auto& m = sys.mount;
  const auto& d = sys.drive;
  sys.key = sys.console.ReadKeyCode();
  switch (sys.key) {
    case key::kUp:
      m.motors_off = false;
      m.alt.dir = -d.alt.sign;
      drive::Step(sys, Axis::Altitude);
      m.alt.position -= d.alt.step_angle;
      break;
    case key::kDown:
      m.motors_off = false;
      m.alt.dir = d.alt.sign;
      drive::Step(sys, Axis::Altitude);
      m.alt.position += d.alt.step_angle;
      break;
    case key::kLeft:
      m.motors_off = false;
      m.az.dir = d.az.sign;
      drive::Step(sys, Axis::Azimuth);
      m.az.position += d.az.step_angle;
      break;
    case key::kRight:
      m.motors_off = false;
      m.az.dir = -d.az.sign;
      drive::Step(sys, Axis::Azimuth);
      m.az.position -= d.az.step_angle;
      break;
    default:
      break;
  }
  screen::ShowAltAz(sys);
}

void ToggleWindings(System& sys) {
  sys.mount.motors_off = !sys.mount.motors_off;
  if (sys.mount.motors_off) {
    drive::Deenergise(sys);
  } else {
    drive::Energise(sys);
  }
}

void MainMenuLoop(System& sys, Session& session) {
  for (;;) {
    DrawMainMenu(sys);
    WaitMenuKey(sys);
    switch (sys.key) {
      case key::kExtended:
        HandleArrowKey(sys);
        continue;  // the second code of an extended key is never a menu letter
      case '0':
        ToggleWindings(sys);
        break;
      case 'M':
      case 'm':
        CalibrationMenu(sys, session);
        break;
      case 'S':
      case 's':
        SettingsMenu(sys, session);
        break;
      case 'P':
      case 'p':
        PointingTrackingMenu(sys, session);
        break;
      case 'N':
      case 'n':
        NetworkOrbitsMenu(sys, session);
        break;
      default:
        break;
    }
    // Tested after the sub-menus too, on whatever they left in key, so a Q still held there ends
    // the program as well.
    if (IsQuitKey(sys.key)) return;
  }
}

void QuitSequence(System& sys, const Session& session) {
  drive::Deenergise(sys);
  sys.platform.port.WriteControl(sys.drive.port_address, session.saved_port_control);
  // Needed even though the menu saves at rest: Q pressed within a second of the last step comes
  // before that save.
  core::SavePositionIfMoved(sys);
  sys.console.ShowCursor();
  sys.console.SetTextWindow(1, 1, 80, 25);
  sys.console.SetTextColour(core::kLightGray);
  sys.console.SetTextBackground(core::kBlack);
  sys.console.ClearWindow();
  sys.console.Flush(true);
}

void EmergencyStop(System& sys, Session& session) {
  // Before the port search there is no saved control value to write back, so nothing is done.
  if (!session.port_searched) return;
  drive::Deenergise(sys);
  sys.platform.port.WriteControl(sys.drive.port_address, session.saved_port_control);
  // Cleared before the save, so a second call returns at once even if the save fails.
  session.port_searched = false;
  core::SavePositionIfMoved(sys);
}

void RunProgram(System& sys, Session& session) {
  StartUp(sys, session);
  MainMenuLoop(sys, session);
  QuitSequence(sys, session);
}

}  // namespace altaz::shell
