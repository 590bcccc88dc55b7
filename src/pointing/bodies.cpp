#include "pointing/bodies.h"

#include <string>

#include "astro/ephemeris.h"
#include "astro/sky_clock.h"
#include "astro/sky_to_mount.h"
#include "astro/text_formats.h"
#include "core/key_input.h"
#include "core/number_text.h"
#include "core/site_files.h"
#include "pointing/catalogue.h"
#include "pointing/point.h"
#include "pointing/track.h"
#include "screen/screen.h"

namespace altaz::pointing {

namespace {

constexpr int kBodyCount = static_cast<int>(std::size(astro::kBodies));
constexpr const char* kStars = "**************************************";

// Where the body is for the tube now, at a fresh clock pass: its topocentric apparent
// place through SkyToMount. A moment ERFA cannot work with gives a place below every
// limit, which ends a run as a body that has set does.
astro::HorizontalPosition BodyPlaceNow(System& sys, astro::Body body, double height_m) {
  astro::UpdateClock(sys);
  const auto place =
      astro::BodyPlaceAt(body, astro::ClockJulianDate(sys), sys.site.latitude, sys.site.longitude, height_m);
  if (!place) return {-90, 0};
  return astro::SkyToMount(sys, {place->altitude, place->azimuth});
}

// The list and its number prompt; returns the number chosen, 0 for none.
int ChooseBody(System& sys, double height_m, const std::string& height_problem) {
  auto& con = sys.console;
  con.SetTextWindow(1, 3, 54, 25);
  con.ClearWindow();
  con.ShowCursor();
  con.SetTextColour(core::kGreen);
  con.WriteLine(" No   Body         Altitude   Azimuth");
  con.WriteLine(kStars);
  for (int i = 1; i <= kBodyCount; ++i) {
    const astro::Body body = astro::kBodies[i - 1];
    const auto place = BodyPlaceNow(sys, body, height_m);
    con.SetTextColour(core::kCyan);
    con.WriteInteger(i, 2);
    con.SetTextColour(core::kMagenta);
    con.Write(place.altitude > sys.drive.alt_low_limit ? " *" : "  ");
    con.SetTextColour(core::kCyan);
    std::string name(astro::BodyName(body));
    name.resize(10, ' ');
    con.Write("  " + name + "  " + astro::DecimalDegreesText(place.altitude) + "  " +
              astro::DecimalDegreesText(screen::DisplayAzimuth(place.azimuth)));
    con.WriteLn();
  }
  con.WriteLn();
  con.SetTextColour(core::kMagenta);
  con.WriteLine(kMarkNote);
  if (!height_problem.empty()) {
    con.SetTextColour(core::kLightRed);
    con.WriteLine(height_problem);
  }
  con.WriteLn();
  con.SetTextColour(core::kBlack);
  con.SetTextBackground(core::kRed);
  con.Write("Select a body by number (0 to abort) ");
  con.SetTextColour(core::kYellow);
  con.SetTextBackground(core::kBlack);
  // No number, or one outside the list: the keyboard is read again, with no new prompt.
  for (;;) {
    const auto number = core::FirstInteger(con.ReadLine(core::kTypedLineLength));
    if (number && *number >= 0 && *number <= kBodyCount) {
      con.ClearWindow();
      return static_cast<int>(*number);
    }
  }
}

// The warning before the Sun: true only for Y or y.
bool SunConfirmed(System& sys) {
  auto& con = sys.console;
  con.SetTextWindow(3, 4, 53, 23);
  con.ClearWindow();
  con.SetTextColour(core::kLightRed);
  con.ErrorBeep();
  con.WriteLine("Pointing at the Sun can blind and burn: only with");
  con.WriteLine("a proper solar filter over the aperture.");
  con.Write("Continue (Y/N) ");
  const std::uint8_t answer = core::ReadKeyIntoKey(sys).code;
  return answer == 'Y' || answer == 'y';
}

}  // namespace

void TrackBody(System& sys) {
  auto& con = sys.console;
  con.SetTextWindow(1, 1, 54, 25);
  con.ClearWindow();
  con.SetTextColour(core::kRed);
  con.WriteLine(" Track the Moon, a planet or the Sun");
  con.WriteLine(" ~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~");
  std::string height_problem;
  const double height_m = core::ReadSiteHeight(sys, height_problem);
  const int chosen = ChooseBody(sys, height_m, height_problem);
  con.HideCursor();
  if (chosen == 0) return;
  const astro::Body body = astro::kBodies[chosen - 1];
  if (body == astro::Body::kSun && !SunConfirmed(sys)) return;

  const auto place = BodyPlaceNow(sys, body, height_m);
  sys.sky.altitude = place.altitude;
  sys.sky.azimuth = place.azimuth;
  // A body exactly at the limit is tracked until it sinks below it, as a listed object is.
  if (place.altitude < sys.drive.alt_low_limit) {
    RefuseLowObject(sys, 4, 1, "Press any key for menu");
    return;
  }
  SlewThenTrackCentred(sys, 4, "Busy tracking : " + std::string(astro::BodyName(body)), true,
                       [body, height_m](System& s) { return BodyPlaceNow(s, body, height_m); });
}

}  // namespace altaz::pointing
