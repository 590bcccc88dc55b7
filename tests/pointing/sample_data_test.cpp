// The sample data directory that ships with the program: every file loads through the
// program's own readers, the catalogues fit their tables and hold sane positions, and the
// setup and position files come back byte for byte when the program saves them.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "core/setup_files.h"
#include "pointing/catalogue.h"
#include "settings/places.h"
#include "shell/main_menu.h"
#include "support/harness.h"

namespace altaz {
namespace {

std::string ReadSample(const std::string& name) {
  std::ifstream in(std::filesystem::path(ALTAZ_DATA) / name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The lines of a file whose every line must end in CR LF; a stray LF, a missing last
// line end or an empty line fails the test.
std::vector<std::string> CrLfLines(const std::string& name, const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) {
      ADD_FAILURE() << name << ": the last line has no CR LF";
      break;
    }
    std::string line = text.substr(at, end - at);
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << name << " line " << lines.size() + 1;
    EXPECT_FALSE(line.empty()) << name << ": empty line " << lines.size() + 1;
    lines.push_back(line);
    at = end + 2;
  }
  return lines;
}

// Signed declination in degrees, as the program reads it from the sign text.
double Declination(const pointing::CatalogueEntry& e) {
  double dec = std::abs(e.dec_d) + e.dec_m / 60.0 + e.dec_s / 3600.0;
  return (e.dec_sign == " -" || e.dec_sign == "- ") ? -dec : dec;
}

double RightAscensionHours(const pointing::CatalogueEntry& e) { return e.ra_h + e.ra_m / 60.0 + e.ra_s / 3600.0; }

class SampleData : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::is_directory(ALTAZ_DATA)) << ALTAZ_DATA;
    for (const auto& file : std::filesystem::directory_iterator(ALTAZ_DATA)) {
      std::string name = file.path().filename().string();
      rig.fake.dir.Write(name, ReadSample(name));
    }
  }

  const pointing::CatalogueEntry* Find(pointing::CatalogueIndex list, const std::string& name_part) {
    const auto& c = catalogues.lists[list];
    for (int i = 1; i <= c.count; ++i)
      if (c.entries[i].name.find(name_part) != std::string::npos) return &c.entries[i];
    return nullptr;
  }

  testing::Rig rig;
  pointing::Catalogues catalogues;
};

// The list shows an entry in 25 columns before its description; a line of 54 characters
// fills the 54-column list window and wraps into an empty line.
constexpr std::size_t kListColumnsBeforeName = 25;
constexpr std::size_t kListWindowWidth = 54;

TEST_F(SampleData, EveryCatalogueLoadsWholeWithPositionsInRange) {
  for (int list = 0; list < pointing::kCatalogueCount; ++list) {
    const std::string file = pointing::kCatalogueFiles[list];
    SCOPED_TRACE(file);
    auto lines = CrLfLines(file, ReadSample(file));
    ASSERT_FALSE(lines.empty());
    EXPECT_LE(lines.size(), static_cast<std::size_t>(pointing::kCatalogueSize));

    const pointing::ObjectCatalogue catalogue = pointing::LoadCatalogue(rig.sys, file);
    EXPECT_TRUE(rig.sys.startup_notes.empty()) << rig.sys.startup_notes.front();
    // One entry per line: no empty entry from a trailing line end, none merged.
    EXPECT_EQ(catalogue.count, static_cast<int>(lines.size()));

    for (int i = 1; i <= catalogue.count; ++i) {
      const auto& e = catalogue.entries[i];
      SCOPED_TRACE("entry " + std::to_string(i) + ": " + lines[i - 1]);
      EXPECT_TRUE(e.epoch >= 1900 && e.epoch <= 2100) << e.epoch;
      EXPECT_TRUE(e.ra_h >= 0 && e.ra_h <= 23 && e.ra_m >= 0 && e.ra_m <= 59 && e.ra_s >= 0 && e.ra_s <= 59);
      EXPECT_TRUE(e.dec_d >= 0 && e.dec_d <= 90 && e.dec_m >= 0 && e.dec_m <= 59 && e.dec_s >= 0 && e.dec_s <= 59);
      EXPECT_LE(std::abs(Declination(e)), 90.0);
      EXPECT_TRUE(e.dec_sign == " -" || e.dec_sign == " +" || e.dec_sign == "  ") << "[" << e.dec_sign << "]";
      ASSERT_GE(e.name.size(), 2u);
      EXPECT_EQ(e.name[0], ' ');
      EXPECT_NE(e.name[1], ' ');
      // The whole description was read (nothing cut at 30) and its list line fits the window.
      EXPECT_EQ(lines[i - 1].substr(lines[i - 1].size() - e.name.size()), e.name);
      EXPECT_LT(kListColumnsBeforeName + e.name.size(), kListWindowWidth);
    }
  }
}

