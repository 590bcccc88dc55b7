#include "settings/site.h"

#include <cstdlib>
#include <string_view>

#include "astro/text_formats.h"
#include "core/key_input.h"
#include "core/number_text.h"
#include "platform/terminal.h"
#include "screen/screen.h"
#include "settings/places.h"

namespace altaz::settings {

namespace {

namespace key = platform::key;
using core::kGreen;
using core::kLightRed;
using core::kRed;

// The saved-site list waits for a key after every this many lines.
constexpr int kListPage = 20;
// Columns of the site list (whole-screen window, 1-based).
constexpr int kLongitudeColumn = 23;
constexpr int kLatitudeColumn = 33;
constexpr int kZoneColumn = 45;

// One key press into key. The second code of an extended key is read and dropped, and
// key keeps the 0, so the calling menu never takes that code for a letter or for Esc.
void ReadKeyPress(System& sys) {
  core::ReadKeyIntoKey(sys);
}

// A key that only acknowledges a message; key is left alone.
void WaitForAnyKey(System& sys) {
  auto& con = sys.console;
  con.SetTextColour(core::kGreen);
  con.Write("Press any key to continue.");
  core::ReadWholeKey(con);
  con.WriteLn();
}

void ShowMessage(System& sys, std::string_view text) {
  sys.console.SetTextColour(core::kLightRed);
  sys.console.WriteLine(text);
  WaitForAnyKey(sys);
}

// A number outside its range: the range in light red on a line of its own, the beep.
void RefuseRange(System& sys, const core::Range& range) {
  auto& con = sys.console;
  const int colour = con.TextColour();
  con.SetTextColour(core::kLightRed);
  con.WriteLine("Please enter a number from " + range.Text() + ".");
  con.ErrorBeep();
  con.SetTextColour(colour);
}

// The prompt, then a typed line whose first word is taken; text that is no number of the
// kind asked for asks again, prompt included, and a number outside the range asks again
// with the range.
double AskReal(System& sys, std::string_view prompt, const core::Range& range) {
  for (;;) {
    sys.console.Write(prompt);
    auto v = core::FirstReal(sys.console.ReadLine(core::kTypedLineLength));
    if (v && range.Holds(*v)) return *v;
    if (v) RefuseRange(sys, range);
  }
}

int AskInteger(System& sys, std::string_view prompt, const core::Range& range) {
  for (;;) {
    sys.console.Write(prompt);
    auto v = core::FirstInteger(sys.console.ReadLine(core::kTypedLineLength));
    if (v && range.Holds(static_cast<double>(*v))) return static_cast<int>(*v);
    if (v) RefuseRange(sys, range);
  }
}

void EnterSiteFromKeyboard(System& sys, Places& places) {
  auto& con = sys.console;
  con.WriteLn();
  con.Write("Enter name of Town / City (max. 20 chrs) : ");
  std::string town = con.ReadLine(static_cast<int>(kTownLength));
  double longitude = AskReal(sys, "Enter Longitude (in decimal, East is +)  : ", core::kLongitudeRange);
  double latitude = AskReal(sys, "Enter Latitude (in decimal, North is +)  : ", core::kLatitudeRange);
  int zone = AskInteger(sys, "Enter zone correction  (East is +)       : ", core::kZoneRange);
  sys.site = {town, zone, longitude, latitude};

  con.WriteLn();
  con.Write("Do you want to add this place to the disk <N> ?");
  ReadKeyPress(sys);
  con.WriteLn();
  if (sys.key != 'Y' && sys.key != 'y') return;
  // The table is the whole of PLACES.DAT as read; past 50 there is no room, and the
  // file is left as it is rather than rewritten without its later sites.
  if (places.count >= kPlaceTableSize) {
    ShowMessage(sys, std::string(kPlacesFile) + " is full (" + std::to_string(kPlaceTableSize) +
                         " places): not added.");
    return;
  }
  places.entries[++places.count] = {town, zone, longitude, latitude};
  SavePlaces(sys, places);
}

void WritePlaceLine(System& sys, const SavedPlace& p, int number) {
  auto& con = sys.console;
  con.WriteInteger(number, 2);
  con.Write("  ");
  con.Write(p.town);
  astro::TabToColumn(sys, kLongitudeColumn);
  con.WriteReal(p.longitude, 10, 4);
  astro::TabToColumn(sys, kLatitudeColumn);
  con.WriteReal(p.latitude, 10, 4);
  astro::TabToColumn(sys, kZoneColumn);
  con.Write(ZoneText(p.zone));
  con.WriteLn();
}

void ChooseSavedSite(System& sys, const Places& places) {
  auto& con = sys.console;
  con.WriteLn();
  if (places.count == 0) {
    ShowMessage(sys, std::string("No places are saved in ") + kPlacesFile + ".");
    return;
  }
  con.WriteLine("No   Town / City       Longitude  Latitude  Time Zone");
  con.WriteLine("--   -----------       ---------  --------  ---------");
  for (int i = 1; i <= places.count; ++i) {
    WritePlaceLine(sys, places.entries[i], i);
    if (i % kListPage == 0) {
      con.Write("Press any key for more");
      ReadKeyPress(sys);
      con.WriteLn();
    }
  }
  con.WriteLn();
  int chosen = 0;
  do {
    chosen = AskInteger(sys, "Choose by number : ", core::Range{-32768, 32767});  // outside the list: asked again
  } while (chosen < 1 || chosen > places.count);
  const SavedPlace& p = places.entries[chosen];
  sys.site = {p.town, p.zone, p.longitude, p.latitude};
  con.WriteLn();
}

}  // namespace

std::string ZoneText(int zone) {
  return std::string("GMT ") + (zone > 0 ? "+ " : "- ") + std::to_string(std::abs(zone)) + "h";
}

void SetObservingSite(System& sys, Places& places) {
  auto& con = sys.console;
  con.SetTextWindow(1, 1, 80, 25);
  con.ClearWindow();
  screen::ShowObservingSitePanel(sys);
  con.SetTextWindow(1, 1, 80, 25);
  con.ShowCursor();

  screen::WriteScreenTitle(sys, "Set observing site position");
  con.SetTextColour(core::kGreen);
  con.WriteLine("Press  K  to enter (a new location) in through the Keyboard");
  con.WriteLine("       D  to choose (a previously saved location) from Disk");
  ReadKeyPress(sys);
  switch (sys.key) {
    case 'K':
    case 'k':
      EnterSiteFromKeyboard(sys, places);
      break;
    case 'D':
    case 'd':
      ChooseSavedSite(sys, places);
      break;
    default:
      break;
  }
  con.ClearWindow();
}

}  // namespace altaz::settings
