// Memory of a long run on the simulated mount: one million half-steps of both motors
// through the drive, as `altaz --simulate` makes them, with the resident memory before
// and after. Then the same with the write trace kept, as a test asks for it, to show
// what it would cost. Goal: the program's form grows by well under a megabyte.
#include <cstdio>
#include <fstream>
#include <string>

#include "core/system.h"
#include "drive/port_output.h"
#include "platform/simulated_mount.h"
#include "support/fake_platform.h"
#include "support/harness.h"

namespace {

constexpr int kHalfSteps = 1'000'000;

// Resident set size in kB, from /proc/self/status.
long ResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

void Run(const char* what, bool keep_writes) {
  altaz::testing::FakeClock clock;
  altaz::testing::FakeTerminal terminal{clock};
  altaz::testing::FakeTone tone{clock};
  altaz::platform::SimulatedMount mount{clock};
  mount.set_keep_writes(keep_writes);
  altaz::testing::TempDir dir;
  altaz::platform::Files files{dir.path()};
  altaz::platform::Platform platform{terminal, clock, tone, mount, files};
  altaz::System sys{platform};
  altaz::testing::WriteDataFiles(dir);
  altaz::testing::PrepareDrive(sys);
  altaz::drive::Energise(sys);
  sys.mount.slew_mode = true;
  long before = ResidentKb();
  for (int i = 0; i < kHalfSteps; ++i) altaz::drive::StepBoth(sys);
  long after = ResidentKb();
  std::printf("  %-34s RSS before %7ld kB, after %7ld kB, grown %7ld kB; motors at %ld / %ld, %ld lost\n", what,
              before, after, after - before, mount.high().position, mount.low().position,
              mount.high().lost_steps + mount.low().lost_steps);
}

}  // namespace

int main() {
  std::printf("sim_memory: %d half-steps of both motors on the simulated mount\n", kHalfSteps);
  Run("as the program runs it:", false);
  Run("with the write trace kept (tests):", true);
  return 0;
}