TEST_F(SampleData, CataloguesHoldKnownObjectsWithTheirSourcePositions) {
  catalogues = pointing::LoadCatalogues(rig.sys);
  // From star.cat (FK5, J2000.0) and messier.cat of the astronomical-almanac package, the
  // sources of the sample catalogues; the files keep whole seconds.
  struct Case {
    pointing::CatalogueIndex list;
    const char* name;
    double epoch;
    double ra_hours;
    double dec_degrees;
  } cases[] = {
      {pointing::kBright, "Sirius", 2000.0, 6 + 45 / 60.0 + 8.871 / 3600, -(16 + 42 / 60.0 + 57.99 / 3600)},
      {pointing::kBright, "Polaris", 2000.0, 2 + 31 / 60.0 + 48.704 / 3600, 89 + 15 / 60.0 + 50.72 / 3600},
      {pointing::kBright, "Alnilam", 2000.0, 5 + 36 / 60.0 + 12.809 / 3600, -(1 + 12 / 60.0 + 7.02 / 3600)},
      {pointing::kMultiple, "Rigil Kentaurus", 2000.0, 14 + 39 / 60.0 + 35.885 / 3600, -(60 + 50 / 60.0 + 7.44 / 3600)},
      {pointing::kMisc, "Sigma Octantis", 2000.0, 21 + 8 / 60.0 + 46.202 / 3600, -(88 + 57 / 60.0 + 23.38 / 3600)},
      // messier.cat gives M2 as "00 -49": south, though its degrees are 0.
      {pointing::kGlobularClusters, "M2 ", 2000.0, 21 + 33.5 / 60, -49 / 60.0},
      {pointing::kGlobularClusters, "M13 ", 2000.0, 16 + 41.7 / 60, 36 + 28 / 60.0},
      {pointing::kOpenClusters, "Pleiades", 1986.5, 3 + 46.2 / 60, 24 + 5 / 60.0},
      {pointing::kNebulae, "M42 ", 2000.0, 5 + 35.4 / 60, -(5 + 27 / 60.0)},
      {pointing::kNebulae, "M78 ", 2000.0, 5 + 46.7 / 60, 3 / 60.0},
      {pointing::kGalaxies, "M31 ", 1986.5, 0 + 42.00 / 60, 41 + 11.7 / 60},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const pointing::CatalogueEntry* e = Find(c.list, c.name);
    ASSERT_NE(e, nullptr);
    EXPECT_DOUBLE_EQ(e->epoch, c.epoch);
    // Half a second of RA and half an arcsecond of Dec from the rounding to whole seconds.
    EXPECT_NEAR(RightAscensionHours(*e) * 3600, c.ra_hours * 3600, 0.5) << "seconds of time";
    EXPECT_NEAR(Declination(*e) * 3600, c.dec_degrees * 3600, 0.5) << "arcseconds";
  }
}

