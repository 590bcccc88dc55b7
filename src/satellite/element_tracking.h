// Tracking from element sets: the *.TLE files of the current directory, the satellites of
// the chosen file, their passes over the site in the next 24 hours above the altitude low
// limit, and the chosen pass tracked on the orbit model or written as a SAT file.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "core/system.h"
#include "orbit/element_set.h"
#include "orbit/pass_search.h"
#include "satellite/tle_file.h"

namespace altaz::satellite {

// Elements older than this at a pass are shown with a warning; farther than the limit
// from the clock no passes are worked out at all.
inline constexpr double kElementAgeWarningDays = 14;
inline constexpr double kElementAgeLimitDays = 365;
// The site of the observer: latitude and longitude of the site in use, the height of
// HEIGHT.DAT (core::ReadSiteHeight: 0 when there is none; a line that is not a number in
// metres is told in `problem` and 0 used).
orbit::SiteLocation ObserverSite(System& sys, std::string& problem);

// A pass sampled at whole seconds, at most 100 entries, one every `step_seconds` (at least
// 5): time of day (hours, program's clock), azimuth and altitude (degrees).
struct PassSample {
  double jd = 0;
  double time_of_day = 0;
  double az = 0, alt = 0, range_km = 0;
};
std::vector<PassSample> SamplePass(orbit::Orbit& orbit, const orbit::SiteLocation& site, const orbit::Pass& pass,
                                   int zone_hours);

// The SAT file text of a sampled pass: title "dd-mm-yyyy   NAME" (the date of the pass on
// the program's clock), then
// "hh mm ss azimuth altitude" and the range, CR LF ended.
std::string SatFileText(const std::string& name, int day, int month, int year, const std::vector<PassSample>& samples);

// The element sets of a chosen file, read with no more memory than its text takes
// twice over; nothing, with the reason in `reason`, when it cannot be read.
std::optional<TleFile> ReadTleFile(System& sys, const std::string& name, std::string& reason);

// Menu item: the whole dialogue, from the file listing to the run or the SAT file.
void TrackFromElements(System& sys);

}  // namespace altaz::satellite
