/*
 * Turns orbital element sets from a text file into satellite passes over the observer's site, and
 * either hands one pass to a tracking run or writes it as a SAT file. Control goes through nested
 * lists: file, satellite, passes of the next day, then the choice between tracking and writing.
 * Both outcomes use the same list of samples, taken at whole seconds along the pass. Instants are
 * Julian dates in days and become local times only for display, for the table and for the file.
 * The clock is updated before each reading of the current date, since the user may stay on a
 * screen for long.
 */
#include "satellite/element_tracking.h"

#include <cmath>
#include <cstdio>

#include "astro/sky_clock.h"
#include "astro/sky_to_mount.h"
#include "astro/text_formats.h"
#include "core/key_input.h"
#include "core/number_text.h"
#include "core/site_files.h"
#include "satellite/file_listing.h"
#include "satellite/prediction_table.h"
#include "satellite/tle_file.h"
#include "satellite/track_satellite.h"

namespace altaz::satellite {

namespace {

// List rows written before the page prompt, which comes only when more rows follow: 14 items give
// no prompt, 15 give one after the 14th.
constexpr int kPageLength = 14;
// One second as a fraction of a day, the unit of the Julian dates here.
constexpr double kSecond = 1.0 / 86400;
constexpr int kMinStepSeconds = 5;
// Upper bound on the samples of a pass; SamplePass widens its step so that the whole pass fits in
// 99 intervals.
constexpr int kMaxEntries = 100;
// The run's clock places a pass on today's scale only within half a day.
constexpr double kRunReachHours = 11.5;

// Local time of day as hh:mm:ss, cut to the second and not rounded. A Julian day begins at noon,
// hence the half day added: a fraction of .25 in zone 0 gives .75 of a day, 18:00:00.
std::string TimeText(double jd, int zone) {
  double t = std::fmod(jd + 0.5 + zone / 24.0, 1.0) * 86400.0;
  // fmod keeps the sign of its first argument, so a negative sum would otherwise give a negative
  // time.
  if (t < 0) t += 86400.0;
  // The remainder turns 86400, which the addition above can reach by rounding, into 00:00:00.
  const long s = std::lround(std::floor(t)) % 86400;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02ld:%02ld:%02ld", s / 3600, (s / 60) % 60, s % 60);
  return buf;
}

// An azimuth rounded to whole degrees for a listing, 359.6 shown as 0.
double WholeDegrees(double az) {
  const double whole = std::round(az);
  return whole >= 360 ? whole - 360 : whole;
}

// The civil date of a Julian date in a zone (hours East).
void CivilDate(double jd, int zone, int& day, int& month, int& year) {
  // The day number counted from local midnight; the steps after it give a Gregorian date for any
  // input. 2451545.0 in zone 0 gives z = 2451545, alpha = 15, b = 2453082, c = 6715, d = 2452653
  // and e = 14, which is day 1, month 1, year 2000.
  const double z = std::floor(jd + 0.5 + zone / 24.0);
  const double alpha = std::floor((z - 1867216.25) / 36524.25);
  const double a = z + 1 + alpha - std::floor(alpha / 4);
  const double b = a + 1524;
  const double c = std::floor((b - 122.1) / 365.25);
  const double d = std::floor(365.25 * c);
  const double e = std::floor((b - d) / 30.6001);
  day = static_cast<int>(b - d - std::floor(30.6001 * e));
  // The counting year starts in March, so e runs from 4 for March to 15 for February; January and
  // February therefore take the later year in the next line.
  month = static_cast<int>(e < 14 ? e - 1 : e - 13);
  year = static_cast<int>(month > 2 ? c - 4716 : c - 4715);
}

// The title of the element-set screens on rows 2 and 3; a tracking run leaves its own
// there, so each screen writes it again.
void ScreenTitle(System& sys) {
  auto& con = sys.console;
  con.SetTextWindow(3, 2, 53, 3);
  con.ClearWindow();
  con.SetTextColour(core::kRed);
  con.WriteLine("Satellites from Orbital Elements.");
  con.Write("~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~");
}

// Starts a screen below the title. It leaves the text window on rows 4 to 23 and the colour green,
// and the callers write on from there without setting either.
void Heading(System& sys, const std::string& title) {
  auto& con = sys.console;
  ScreenTitle(sys);
  con.SetTextWindow(3, 4, 53, 23);
  con.ClearWindow();
  con.SetTextColour(core::kGreen);
  con.WriteWrappedLine(title);  // a long satellite name moves its words, not half of one
  con.WriteLn();
}

// Shows a yellow prompt and waits for a key, whose value the callers here ignore. The colour is
// green afterwards, whatever it was before.
void AnyKey(System& sys, const char* text) {
  sys.console.SetTextColour(core::kYellow);
  sys.console.Write(text);
  core::ReadKeyIntoKey(sys);
  sys.console.SetTextColour(core::kGreen);
}

// Returns the chosen name as FindFiles listed it, or nothing when there is no file or the user
// enters 0.
std::optional<std::string> ChooseFile(System& sys) {
  auto& con = sys.console;
  Heading(sys, "Listing of available *.TLE Element Files");
  con.WriteLine(" No   Filename    Sets");
  con.WriteLine(" ~~   ~~~~~~~~    ~~~~");
  const FileList list = FindFiles(sys, kTlePattern);
  const int n = static_cast<int>(list.names.size());
  if (n == 0) {
    con.WriteLn();
    con.WriteWrappedLine("No *.TLE file in " + sys.platform.files.FullDirectory() + ".");
    con.WriteLn();
    con.WriteWrappedLine("Element sets come in a text file of two- or three-line sets (a name line, then "
                         "lines 1 and 2 of each set), as the usual public services publish them. Save one "
                         "in this folder with a name ending in .TLE.");
    con.WriteLn();
    AnyKey(sys, "Press any key to return ");
    return std::nullopt;
  }
  for (int i = 1; i <= n; ++i) {
    const std::string& name = list.names[i - 1];
    // Under the headings: the number in columns 1-3, the name from column 6, the count
    // ending in column 21.
    con.WriteInteger(i, 3);
    con.Write("  ");
    con.Write(name.size() < 12 ? name + std::string(12 - name.size(), ' ') : name);
    std::string note;
    const auto text = ReadListingText(sys, name, note);  // the head holds far more than 100 sets
    // A file that cannot be read keeps its row and number, with the note in place of the count, so
    // the numbers still match list.names.
    if (!text) {
      con.WriteLine(" " + note);
    } else {
      const auto file = ReadTleText(*text);
      con.WriteInteger(static_cast<long>(file.sets.size()), 4);
      con.WriteLine(file.cut ? "+" : "");
    }
    if (i % kPageLength == 0 && i < n) {
      // Leaving the loop only ends the listing; the prompt below still accepts numbers up to n,
      // rows not yet shown included.
      if (PagePromptSelects(sys)) break;
      con.WriteLn();
    }
  }
  WriteListCutNote(sys, list);
  const int k = SelectByNumber(sys, "Select a file by number (0 to abort) : ", n);
  if (k == 0) return std::nullopt;
  return list.names[k - 1];
}

}  // namespace

// An empty result means that the file could not be read, with the cause in reason. A file that was
// read but holds no sets still returns a TleFile, and ChooseSatellite deals with its empty list.
std::optional<TleFile> ReadTleFile(System& sys, const std::string& name, std::string& reason) {
  const auto text = ReadFileText(sys, name, reason);
  if (!text) return std::nullopt;
  return ReadTleText(*text);
}

namespace {

// Returns the zero-based index into file.sets, or nothing on 0 or when the file has no sets.
// last_outcome is what PassesOf reported; it is written again here because Heading clears the
// window.
std::optional<int> ChooseSatellite(System& sys, const std::string& file_name, const TleFile& file, double now_jd,
                                   const std::string& last_outcome) {
  auto& con = sys.console;
  Heading(sys, "Satellites of " + file_name);
  if (!last_outcome.empty()) {
    con.SetTextColour(core::kYellow);
    con.WriteWrappedLine(last_outcome);
    con.SetTextColour(core::kGreen);
  }
  // The line number first, so that the reason, the longer part, is what a narrow row
  // wraps.
  for (const auto& skip : file.skipped)
    con.WriteWrappedLine("Line " + std::to_string(skip.line) + " skipped: " + skip.reason + ".");
  if (file.more_skipped > 0) con.WriteWrappedLine(MoreSkippedText(file));
  if (file.cut) con.WriteLine("Only the first 100 sets are kept.");
  // Checked after the skipped lines are written, so the reasons stay on the screen while the
  // prompt waits.
  if (file.sets.empty()) {
    con.ErrorBeep();
    AnyKey(sys, "No element set to track - Press any key to return ");
    return std::nullopt;
  }
  con.WriteLine(" No  Satellite                 Number  Age (days)");
  const int n = static_cast<int>(file.sets.size());
  for (int i = 1; i <= n; ++i) {
    const auto& s = file.sets[i - 1];
    con.WriteInteger(i, 3);
    con.Write("  ");
    // The size is compared before subtracting because the difference is unsigned and would wrap
    // for a longer name. Such a name is written whole and pushes its row to the right.
    con.Write(s.name + std::string(s.name.size() < 24 ? 24 - s.name.size() : 0, ' '));
    const std::string number = s.catalogue.size() < 6 ? std::string(6 - s.catalogue.size(), ' ') + s.catalogue : s.catalogue;
    con.Write(number);
    // Negative when the epoch lies ahead of the clock.
    con.WriteReal(now_jd - s.mean.epoch_jd, 10, 1);
    con.WriteLn();
    if (i % kPageLength == 0 && i < n) {
      if (PagePromptSelects(sys)) break;
      con.WriteLn();
    }
  }
  const int k = SelectByNumber(sys, "Select a satellite by number (0 to abort) : ", n);
  if (k == 0) return std::nullopt;
  return k - 1;
}

// Writes the pass as SAT<number>.TXT, asking first when a file of that name is already
// there (another predictor's, or another pass of the satellite). Returns what became of
// it, in words.
std::string WriteSatFile(System& sys, const orbit::ElementSet& set, const std::vector<PassSample>& samples) {
  auto& con = sys.console;
  // Only digits enter the file name, and at most the last five, which keeps the base name within
  // eight characters: 123456 gives SAT23456.TXT. Different catalogue entries can thus share a
  // name, and the question below is asked then too.
  std::string digits;
  for (char c : set.catalogue)
    if (c >= '0' && c <= '9') digits += c;
  if (digits.size() > 5) digits = digits.substr(digits.size() - 5);
  std::string name = "SAT" + digits + ".TXT";
  if (const auto existing = sys.platform.files.Resolve(name)) {
    name = existing->filename().string();  // replaced under its own name
    con.SetTextColour(core::kYellow);
    con.Write(name + " is already here: replace it <N> ? ");
    const auto press = core::ReadKeyIntoKey(sys);
    con.WriteLn();
    con.SetTextColour(core::kGreen);
    // Any key but Y keeps the existing file, as the <N> in the prompt promises.
    if (press.code != 'Y' && press.code != 'y') {
      const std::string outcome = "Not written: " + name + " is kept as it was.";
      con.WriteWrappedLine(outcome);
      return outcome;
    }
  }
  int day = 0, month = 0, year = 0;
  // Needs at least one sample; PassesOf turns short passes away first. The file carries the local
  // date of the first sample, even when the pass runs past midnight.
  CivilDate(samples.front().jd, sys.site.zone, day, month, year);
  platform::FileError error;
  if (!sys.platform.files.WriteAtomic(name, SatFileText(set.name, day, month, year, samples), error)) {
    con.ErrorBeep();
    const std::string outcome = "Cannot write " + name + ": " + error.reason;
    con.WriteWrappedLine(outcome);
    return outcome;
  }
  con.WriteWrappedLine("Written " + name + " (" + std::to_string(samples.size()) + " entries) in " +
                       sys.platform.files.FullDirectory() + ": Pointing & Tracking item 9 lists it.");
  return "Written " + name + " (" + std::to_string(samples.size()) + " entries).";
}

// The pass list of one satellite; tracks or writes the chosen pass. Returns after either,
// or after 0, with what happened in words (empty when nothing did).
std::string PassesOf(System& sys, const orbit::ElementSet& set) {
  auto& con = sys.console;
  astro::UpdateClock(sys);
  const double now = astro::ClockJulianDate(sys);
  std::string site_problem;
  const orbit::SiteLocation site = ObserverSite(sys, site_problem);
  // Passes are sought above the mount's low altitude limit, not above the horizon.
  const double limit = sys.drive.alt_low_limit;
  Heading(sys, "Passes of " + set.name + " in the next 24 hours");
  if (!site_problem.empty()) con.WriteWrappedLine(site_problem);
  const double age = now - set.mean.epoch_jd;
  // Tested both ways: a large negative age points to a wrong clock as much as a large positive one
  // points to old elements.
  if (std::fabs(age) > kElementAgeLimitDays) {
    con.ErrorBeep();
    con.WriteWrappedLine("Elements " + core::FormatFixed(std::fabs(age), 0, 0) + " days " +
                         (age > 0 ? "old" : "ahead of the clock") +
                         ": no passes worked out. Check the date or get new elements.");
    AnyKey(sys, "Press any key to return ");
    return {};
  }
  orbit::Orbit orbit(set.mean);
  const auto found = orbit::FindPasses(orbit, site, now, now + 1.0, limit);
  // An orbit error does not end the screen: passes found before it are still listed below.
  if (found.error != orbit::OrbitError::kNone) {
    con.WriteWrappedLine(std::string("Orbit model stops at ") + TimeText(found.error_jd, sys.site.zone) + ": " +
                         orbit::OrbitErrorText(found.error) + ".");
  }
  if (found.passes.empty()) {
    con.ErrorBeep();
    con.Write("No pass above");
    con.WriteReal(limit, 6, 2);
    con.Write(core::kDegreeSign);
    con.WriteLine(" in the next 24 hours.");
    AnyKey(sys, "Press any key to return ");
    return {};
  }
  // Judged at the rise of the first pass found, not at the present moment, since that is when the
  // positions will be used.
  const double age_at_pass = found.passes.front().rise_jd - set.mean.epoch_jd;
  if (std::fabs(age_at_pass) > kElementAgeWarningDays) {
    con.SetTextColour(core::kLightRed);
    con.WriteWrappedLine("Warning: elements " + core::FormatFixed(std::fabs(age_at_pass), 0, 0) +
                         " days from their epoch: positions may be off.");
    con.SetTextColour(core::kGreen);
  }
  {
    // Over the columns of the rows below: number, rise, highest point and its altitude,
    // set, the azimuths at rise and set.
    std::string heading(48, ' ');
    // Columns count from 1 and string positions from 0, hence the minus 1. Each text replaces as
    // many blanks as it is long, so the heading stays 48 wide like the rows.
    for (const auto& [column, text] : {std::pair{2, "No"}, {5, "Rise"}, {15, "Highest"}, {25, "Alt"}, {29, "Set"},
                                       {38, "Az up"}, {44, "Az dn"}})
      heading.replace(static_cast<std::size_t>(column - 1), std::string(text).size(), text);
    con.WriteLine(heading);
  }
  const int n = static_cast<int>(found.passes.size());
  int day = 0, month = 0, year = 0;
  // Starting from today's date means that a date row appears only when a pass rises on another
  // day, and once for each change of date.
  CivilDate(now, sys.site.zone, day, month, year);
  for (int i = 1; i <= n; ++i) {
    const auto& p = found.passes[i - 1];
    // Passes of the next day come under its date.
    int rise_day = 0, rise_month = 0, rise_year = 0;
    CivilDate(p.rise_jd, sys.site.zone, rise_day, rise_month, rise_year);
    if (rise_day != day || rise_month != month || rise_year != year) {
      day = rise_day, month = rise_month, year = rise_year;
      con.WriteLine("    On " + core::FormatInteger(day, 2) + "-" + core::FormatInteger(month, 2) + "-" +
                    core::FormatInteger(year, 4) + ":");
    }
    con.WriteInteger(i, 3);
    // A star marks a pass flagged as already up when the search span starts; the one after the set
    // time marks a pass still up when it ends.
    con.Write(" " + TimeText(p.rise_jd, sys.site.zone) + (p.up_at_start ? "*" : " "));
    con.Write(" " + TimeText(p.highest_jd, sys.site.zone));
    con.WriteReal(p.highest_alt_deg, 5, 1);
    con.Write(" " + TimeText(p.set_jd, sys.site.zone) + (p.up_at_end ? "*" : " "));
    con.WriteReal(WholeDegrees(p.rise_az_deg), 5, 0);
    con.WriteReal(WholeDegrees(p.set_az_deg), 6, 0);
    con.WriteLn();
    if (i % kPageLength == 0 && i < n) {
      if (PagePromptSelects(sys)) break;
      con.WriteLn();
    }
  }
  const int k = SelectByNumber(sys, "Select a pass by number (0 to abort) : ", n);
  if (k == 0) return {};
  const orbit::Pass& pass = found.passes[k - 1];
  const auto samples = SamplePass(orbit, site, pass, sys.site.zone);
  con.WriteLn();
  // Also catches a pass whose samples were cut short by an orbit error in SamplePass.
  if (samples.size() < static_cast<std::size_t>(kWindowSize)) {
    con.ErrorBeep();
    AnyKey(sys, "Pass too short to track - Press any key to return ");
    return {};
  }
  con.SetTextColour(core::kYellow);
  con.Write("T = Track this pass, W = Write it as a SAT file : ");
  const auto press = core::ReadKeyIntoKey(sys);
  con.WriteLn();
  con.SetTextColour(core::kGreen);
  if (press.code == 'W' || press.code == 'w') {
    std::string outcome = WriteSatFile(sys, set, samples);
    AnyKey(sys, "Press any key to return ");
    return outcome;
  }
  if (press.code != 'T' && press.code != 't') return {};
  astro::UpdateClock(sys);
  // Only a rise too far ahead is refused: 0.5 day gives 12 hours, over the 11.5 allowed. A pass
  // that has already risen gives a negative figure and goes on.
  if ((pass.rise_jd - astro::ClockJulianDate(sys)) * 24 > kRunReachHours) {
    con.ErrorBeep();
    con.WriteLine("The pass is more than half a day away: choose it");
    AnyKey(sys, "again nearer the time - Press any key to return ");
    return {};
  }

  TrackingRun run;
  // A reference, so the predictions added below land in the run that is handed over.
  PassTable& table = run.pass;
  ClearPredictions(table);
  // The run's table is where the tube points (the SAT file keeps the geometric altitudes).
  for (const auto& s : samples) {
    std::string info = "            " + core::FormatFixed(s.range_km, 6, 0);
    // Only the altitude is converted by SkyToMount; the azimuth goes in as sampled.
    AppendPrediction(table, s.time_of_day, s.az, astro::SkyToMount(sys, {s.alt, s.az}).altitude, info);
  }
  table.file_name = set.name;
  table.title = set.name.substr(0, 40);
  OrbitTarget target;
  // A pointer to the local orbit, which must outlive the tracking run; it does, because
  // TrackOrbitPass is called from this same scope.
  target.orbit = &orbit;
  target.site = site;
  // The Julian date at which the table's clock reads 0 h, found from the first prediction, entry
  // 1, and the sample it came from. If that entry is at 6 h, the zero lies 0.25 day before the
  // sample.
  target.jd_at_table_zero = samples.front().jd - table.entries[1].time / 24.0;
  TrackOrbitPass(sys, run, target);
  return "The tracking run on " + set.name + " has ended.";
}

}  // namespace

// The height comes from the site files, not from sys.site; problem receives text that PassesOf
// shows when it is not empty.
orbit::SiteLocation ObserverSite(System& sys, std::string& problem) {
  return {sys.site.latitude, sys.site.longitude, core::ReadSiteHeight(sys, problem)};
}

// Samples the pass at an even step, in time order. The result is empty when the pass is too short,
// and ends early when the orbit model fails.
std::vector<PassSample> SamplePass(orbit::Orbit& orbit, const orbit::SiteLocation& site, const orbit::Pass& pass,
                                   int zone_hours) {
  std::vector<PassSample> out;
  // Whole seconds of the program's clock, a second inside the pass at either end.
  const double zone_days = zone_hours / 24.0;
  // Counting in seconds, a rise at 10.3 becomes 12 and a set at 200.7 becomes 199. The zone is
  // added for the rounding and taken off again, so the results are plain Julian dates.
  const double first = std::ceil((pass.rise_jd + zone_days) / kSecond + 1) * kSecond - zone_days;
  const double last = std::floor((pass.set_jd + zone_days) / kSecond - 1) * kSecond - zone_days;
  if (!(last > first)) return out;
  const double seconds = (last - first) / kSecond;
  // The step is a whole number of seconds, rounded up to keep within kMaxEntries: 600 s gives 7 s
  // and 86 samples, while 200 s gives 3 s, raised to 5 s, and 41 samples.
  int step = static_cast<int>(std::ceil(seconds / (kMaxEntries - 1)));
  if (step < kMinStepSeconds) step = kMinStepSeconds;
  for (int i = 0; i < kMaxEntries; ++i) {
    const double jd = first + i * step * kSecond;
    // The margin, under a tenth of a millisecond, keeps a last sample that rounding has put just
    // past the end.
    if (jd > last + 1e-9) break;
    const auto seen = orbit::SatelliteSeen(orbit, site, jd);
    if (seen.error != orbit::OrbitError::kNone) break;
    PassSample s;
    s.jd = jd;
    double t = std::fmod(jd + 0.5 + zone_days, 1.0);
    if (t < 0) t += 1;
    // Hours, rounded to the whole second because a Julian date in a double carries small errors.
    // Rounding up to 24 is wrapped to 0 below, and samples after midnight start again from 0.
    s.time_of_day = std::round(t * 86400) / 3600;
    if (s.time_of_day >= 24) s.time_of_day -= 24;
    s.az = seen.look.azimuth_deg;
    s.alt = seen.look.altitude_deg;
    s.range_km = seen.look.range_km;
    out.push_back(s);
  }
  return out;
}

// One header line, then one line for each sample: hour, minute, second, azimuth, altitude and
// range, with CR LF line ends. The name is cut to 13 characters.
std::string SatFileText(const std::string& name, int day, int month, int year, const std::vector<PassSample>& samples) {
  char buf[96];
  // The date in columns 1 to 12 and the name from column 14, as the SAT listing reads them.
  std::snprintf(buf, sizeof buf, "%02d-%02d-%04d   %.13s", day, month, year, name.c_str());
  std::string text = std::string(buf) + "\r\n";
  for (const auto& s : samples) {
    // Rounded because hours held as a fraction may fall just short of a whole second: 21.5 gives
    // 77400, written as 21 30 0.
    const long secs = std::lround(s.time_of_day * 3600) % 86400;
    std::snprintf(buf, sizeof buf, "%2ld %2ld %2ld %9.3f %8.3f   range %6.0f km\r\n", secs / 3600, (secs / 60) % 60,
                  secs % 60, s.az, s.alt, s.range_km);
    text += buf;
  }
  return text;
}

// Aborting the satellite list leads back to the file list, and aborting the file list ends the
// function. Each file choice reads the file once, so a file replaced on disk is seen only when it
// is chosen again.
void TrackFromElements(System& sys) {
  for (;;) {
    auto& con = sys.console;
    con.SetTextWindow(3, 2, 53, 23);
    con.ClearWindow();
    con.ShowCursor();
    ScreenTitle(sys);
    const auto file_name = ChooseFile(sys);
    if (!file_name) return;
    std::string reason;
    const auto file = ReadTleFile(sys, *file_name, reason);
    if (!file) {
      sys.console.WriteLine("Cannot read " + *file_name + ": " + reason);
      AnyKey(sys, "Press any key to return ");
      continue;
    }
    std::string outcome;
    for (;;) {
      astro::UpdateClock(sys);
      const auto chosen = ChooseSatellite(sys, *file_name, *file, astro::ClockJulianDate(sys), outcome);
      if (!chosen) break;
      // An empty outcome, as after an aborted pass list, also clears the message of the pass
      // before.
      outcome = PassesOf(sys, file->sets[*chosen]);
    }
  }
}

}  // namespace altaz::satellite