TEST_F(SampleData, PlacesSpanBothHemispheresAndHoldTheSetupSite) {
  auto lines = CrLfLines("PLACES.DAT", ReadSample("PLACES.DAT"));
  ASSERT_EQ(lines.size() % 4, 0u);
  rig.session.places = settings::LoadPlaces(rig.sys);
  core::LoadSetup(rig.sys);
  EXPECT_EQ(rig.session.places.count, static_cast<int>(lines.size() / 4));
  EXPECT_TRUE(rig.session.places.count >= 6 && rig.session.places.count <= 10) << rig.session.places.count;

  bool north = false, south = false, east = false, west = false, has_site = false;
  for (int i = 1; i <= rig.session.places.count; ++i) {
    const auto& p = rig.session.places.entries[i];
    SCOPED_TRACE(p.town);
    EXPECT_FALSE(p.town.empty());
    EXPECT_EQ(lines[4 * (i - 1)], p.town) << "a town longer than 20 characters is cut";
    EXPECT_TRUE(p.longitude >= -180 && p.longitude <= 180);
    EXPECT_TRUE(p.latitude >= -90 && p.latitude <= 90);
    EXPECT_TRUE(p.zone >= -12 && p.zone <= 14);
    // The zone is near longitude / 15 hours: a longitude with the wrong sign is far off.
    EXPECT_LE(std::abs(p.zone - p.longitude / 15), 3.0);
    north |= p.latitude > 0, south |= p.latitude < 0;
    east |= p.zone > 0, west |= p.zone < 0;
    has_site |= p.town == rig.sys.site.town && p.zone == rig.sys.site.zone &&
                p.longitude == rig.sys.site.longitude && p.latitude == rig.sys.site.latitude;
  }
  EXPECT_TRUE(north && south && east && west);
  EXPECT_TRUE(has_site) << rig.sys.site.town;
}

TEST_F(SampleData, SetupFileRoundTripsAndDescribesAWorkableDrive) {
  const std::string original = ReadSample("SETUP.DAT");
  EXPECT_EQ(CrLfLines("SETUP.DAT", original).size(), 24u);
  core::LoadSetup(rig.sys);
  core::SaveSetup(rig.sys);
  EXPECT_EQ(rig.fake.dir.Read("SETUP.DAT"), original);

  const auto& d = rig.sys.drive;
  for (auto [step_angle, slew, track, ramp_factor, rate] :
       {std::tuple{d.alt.step_angle, d.alt.slew_delay, d.alt.track_delay, d.alt.ramp_factor, d.alt.rate},
        std::tuple{d.az.step_angle, d.az.slew_delay, d.az.track_delay, d.az.ramp_factor, d.az.rate}}) {
    EXPECT_TRUE(slew >= 1 && slew < track);
    // The ramp starts at the slew delay times the ramp factor, a 16-bit delay.
    EXPECT_LE(slew * ramp_factor, 32767);
    // Degrees per second at the track delay; one delay unit is 100 microseconds.
    EXPECT_NEAR(rate, step_angle / (track * 100e-6), 1e-9);
  }
  EXPECT_TRUE(d.fudge_factor >= 0.1 && d.fudge_factor <= 1);
  EXPECT_GE(d.steps_per_key, 1);
}

TEST_F(SampleData, PositionFileRoundTrips) {
  const std::string original = ReadSample("POSITION.DAT");
  EXPECT_EQ(CrLfLines("POSITION.DAT", original).size(), 4u);
  core::LoadPosition(rig.sys);
  core::LoadSetup(rig.sys);
  EXPECT_GE(rig.sys.mount.alt.position, rig.sys.drive.alt_low_limit);
  core::SavePosition(rig.sys);
  EXPECT_EQ(rig.fake.dir.Read("POSITION.DAT"), original);
}

TEST_F(SampleData, TheProgramStartsAndQuitsOnIt) {
  rig.fake.terminal.Type(" q");
  shell::RunProgram(rig.sys, rig.session);
  EXPECT_TRUE(rig.sys.startup_notes.empty()) << rig.sys.startup_notes.front();
  for (int list = 0; list < pointing::kCatalogueCount; ++list) EXPECT_GT(rig.session.catalogues.lists[list].count, 0) << list;
  EXPECT_GT(rig.session.places.count, 0);
  EXPECT_EQ(rig.fake.dir.Read("POSITION.DAT"), ReadSample("POSITION.DAT"));
  EXPECT_EQ(rig.fake.dir.Read("SETUP.DAT"), ReadSample("SETUP.DAT"));
}

}  // namespace
}  // namespace altaz
