// The orbit model against the published verification set: the element sets of SGP4-VER.TLE
// and the expected states of tcppver.out, both as Debian's python3-sgp4 installs them
// (scripts/deps installs the package). Every time the reference lists is checked, and where
// the reference stops before the end of a run, the next time must be an error.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "orbit/element_set.h"
#include "orbit/sgp4.h"

namespace altaz {
namespace {

const std::string kVerificationDir = "/usr/lib/python3/dist-packages/sgp4/";

struct VerificationSet {
  std::string line1, line2;
  double start = 0, stop = 0, step = 0;  // minutes, from the columns after 69 of line 2
};

struct ReferenceState {
  double t;
  double r[3], v[3];
};

std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::vector<VerificationSet> ReadSets() {
  std::vector<VerificationSet> sets;
  const auto lines = ReadLines(kVerificationDir + "SGP4-VER.TLE");
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i].rfind("1 ", 0) != 0 || lines[i + 1].rfind("2 ", 0) != 0) continue;
    VerificationSet set;
    set.line1 = lines[i];
    set.line2 = lines[i + 1].substr(0, 69);
    std::istringstream rest(lines[i + 1].substr(69));
    rest >> set.start >> set.stop >> set.step;
    sets.push_back(set);
    ++i;
  }
  return sets;
}

// Sections of the reference output in file order: "<number> xx", then one state a line.
std::vector<std::pair<std::string, std::vector<ReferenceState>>> ReadReference() {
  std::vector<std::pair<std::string, std::vector<ReferenceState>>> sections;
  for (const auto& line : ReadLines(kVerificationDir + "tcppver.out")) {
    std::istringstream in(line);
    std::string first, second;
    in >> first >> second;
    if (second == "xx") {
      sections.emplace_back(first, std::vector<ReferenceState>{});
      continue;
    }
    if (sections.empty() || first.empty()) continue;
    std::istringstream values(line);
    ReferenceState s{};
    if (values >> s.t >> s.r[0] >> s.r[1] >> s.r[2] >> s.v[0] >> s.v[1] >> s.v[2])
      sections.back().second.push_back(s);
  }
  return sections;
}

TEST(Sgp4Verification, EveryReferenceStateAndEveryError) {
  const auto sets = ReadSets();
  const auto reference = ReadReference();
  ASSERT_FALSE(sets.empty()) << "no " << kVerificationDir << "SGP4-VER.TLE: run scripts/deps (python3-sgp4)";
  ASSERT_EQ(sets.size(), reference.size()) << "element sets and reference sections differ in number";

  double worst_r = 0, worst_v = 0;
  int states = 0, errors = 0;
  const ReferenceState* previous_last = nullptr;
  for (std::size_t k = 0; k < sets.size(); ++k) {
    const auto& [number, states_want] = reference[k];
    SCOPED_TRACE("satellite " + number);
    // The test sets were edited by hand: their checksums are not kept.
    const auto read = orbit::ParseElementSet(sets[k].line1, sets[k].line2, false);
    ASSERT_TRUE(read.set) << read.reason;
    ASSERT_EQ(std::stoi(read.set->catalogue), std::stoi(number));
    orbit::Orbit orbit(read.set->mean);
    for (const auto& want : states_want) {
      const auto got = orbit.Propagate(want.t);
      if (got.error != orbit::OrbitError::kNone) {
        // The reference's driver prints its first line whether or not the model failed, and
        // then it repeats the last state it had: that line is an error case too.
        ASSERT_EQ(want.t, 0.0) << "error " << static_cast<int>(got.error) << " at " << want.t;
        ASSERT_NE(previous_last, nullptr);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(want.r[i], previous_last->r[i]) << "at t = 0";
        ++errors;
        continue;
      }
      for (int i = 0; i < 3; ++i) {
        const double dr = std::fabs(got.position_km[i] - want.r[i]);
        const double dv = std::fabs(got.velocity_km_s[i] - want.v[i]);
        worst_r = std::max(worst_r, dr);
        worst_v = std::max(worst_v, dv);
        EXPECT_LE(dr, 1e-6) << "t = " << want.t << " min, r[" << i << "]: want " << want.r[i]
                            << " km, got " << got.position_km[i];
        EXPECT_LE(dv, 1e-6) << "t = " << want.t << " min, v[" << i << "]: want " << want.v[i]
                            << " km/s, got " << got.velocity_km_s[i];
      }
      ++states;
    }
    ASSERT_FALSE(states_want.empty());
    previous_last = &states_want.back();
    // The driver steps from start to stop and stops at the first error: a section that ends
    // early ends just before an error.
    const double last = states_want.back().t;
    double next = last == 0.0 && sets[k].start != 0.0 ? sets[k].start : last + sets[k].step;
    if (next > sets[k].stop) next = sets[k].stop;
    if (last < sets[k].stop) {
      const auto got = orbit.Propagate(next);
      EXPECT_NE(got.error, orbit::OrbitError::kNone) << "the reference ends before t = " << next;
      ++errors;
    }
  }
  std::printf("verification: %d states, worst position %.3g km, worst velocity %.3g km/s, %d error cases\n",
              states, worst_r, worst_v, errors);
}

}  // namespace
}  // namespace altaz
