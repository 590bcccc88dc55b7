// The SAT*.* listing in a folder that holds a 1 GB sparse SAT1.TXT beside an ordinary
// prediction file: the time the listing takes and the process's peak memory. Goal: a few
// milliseconds and well under a megabyte of growth, whatever the files' sizes.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "satellite/sat_file.h"
#include "support/harness.h"

namespace {

constexpr long kHugeBytes = 1L << 30;
constexpr int kRuns = 20;

const char kPrediction[] =
    "22 Dec 2026  ISS (ZARYA)       Sydney\r\n"
    "20 15 30  123.4  45.6  20:15 -2.1  520  70\r\n"
    "20 15 40  125.0  47.0  20:15 -2.3  505  71\r\n";

long PeakKb() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main() {
  altaz::testing::Rig rig;
  altaz::satellite::PassTable table;
  const auto dir = rig.fake.dir.path();
  std::ofstream(dir / "SAT1.TXT", std::ios::binary) << kPrediction;
  if (::truncate((dir / "SAT1.TXT").c_str(), kHugeBytes) != 0) return 1;
  std::ofstream(dir / "SAT2.TXT", std::ios::binary) << kPrediction;

  const long peak_before = PeakKb();
  double slowest_ms = 0, total_ms = 0;
  for (int i = 0; i < kRuns; ++i) {
    rig.fake.terminal.Type("0\r");
    const auto start = std::chrono::steady_clock::now();
    altaz::satellite::LoadSatFile(rig.sys, table);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    total_ms += ms;
    if (ms > slowest_ms) slowest_ms = ms;
  }
  const long peak_after = PeakKb();
  std::printf("file_listing: SAT*.* listing with a %ld MB sparse file, %d runs\n", kHugeBytes >> 20, kRuns);
  std::printf("  %s\n  %s\n", rig.sys.console.RowText(8).c_str(), rig.sys.console.RowText(9).c_str());
  std::printf("  listing time: mean %.3f ms, slowest %.3f ms\n", total_ms / kRuns, slowest_ms);
  std::printf("  peak memory: %ld kB before, %ld kB after (grown %ld kB)\n", peak_before, peak_after,
              peak_after - peak_before);
  return 0;
}
